// Reading zint-made ECC 200 symbols through the recognition call.
#include <gtest/gtest.h>

#include <cmath>

#include "datamatrix/dm_test_support.h"

namespace talv::testing {
namespace {

constexpr int kBlackOnWhite = 2;
constexpr int kWhiteOnBlack = 1;
constexpr int kBothColours = 0;

class DataMatrixEndToEnd : public LibraryTest {};

// The reported corners lie 3 pixels outside the symbol's outline.
void ExpectCornersNear(const BarcodeResult& result, const InkBox& box, int tolerance) {
    const int expected[8] = {box.Left - 3,  box.Top - 3,     box.Right + 4, box.Top - 3,
                             box.Right + 4, box.Bottom + 4, box.Left - 3,  box.Bottom + 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(result.Corners[i], expected[i], tolerance) << "corner coordinate " << i;
    }
}

TEST_F(DataMatrixEndToEnd, ReadsEveryFixtureUpright) {
    for (const DmFixture& fixture : LoadDmManifest()) {
        SCOPED_TRACE(fixture.Name);
        const BitImage image = LoadDmFixture(fixture.Name);
        const auto results = ReadDataMatrixSymbols(image, kBlackOnWhite);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(ResultText(results[0]), fixture.Text);
        EXPECT_EQ(results[0].TextLength, static_cast<int>(fixture.Text.size()) + 1);
        EXPECT_EQ(results[0].SymbologyType, 0x200000u);
        EXPECT_STREQ(results[0].SymbologyName, "DataMatrix");
        if (fixture.Name.rfind("rotated", 0) != 0) {
            ExpectCornersNear(results[0], BlackBox(image), 2);
            EXPECT_EQ(results[0].Angle, 0);
        }
    }
}

}  // namespace
}  // namespace talv::testing
