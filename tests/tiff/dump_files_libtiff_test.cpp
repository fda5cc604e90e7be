// The debug dumps of a recognition call, read back with libtiff.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image/filters.h"
#include "image/image.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"
#include "tiff/libtiff_readback.h"
#include "tiff/tiff_test_support.h"

namespace talv::tiff {
namespace {

using talv::testing::BitImage;
using testing::ReadBack;

// Every test processes the same drawn page with some dump options set, then compares the files
// left in the working directory with rows computed here from page_. SetParm must come before
// Process, as the options are there to steer that call.
class DumpFiles : public talv::testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        // Files of an earlier run would satisfy the content checks and break the checks that a
        // file is absent, so they are removed before each test.
        for (const char* name : {"bctest.tif", "filter.tif", "b0000000.tif", "b0000001.tif", "b0000002.tif"}) {
            std::remove(name);
        }
        // 150 x 40 with rows padded to 20 bytes: a few bars and a box.
        page_ = BitImage(150, 40, 20);
        for (int y = 5; y < 35; ++y) {
            // Bars two pixels wide with gaps of two, the last covering pixels 58 and 59. Details
            // this fine are changed by the thinning and thickening filters, which the tests depend
            // on.
            for (int x = 10; x < 60; x += 4) {
                page_.SetBlack(x, y);
                page_.SetBlack(x + 1, y);
            }
            page_.SetBlack(100, y);
            page_.SetBlack(130, y);
        }
        for (int x = 100; x <= 130; ++x) {
            page_.SetBlack(x, 5);
            page_.SetBlack(x, 34);
        }
    }

    static void SetParm(std::int32_t id, std::int32_t value) { TALV_SetParm(id, &value); }

    std::int32_t Process() {
        BarcodeRequest request{};
        request.ImageWidth = page_.Width;
        request.ImageHeight = page_.Height;
        request.ImageBytesPerLine = page_.BytesPerLine;
        request.ImagePixels = page_.Pixels.data();
        request.ImageBitsPerPixel = 1;
        // Must match the length of the results vector below, since the library is told the
        // capacity only through this field.
        request.ResultCapacity = 4;
        std::vector<BarcodeResult> results(4);
        results[0].Corners[0] = 3;  // full layout
        return TALV_ProcessBarcode(&request, results.data());
    }

    // The rows of the page as the writer stores them, optionally filtered.
    std::vector<std::uint8_t> Expected(std::uint32_t filterMask, bool negative = false) const {
        // The filters run on a copy, so page_ stays as drawn for further calls. Inversion happens
        // while copying and therefore before filtering.
        testing::ImagePtr copy = testing::MakeImage(page_.Width, page_.Height, page_.BytesPerLine, [&](int y, int i) {
            const std::uint8_t byte = page_.Pixels[static_cast<std::size_t>(y) * page_.BytesPerLine + i];
            return negative ? static_cast<std::uint8_t>(~byte) : byte;
        });
        image::RunImageFilters(copy.get(), filterMask);
        return testing::TightRows(*copy);
    }

    void ExpectFile(const char* name, std::uint16_t compression, const std::vector<std::uint8_t>& expected) const {
        const ReadBack file = testing::ReadWithLibtiff(name);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next check.
        ASSERT_TRUE(file.Opened) << name << file.Errors;
        EXPECT_EQ(file.Compression, compression) << name;
        EXPECT_EQ(file.Width, 150u) << name;
        EXPECT_EQ(file.Height, 40u) << name;
        ASSERT_TRUE(file.RowsRead) << name << file.Errors;
        EXPECT_EQ(testing::FirstDifferentRow(file.Rows, expected, 150, 40), -1) << name;
    }

    BitImage page_;
};

TEST_F(DumpFiles, MainPathWritesTheTakenAndTheFilteredImage) {
    SetParm(398, 1);      // option bit 0x2
    SetParm(300, 0x220);  // thin horizontally, then thicken vertically
    ASSERT_EQ(Process(), 0);
    ExpectFile("bctest.tif", COMPRESSION_CCITTFAX4, Expected(0));
    ExpectFile("filter.tif", COMPRESSION_NONE, Expected(0x220));
    // Shows that the filter really changes this page. Without it, a filter.tif holding the
    // unfiltered image could pass the check above.
    EXPECT_NE(Expected(0), Expected(0x220));
    EXPECT_FALSE(testing::FileExists("b0000000.tif"));
}

TEST_F(DumpFiles, MainPathNumbersThePerCallDumps) {
    SetParm(398, 2);  // option bit 0x20 only
    // A filter is set although both dumps are expected unfiltered, which shows that the numbered
    // files hold the image as it was before filtering.
    SetParm(300, 0x20);
    ASSERT_EQ(Process(), 0);
    // The second call must write a file of its own, b0000001.tif, and leave the first in place;
    // two calls must not produce a third.
    ASSERT_EQ(Process(), 0);
    ExpectFile("b0000000.tif", COMPRESSION_CCITTFAX4, Expected(0));
    ExpectFile("b0000001.tif", COMPRESSION_CCITTFAX4, Expected(0));
    EXPECT_FALSE(testing::FileExists("b0000002.tif"));
    EXPECT_FALSE(testing::FileExists("bctest.tif"));
    EXPECT_FALSE(testing::FileExists("filter.tif"));
}

TEST_F(DumpFiles, NegativeImageIsDumpedAsTheReadersSeeIt) {
    SetParm(398, 1);
    ASSERT_EQ(TALVSetParmStr("-n=1", nullptr), 0);
    ASSERT_EQ(Process(), 0);
    // The expected rows are the complement of the page, so the dump has to be taken after the
    // inversion.
    ExpectFile("bctest.tif", COMPRESSION_CCITTFAX4, Expected(0, true));
    EXPECT_FALSE(testing::FileExists("filter.tif"));  // filter mask 0
}

TEST_F(DumpFiles, LegacyPathWritesTheFilteredImageCompressed) {
    SetParm(397, 0);  // legacy path
    SetParm(398, 1);
    SetParm(300, 0x10);
    ASSERT_EQ(Process(), 0);
    ExpectFile("bctest.tif", COMPRESSION_CCITTFAX4, Expected(0));
    // Here the filtered image is expected in Group 4 compression, whereas the main path stores
    // filter.tif uncompressed.
    ExpectFile("filter.tif", COMPRESSION_CCITTFAX4, Expected(0x10));
    EXPECT_NE(Expected(0), Expected(0x10));
}

}  // namespace
}  // namespace talv::tiff
