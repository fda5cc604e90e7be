// Codewords and images that no encoder made: every reading must end cleanly
// inside its buffers (run under the sanitizer preset).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "pdf417/pdf417_data.h"
#include "pdf417/pdf417_reader.h"
#include "pdf417/pdf417_reed_solomon.h"
#include "support/library_fixture.h"

namespace talv::pdf417 {
namespace {

using image::SymbolNode;

// Seeded random input is pushed through the decoder, the error corrector and the full image
// reader, with no expected text to compare. The checks are on consistency alone: a positive text
// length comes with a buffer, and the reader's count matches the list it hands back. Each test
// frees what it receives, so a result's buffers belong to the caller. The fixed seeds make a
// failure repeatable.
TEST(Pdf417Robustness, RandomCodewordsDecodeOrFailCleanly) {
    std::mt19937 rng(7);
    // Mode and macro codewords are drawn often so that every path is taken.
    const std::int32_t special[] = {900, 901, 902, 913, 921, 922, 923, 924, 925, 927, 928, 0, 1, 2, 3, 4, 5, 6};
    int decoded = 0;
    for (int trial = 0; trial < 8000; ++trial) {
        const int count = 2 + static_cast<int>(rng() % 40);
        std::vector<std::int32_t> c(static_cast<std::size_t>(count));
        for (auto& v : c) {
            v = rng() % 3 == 0 ? special[rng() % std::size(special)] : static_cast<std::int32_t>(rng() % 929);
        }
        // The length descriptor runs from 0 to count + 2, so it can be too small, exact or past
        // the end: with count 2 it is 0 to 4.
        c[0] = static_cast<std::int32_t>(rng() % (count + 3));
        SymbolNode node{};
        decoded += DecodeCodewords(c.data(), count, &node);
        if (node.TextLength > 0) {
            ASSERT_NE(node.Text, nullptr);
        }
        // The node starts zeroed and free accepts null, so this also holds for a trial that
        // produced no buffers.
        std::free(node.Text);
        std::free(node.Auxiliary);
        // Correction of arbitrary codewords is harmless too.
        const int t = 2 << (rng() % 4);
        // t is 2, 4, 8 or 16 and is not tied to count, so it can exceed the number of codewords,
        // as with count 2 and t 16.
        CorrectErrors(c.data(), count, t);
    }
    // Without this floor the test would still pass if every trial were rejected early and the
    // decoding paths never ran.
    EXPECT_GT(decoded, 400);
}

// Fixtures with random blots and noise in both ink passes.
TEST(Pdf417Robustness, DamagedAndNoisyImages) {
    std::mt19937 rng(11);
    for (const char* name : {"text_s15_c5", "skew3", "truncated", "rot90", "level8_c10"}) {
        const talv::testing::BitImage original =
            talv::testing::LoadPbm(talv::testing::FixturePath(std::string("pdf417/") + name + ".pbm"));
        for (int trial = 0; trial < 6; ++trial) {
            // A fresh copy each time keeps damage from piling up across trials.
            talv::testing::BitImage image = original;
            const int blots = 1 + static_cast<int>(rng() % 6);
            for (int b = 0; b < blots; ++b) {
                const int w = 1 + static_cast<int>(rng() % 40);
                const int h = 1 + static_cast<int>(rng() % 40);
                const int x0 = static_cast<int>(rng() % static_cast<unsigned>(image.Width));
                const int y0 = static_cast<int>(rng() % static_cast<unsigned>(image.Height));
                const bool black = rng() % 2 == 0;
                const bool noise = rng() % 2 == 0;
                for (int y = y0; y < y0 + h && y < image.Height; ++y) {
                    for (int x = x0; x < x0 + w && x < image.Width; ++x) {
                        auto& byte = image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8];
                        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
                        // A set bit is a light pixel. A noise blot draws each pixel anew and
                        // ignores black.
                        const bool set = noise ? rng() % 2 == 0 : !black;
                        byte = set ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
                    }
                }
            }
            for (std::int32_t mode : {1, 3}) {
                SymbolNode* list = nullptr;
                const int n = ReadPdf417(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1,
                                         mode, &list);
                EXPECT_GE(n, 0);
                int listed = 0;
                while (list != nullptr) {
                    // Next must be read before the node is freed.
                    SymbolNode* next = list->Next;
                    std::free(list->Text);
                    std::free(list->Auxiliary);
                    std::free(list);
                    list = next;
                    ++listed;
                }
                EXPECT_EQ(listed, n);
            }
        }
    }
}

}  // namespace
}  // namespace talv::pdf417
