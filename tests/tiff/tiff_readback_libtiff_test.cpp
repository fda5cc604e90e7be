// Every file the writer makes, read back by an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tiff/g4_encoder.h"
#include "tiff/libtiff_readback.h"
#include "tiff/tiff_test_support.h"
#include "tiff/tiff_writer.h"

namespace talv::tiff {
namespace {

using testing::ImagePtr;
using testing::ReadBack;

// A new value needs a case in both Name and MakePatternImage. PixelChecker changes colour at each
// pixel and each row; BlockChecker alternates whole bytes and swaps them after eight rows. Page
// starts all-one and is then drawn on.
enum class Pattern { AllZero, AllOne, RandomDense, RandomSparse, PixelChecker, BlockChecker, Page };

const char* Name(Pattern pattern) {
    switch (pattern) {
        case Pattern::AllZero: return "all-zero";
        case Pattern::AllOne: return "all-one";
        case Pattern::RandomDense: return "random";
        case Pattern::RandomSparse: return "random-sparse";
        case Pattern::PixelChecker: return "checkerboard";
        case Pattern::BlockChecker: return "block-checkerboard";
        case Pattern::Page: return "page";
    }
    return "?";
}

// Bits run from the high end of a byte: x = 10 is byte 1 of the row, mask 0x80 >> 2 = 0x20.
// Nothing is clipped here, so callers must keep x and y inside the image.
void SetPixel(image::ImgHnd& image, int x, int y, bool set) {
    std::uint8_t& byte = image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = static_cast<std::uint8_t>(set ? byte | bit : byte & ~bit);
}

// A scanned page in the library's convention (set bits white): lines of
// text-like blots, a rule, a bar pattern and a little speckle.
void DrawPage(image::ImgHnd& image, std::mt19937& random) {
    const int w = image.Width;
    const int h = image.Height;
    // Right and bottom edges are exclusive. Clipping lets the fixed positions below serve small
    // images too: at width 9 the rule from 30 to -21 is simply empty.
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) SetPixel(image, x, y, false);
        }
    };
    // A page of 60 rows or fewer gets no text line, and one of up to 120 pixels in width gets no
    // blots.
    for (int line = 40; line + 20 < h; line += 36) {
        for (int x = 60; x < w - 60;) {
            // A glyph of 6 to 19 pixels leaves its last 2 white and is followed by 2 or 12 more,
            // so gaps are 4 or 14 wide.
            const int glyph = 6 + static_cast<int>(random() % 14);
            fill(x, line + static_cast<int>(random() % 6), x + glyph - 2, line + 18 + static_cast<int>(random() % 4));
            x += glyph + static_cast<int>(random() % 3 == 0 ? 12 : 2);
        }
    }
    fill(30, h / 2, w - 30, h / 2 + 3);
    // Bar and gap come from the same k: 2 black and 1 white, then 3 and 2, 4 and 3, 5 and 1. The
    // pairs repeat after twelve bars.
    for (int x = w / 3, k = 0; x < w / 3 + 300 && x < w; ++k) {
        const int bar = 2 + k % 4;
        fill(x, h / 3, x + bar, h / 3 + 120);
        x += bar + 1 + k % 3;
    }
    // Integer division gives 1934 specks at 1654 x 2339 and none below 2000 pixels.
    for (int i = 0; i < w * h / 2000; ++i) {
        SetPixel(image, static_cast<int>(random() % w), static_cast<int>(random() % h), false);
    }
}

// MakeImage calls the rule row by row, so random bytes are drawn in a fixed order. Padding bytes
// return before any draw, which keeps the picture independent of bytesPerLine.
ImagePtr MakePatternImage(Pattern pattern, int width, int height, int bytesPerLine, std::mt19937& random) {
    ImagePtr image = testing::MakeImage(width, height, bytesPerLine, [&](int y, int i) -> std::uint8_t {
        if (i >= (width + 7) / 8) return 0x5A;  // padding bytes: the writer drops them
        switch (pattern) {
            case Pattern::AllZero: return 0x00;
            case Pattern::AllOne:
            case Pattern::Page: return 0xFF;
            case Pattern::RandomDense: return static_cast<std::uint8_t>(random());
            case Pattern::RandomSparse: {
                std::uint8_t byte = 0;
                for (int b = 0; b < 8; ++b) byte = static_cast<std::uint8_t>(byte << 1 | (random() % 32 == 0));
                return byte;
            }
            case Pattern::PixelChecker: return y % 2 ? 0x55 : 0xAA;
            case Pattern::BlockChecker: return ((i + y / 8) % 2) ? 0xFF : 0x00;
        }
        return 0;
    });
    if (image != nullptr && pattern == Pattern::Page) DrawPage(*image, random);
    return image;
}

// Writes 210 images (6 widths, 5 heights, 7 patterns) both ways and compares the rows libtiff
// decodes with the source rows. Widths 7, 8 and 9 end just before, on and just after a byte
// border.
TEST(TiffReadback, EverySizeAndPatternReadsBackExactly) {
    const int widths[] = {1, 7, 8, 9, 100, 1654};
    const int heights[] = {1, 2, 9, 64, 2339};
    const Pattern patterns[] = {Pattern::AllZero,      Pattern::AllOne,       Pattern::RandomDense,
                                Pattern::RandomSparse, Pattern::PixelChecker, Pattern::BlockChecker,
                                Pattern::Page};
    // The fixed seed makes runs repeatable. One generator serves all images, so a new size or
    // pattern changes the random content of those after it.
    std::mt19937 random(20261222);
    int compressed = 0;
    int full = 0;
    int index = 0;
    for (int width : widths) {
        for (int height : heights) {
            for (Pattern pattern : patterns) {
                const int rowBytes = (width + 7) / 8;
                // Padding cycles through 0, 1 and 2 bytes. Seven patterns is not a multiple of
                // three, so each pattern meets all three paddings as the sizes change.
                const int bytesPerLine = rowBytes + index++ % 3;  // also padded rows
                ImagePtr image = MakePatternImage(pattern, width, height, bytesPerLine, random);
                ASSERT_NE(image, nullptr);
                const std::vector<std::uint8_t> expected = testing::TightRows(*image);
                const std::string what = std::string(Name(pattern)) + " " + std::to_string(width) + "x" +
                                         std::to_string(height) + " bpl " + std::to_string(bytesPerLine);

                // An unwritable file also gives 0, so the proof lies in the readback. The writer
                // drops the directory part, hence the bare name below.
                ASSERT_EQ(WriteTiffPlain("c:\\readback_plain.tif", image.get()), 0);
                const ReadBack plain = testing::ReadWithLibtiff("readback_plain.tif");
                ASSERT_TRUE(plain.Opened) << what << plain.Errors;
                EXPECT_EQ(plain.Width, static_cast<std::uint32_t>(width)) << what;
                EXPECT_EQ(plain.Height, static_cast<std::uint32_t>(height)) << what;
                EXPECT_EQ(plain.Compression, COMPRESSION_NONE) << what;
                EXPECT_EQ(plain.Photometric, PHOTOMETRIC_MINISWHITE) << what;
                ASSERT_TRUE(plain.RowsRead) << what << plain.Errors;
                EXPECT_EQ(testing::FirstDifferentRow(plain.Rows, expected, width, height), -1) << what;

                ASSERT_EQ(WriteTiffG4("c:\\readback_g4.tif", image.get(), nullptr), 0);
                const ReadBack g4 = testing::ReadWithLibtiff("readback_g4.tif");
                ASSERT_TRUE(g4.Opened) << what << g4.Errors;
                EXPECT_EQ(g4.Compression, COMPRESSION_CCITTFAX4) << what;
                const auto capacity = static_cast<std::uint32_t>(expected.size());
                // This must come before the RowsRead check: ReadWithLibtiff skips the rows of an
                // empty strip and leaves RowsRead false.
                if (g4.StripBytes == 0) {
                    // Only an image whose code is larger than its raw rows.
                    std::vector<std::uint8_t> roomy(expected.size() * 16 + 64);
                    // Encoding again with ample room gives the full code size, which must exceed
                    // the raw size. A 1 x 1 image has 1 raw byte and gets 80 here.
                    const std::uint32_t size = EncodeG4Into(expected.data(), width, height, roomy.data(),
                                                            static_cast<std::uint32_t>(roomy.size()));
                    EXPECT_GT(size, capacity) << what;
                    EXPECT_FALSE(pattern == Pattern::AllZero || (pattern == Pattern::Page && width >= 100)) << what;
                    ++full;
                    continue;
                }
                ASSERT_TRUE(g4.RowsRead) << what << g4.Errors;
                EXPECT_EQ(g4.Width, static_cast<std::uint32_t>(width)) << what;
                EXPECT_EQ(g4.Height, static_cast<std::uint32_t>(height)) << what;
                EXPECT_LE(g4.StripBytes, capacity) << what;
                EXPECT_EQ(testing::FirstDifferentRow(g4.Rows, expected, width, height), -1) << what;
                ++compressed;
            }
        }
    }
    // Both outcomes occurred, and most images compressed.
    EXPECT_GT(full, 0);
    // Of 210 images at most 69 may end with an empty strip, so a writer that gives up too often
    // fails here.
    EXPECT_GT(compressed, 2 * full);
}

TEST(TiffReadback, EveryRunLengthOfBothColours) {
    // Row 2k holds a white run of L = k + 1 from the row start, then a black
    // run of L; below an all-white row both are coded in horizontal mode, so
    // every terminating, make-up and extended code of runs 1 to 2700 occurs.
    constexpr int kLongest = 2700;
    // The longest pair of runs takes 5400 pixels; the 10 spare ones end its black run before the
    // row edge.
    constexpr int kWidth = 2 * kLongest + 10;
    constexpr int kRowBytes = (kWidth + 7) / 8;
    ImagePtr image = testing::MakeImage(kWidth, 2 * kLongest, kRowBytes, [](int, int) { return std::uint8_t{0}; });
    ASSERT_NE(image, nullptr);
    for (int length = 1; length <= kLongest; ++length) {
        // Length 3 sets pixels 3 to 5 of row 4. Odd rows stay zero and serve as the all-white row
        // above the next pair.
        for (int x = length; x < 2 * length; ++x) SetPixel(*image, x, 2 * (length - 1), true);
    }
    const std::vector<std::uint8_t> expected = testing::TightRows(*image);
    WriteTiffG4("runs_g4.tif", image.get(), nullptr);
    const ReadBack file = testing::ReadWithLibtiff("runs_g4.tif");
    ASSERT_GT(file.StripBytes, 0u);
    ASSERT_TRUE(file.RowsRead) << file.Errors;
    EXPECT_EQ(testing::FirstDifferentRow(file.Rows, expected, kWidth, 2 * kLongest), -1);
}

// A width of 70000 does not fit in 16 bits. Its rows take 8750 bytes, so 8752 adds two of padding.
// With 40 rows the page has a rule, bars and specks but no text.
TEST(TiffReadback, WideImageAndResolutions) {
    std::mt19937 random(7);
    ImagePtr image = MakePatternImage(Pattern::Page, 70000, 40, 8752, random);
    ASSERT_NE(image, nullptr);
    image->XResolution = 300;
    image->YResolution = 600;
    const std::vector<std::uint8_t> expected = testing::TightRows(*image);
    for (const char* name : {"wide_plain.tif", "wide_g4.tif"}) {
        if (std::string(name) == "wide_plain.tif") {
            WriteTiffPlain(name, image.get());
        } else {
            WriteTiffG4(name, image.get(), nullptr);
        }
        const ReadBack file = testing::ReadWithLibtiff(name);
        ASSERT_TRUE(file.RowsRead) << name << file.Errors;
        EXPECT_EQ(file.Width, 70000u);
        EXPECT_EQ(testing::FirstDifferentRow(file.Rows, expected, 70000, 40), -1) << name;
        // ReadBack carries no resolutions, so the file is opened again. TIFFGetField cannot check
        // the pointer types: the resolutions need float and the unit a 16-bit integer.
        TIFF* tif = TIFFOpen(name, "r");
        ASSERT_NE(tif, nullptr);
        float x = 0;
        float y = 0;
        std::uint16_t unit = 0;
        TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
        TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        // 300 and 600 are exact as floats, so plain equality works; two different values would
        // also reveal swapped axes.
        EXPECT_EQ(x, 300.0f);
        EXPECT_EQ(y, 600.0f);
        EXPECT_EQ(unit, RESUNIT_INCH);
        TIFFClose(tif);
    }
}

}  // namespace
}  // namespace talv::tiff
