// The reader entry and the search primitives, called directly.
#include <gtest/gtest.h>

#include <vector>

#include "datamatrix/datamatrix_reader.h"
#include "datamatrix/dm_data.h"
#include "datamatrix/dm_search.h"
#include "datamatrix/dm_test_support.h"
#include "runtime/tracked_alloc.h"

namespace talv::datamatrix {
namespace {

using testing::BitImage;
using testing::LoadDmFixture;

constexpr int kInkIsZero = 3;  // black modules on white
constexpr int kInkIsOne = 1;

// Owns the nodes of one read and frees them when it goes out of scope, also when an ASSERT leaves
// the test early. Use a new List for each read, because Read overwrites Head, and do not copy one,
// because both copies would free the same nodes.
struct List {
    int Count = 0;
    image::SymbolNode* Head = nullptr;
    ~List() {
        while (Head != nullptr) {
            // Taken before the node is freed, as the link lives inside it.
            image::SymbolNode* next = Head->Next;
            runtime::TrackedFree(Head->Text);
            runtime::TrackedFree(Head);
            Head = next;
        }
    }
    std::string Text() const {
        // Covers the first node only, and gives an empty string when there is no node or no text.
        // The length comes from TextLength, so zero bytes in the data are kept.
        return Head == nullptr || Head->Text == nullptr
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(Head->Text), static_cast<std::size_t>(Head->TextLength));
    }
};

void Read(List& list, const std::uint8_t* pixels, int width, int height, int bytesPerLine, int bitsPerPixel = 1,
          int mode = kInkIsZero) {
    // The minimum leg is fixed at 16 pixels, the limit that
    // FinderLegsShorterThanTheMinimumAreNotFound depends on.
    list.Count = ReadDataMatrix(pixels, width, height, bytesPerLine, bitsPerPixel, mode, 16, &list.Head);
}

void Read(List& list, const BitImage& image, int mode = kInkIsZero) {
    Read(list, image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, mode);
}

class DmReader : public testing::LibraryTest {};

TEST_F(DmReader, EmptyAndTinyImagesGiveNothing) {
    List blank;
    Read(blank, BitImage(200, 100));
    EXPECT_EQ(blank.Count, 0);
    EXPECT_EQ(blank.Head, nullptr);
    BitImage ink(10, 200);  // narrower than the scan needs: all ink
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 10; ++x) ink.SetBlack(x, y);
    }
    List tiny;
    Read(tiny, ink);
    EXPECT_EQ(tiny.Count, 0);
    List black;
    Read(black, BitImage(300, 300), kInkIsOne);  // all white read as ink
    EXPECT_EQ(black.Count, 0);
}

TEST_F(DmReader, RefusesWhatItCannotRead) {
    const BitImage image = LoadDmFixture("size_10x10");
    // Starting from a non-null value proves that a refused call clears the output itself; with a
    // null start the check below would pass even if nothing was written.
    image::SymbolNode* head = reinterpret_cast<image::SymbolNode*>(&head);  // must be reset
    // Four bits per pixel is not accepted. The calls that follow break one argument each and keep
    // the rest valid.
    EXPECT_EQ(ReadDataMatrix(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 4, 3, 16, &head), -1);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(ReadDataMatrix(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, 3, 16, nullptr), -1);
    // Rows shorter than the width would be read past their end.
    EXPECT_EQ(ReadDataMatrix(image.Pixels.data(), image.Width, image.Height, image.Width / 8 - 1, 1, 3, 16, &head), -1);
    EXPECT_EQ(ReadDataMatrix(nullptr, image.Width, image.Height, image.BytesPerLine, 1, 3, 16, &head), -1);
    EXPECT_EQ(head, nullptr);
}

TEST_F(DmReader, ReadsGreyAndColourSamples) {
    const BitImage image = LoadDmFixture("scheme_c40");
    const std::string expected = testing::DmFixtureNamed("scheme_c40").Text;
    for (int bytes : {1, 3}) {
        SCOPED_TRACE(bytes);
        // Five bytes of padding per row make the stride differ from the row's own length, so a
        // reader that took width times bytes as the stride would drift by 5 bytes with every row.
        const int bytesPerLine = image.Width * bytes + 5;
        // The padding stays 0, darker than the ink value of 30, so it would show up as ink if it
        // were read as pixels.
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(bytesPerLine) * image.Height, 0);
        for (int y = 0; y < image.Height; ++y) {
            for (int x = 0; x < image.Width; ++x) {
                const std::uint8_t value = image.IsBlack(x, y) ? 30 : 220;
                // All samples of a pixel get the same value, so the three-byte case is a grey
                // picture in colour format.
                for (int b = 0; b < bytes; ++b) samples[static_cast<std::size_t>(y) * bytesPerLine + x * bytes + b] = value;
            }
        }
        List list;
        // Gives 8 bits per pixel for one sample and 24 for three.
        Read(list, samples.data(), image.Width, image.Height, bytesPerLine, 8 * bytes);
        ASSERT_EQ(list.Count, 1);
        EXPECT_EQ(list.Text(), expected);
    }
}

TEST_F(DmReader, ReportsStatusAndStructuredAppend) {
    List clean;
    Read(clean, LoadDmFixture("structured_append"));
    // This must be an ASSERT, since the lines after it follow Head, which is null when nothing is
    // found.
    ASSERT_EQ(clean.Count, 1);
    EXPECT_EQ(clean.Text(), "PART TWO");
    EXPECT_EQ(clean.Head->Status, 0);
    // The flags are compared as a whole, so an additional flag would fail the test as well.
    EXPECT_EQ(clean.Head->MessageFlags, kStructuredAppendFlag);
    EXPECT_EQ(clean.Head->MessageWords[kWordSymbolPosition], 2);
    EXPECT_EQ(clean.Head->MessageWords[kWordSymbolTotal], 3);
    // zint takes the identification 1234 as the codewords 1 and 234.
    EXPECT_EQ(clean.Head->MessageWords[kWordFileId], 254 * 1 + 234 - 255);

    // The ten interleaved blocks of 144 x 144 check clean.
    List large;
    Read(large, LoadDmFixture("size_144x144"));
    ASSERT_EQ(large.Count, 1);
    EXPECT_EQ(large.Head->Status, 0);

    // A GS1 symbol is marked as such.
    List gs1;
    Read(gs1, LoadDmFixture("gs1_fnc1"));
    ASSERT_EQ(gs1.Count, 1);
    EXPECT_EQ(gs1.Head->Status, 0);
    // The text holds only the digits; that the symbol is GS1 shows in MessageFlags alone.
    EXPECT_EQ(gs1.Text(), "0109501101530003");
    EXPECT_EQ(gs1.Head->MessageFlags, kGs1Flag);
}

// Clean symbols: every block checks and the data ends as it should (pads
// included).
TEST_F(DmReader, CleanFixturesHaveStatusZero) {
    for (const testing::DmFixture& fixture : testing::LoadDmManifest()) {
        SCOPED_TRACE(fixture.Name);
        List list;
        Read(list, LoadDmFixture(fixture.Name));
        ASSERT_EQ(list.Count, 1);
        EXPECT_EQ(list.Head->Status, 0);
        EXPECT_EQ(list.Text(), fixture.Text);
    }
}

TEST_F(DmReader, FinderLegsShorterThanTheMinimumAreNotFound) {
    // size_10x10 has 2-pixel modules: legs of 20 pixels.  Halved: 10 pixels.
    const BitImage image = LoadDmFixture("size_10x10");
    BitImage half(image.Width / 2, image.Height / 2);
    for (int y = 0; y < half.Height; ++y) {
        for (int x = 0; x < half.Width; ++x) {
            // Modules are 2 pixels wide, so taking every second pixel hits each module once and
            // keeps the pattern whole at half the size. Rounding the size down keeps 2 * x and 2 *
            // y inside the image.
            if (image.IsBlack(2 * x, 2 * y)) half.SetBlack(x, y);
        }
    }
    List full;
    Read(full, image);
    // The full-size symbol is the control: its legs of 20 pixels pass the minimum of 16, so the
    // miss below comes from the 10-pixel legs and not from the fixture.
    EXPECT_EQ(full.Count, 1);
    List small;
    Read(small, half);
    EXPECT_EQ(small.Count, 0);
}

TEST(DmSearch, InsideFoundSymbolIncludesTheOutline) {
    // Zeroed members leave Next null, which makes this a list of one symbol.
    image::SymbolNode node{};
    // Four x, y pairs in order around a slightly tilted outline: 10,10, then 50,12, then 48,50,
    // then 8,48.
    const std::int32_t corners[8] = {10, 10, 50, 12, 48, 50, 8, 48};
    std::copy(std::begin(corners), std::end(corners), node.Corners);
    EXPECT_TRUE(InsideFoundSymbol(&node, {30, 30}));
    EXPECT_TRUE(InsideFoundSymbol(&node, {10, 10}));
    // The upper edge climbs from y = 10 to 12 over 40 columns, so at x = 30 it passes through y =
    // 10 + 2 * 20 / 40 = 11. The point 30,10 tested next is one pixel above it.
    EXPECT_TRUE(InsideFoundSymbol(&node, {30, 11}));  // on the upper edge
    EXPECT_FALSE(InsideFoundSymbol(&node, {30, 10}));
    EXPECT_FALSE(InsideFoundSymbol(&node, {60, 30}));
    EXPECT_FALSE(InsideFoundSymbol(nullptr, {30, 30}));
}

}  // namespace
}  // namespace talv::datamatrix

namespace talv::datamatrix {
namespace {

// Finder-like noise: random ink blocks and lines; the reader must come back
// with sane nodes (or none), never read outside the image.
TEST_F(DmReader, SurvivesNoiseAndPartialSymbols) {
    std::uint32_t state = 777;
    auto next = [&state](int n) {
        // The fixed start value and wrapping unsigned arithmetic repeat the same noise on each
        // run. n must be positive.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
    };
    const BitImage symbol = LoadDmFixture("module_4px");
    for (int trial = 0; trial < 40; ++trial) {
        BitImage image(97 + next(120), 61 + next(120));
        for (int k = 0; k < 30; ++k) {
            const int x0 = next(image.Width), y0 = next(image.Height);
            const int w = 1 + next(40), h = 1 + next(40);
            for (int y = y0; y < std::min(image.Height, y0 + h); ++y) {
                for (int x = x0; x < std::min(image.Width, x0 + w); ++x) image.SetBlack(x, y);
            }
        }
        // Part of a real symbol, cut by the image border.
        testing::Paste(image, symbol, next(image.Width) - symbol.Width / 2, next(image.Height) - symbol.Height / 2);
        for (int mode : {kInkIsZero, kInkIsOne}) {
            // Declared inside the loop so that each mode starts with an empty list and frees its
            // own nodes.
            List list;
            Read(list, image, mode);
            // Random content may give no symbols, but it must not make the reader return its
            // negative failure value.
            ASSERT_GE(list.Count, 0);
            int nodes = 0;
            for (const image::SymbolNode* n = list.Head; n != nullptr; n = n->Next) {
                ++nodes;
                EXPECT_GE(n->TextLength, 0);
            }
            // The returned count must match the chain, as callers may rely on either.
            EXPECT_EQ(nodes, list.Count);
        }
    }
}

}  // namespace
}  // namespace talv::datamatrix
