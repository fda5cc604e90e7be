// Arbitrary input never crashes the QR Code reader nor reads outside its
// buffers (run under the sanitizers in CI): random matrices through the
// decoder, random bit streams, random and hostile images.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "qrcode/qr_data.h"
#include "qrcode/qr_decode.h"
#include "qrcode/qrcode_reader.h"
#include "runtime/tracked_alloc.h"
#include "runtime/tracked_buffer.h"

namespace talv::qrcode {
namespace {

TEST(QrRobustness, RandomMatricesAndStreams) {
    std::mt19937 random(3);
    runtime::TrackedArray<QrMatrix> matrix(1);
    runtime::TrackedArray<QrDecodeWork> work(1);
    ASSERT_TRUE(matrix && work);
    int decoded = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const bool micro = trial % 3 == 0;
        // Micro sizes run through 11, 13, 15 and 17, the others from 21 to 177 in steps of 4.
        // Trial 9 gives 11 + 2 * 3 = 17, trial 79 gives 21 + 4 * 39 = 177.
        const int size = micro ? 11 + 2 * (trial / 3 % 4) : 21 + 4 * (trial % 40);
        matrix[0].Size = size;
        matrix[0].Micro = micro;
        // The module value is an even toss, while the last flag is set for about one module in
        // eight.
        for (int i = 0; i < size * size; ++i) matrix[0].Set(i / size, i % size, (random() & 1) != 0, (random() & 7) == 0);
        image::SymbolNode node{};
        if (micro ? DecodeMicroMatrix(matrix[0], work[0], &node) : DecodeQrMatrix(matrix[0], work[0], &node)) {
            ++decoded;
            // A successful decode leaves its text to the caller, so it is freed here even though
            // the test then fails on the count.
            runtime::TrackedFree(node.Text);
        }
    }
    EXPECT_EQ(decoded, 0) << "random modules read as a symbol";
    std::vector<std::uint8_t> bytes(4000);
    for (int trial = 0; trial < 2000; ++trial) {
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        // From 1 to 4000 bytes, so streams also stop in the middle of a segment.
        const int count = 1 + static_cast<int>(random() % bytes.size());
        image::SymbolNode node{};
        const bool micro = trial % 4 == 0;
        const int version = micro ? 1 + trial % 4 : 1 + trial % 40;
        if (DecodeStream(bytes.data(), count, 8 * count, version, micro, &node) == kStreamComplete) {
            // Random bits may well form a complete stream, so success is allowed here; what is
            // checked is that the text exists and has a plausible length.
            ASSERT_NE(node.Text, nullptr);
            // Digits are the densest mode, three in 10 bits, which bounds the text by the bits
            // supplied. For 10 bytes that is 80 * 3 / 10 = 24, and 8 more are allowed.
            ASSERT_LE(node.TextLength, 8 * count * 3 / 10 + 8);
            runtime::TrackedFree(node.Text);
        }
    }
}

TEST(QrRobustness, HostileImages) {
    std::mt19937 random(9);
    image::SymbolNode* list = nullptr;
    // Refused: no pixels, short rows, grey.
    std::vector<std::uint8_t> pixels(64 * 64, 0);
    EXPECT_EQ(ReadQrCode(nullptr, 64, 64, 8, 1, 1, &list), kReadFailed);
    // A row of 64 one-bit pixels takes 8 bytes; 7 hold only 56.
    EXPECT_EQ(ReadQrCode(pixels.data(), 64, 64, 7, 1, 1, &list), kReadFailed);
    EXPECT_EQ(ReadQrCode(pixels.data(), 64, 64, 64, 8, 1, &list), kReadFailed);
    EXPECT_EQ(ReadQrCode(pixels.data(), 64, 64, 8, 1, 1, nullptr), kReadFailed);
    // An empty image is not an error: the result is zero symbols and not kReadFailed.
    EXPECT_EQ(ReadQrCode(pixels.data(), 0, 64, 8, 1, 1, &list), 0);
    // Noise of every density, stripes and a checkerboard, odd widths.
    for (int trial = 0; trial < 24; ++trial) {
        const int width = 17 + static_cast<int>(random() % 400);
        const int height = 1 + static_cast<int>(random() % 300);
        // Rows are rounded up to whole bytes and padded with 0 to 2 more. A width of 17 gives 3 to
        // 5 bytes, so code that derives the row length from the width would go astray.
        const int bytesPerLine = (width + 7) / 8 + static_cast<int>(random() % 3);
        std::vector<std::uint8_t> image(static_cast<std::size_t>(bytesPerLine) * height);
        const unsigned density = random() % 8;
        for (std::size_t i = 0; i < image.size(); ++i) {
            switch (trial % 3) {
                // Two random bytes ANDed leave about a quarter of the bits set; a density above 3
                // ANDs a third and leaves about an eighth.
                case 0: image[i] = static_cast<std::uint8_t>(random() & random() & (density > 3 ? random() : 0xFF)); break;
                // Full-width stripes: one row in 2 + density is all ones, so from every second to
                // every ninth row.
                case 1: image[i] = static_cast<std::uint8_t>((i / bytesPerLine) % (2 + density) == 0 ? 0xFF : 0x00); break;
                // Alternating bits, swapped from row to row, make a checkerboard of single pixels.
                default: image[i] = static_cast<std::uint8_t>((i / bytesPerLine) % 2 == 0 ? 0xAA : 0x55); break;
            }
        }
        for (const int mode : {1, 3}) {
            const int found = ReadQrCode(image.data(), width, height, bytesPerLine, 1, mode, &list);
            EXPECT_GE(found, 0);
            EXPECT_EQ(found, 0) << "a symbol read from noise";
            // The list is released after each read because the next one reuses the same pointer.
            ReleaseSymbols(list);
        }
    }
}

}  // namespace
}  // namespace talv::qrcode
