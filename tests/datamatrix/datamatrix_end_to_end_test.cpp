// Reading zint-made ECC 200 symbols through the recognition call.
#include <gtest/gtest.h>

#include <cmath>

#include "datamatrix/datamatrix_reader.h"
#include "datamatrix/dm_placement.h"
#include "datamatrix/dm_symbol_sizes.h"
#include "datamatrix/dm_test_support.h"

namespace talv::testing {
namespace {

constexpr int kWhiteOnBlack = 1;
constexpr int kBlackOnWhite = 2;
constexpr int kBothColours = 0;

class DataMatrixEndToEnd : public LibraryTest {};

bool IsSlightlyRotated(const DmFixture& fixture) { return fixture.Name.rfind("rotated", 0) == 0; }

// The reported corners (upper-left, upper-right, lower-right, lower-left)
// lie 3 pixels outside the symbol's outline, diagonally.
void ExpectCornersNear(const BarcodeResult& result, const InkBox& box, int tolerance, int dx = 0, int dy = 0) {
    const int expected[8] = {box.Left - 3,  box.Top - 3,    box.Right + 4, box.Top - 3,
                             box.Right + 4, box.Bottom + 4, box.Left - 3,  box.Bottom + 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(result.Corners[i], expected[i] + (i % 2 == 0 ? dx : dy), tolerance) << "corner coordinate " << i;
    }
}

// For a slightly rotated symbol: its corners are the extreme ink pixels in
// the four diagonal directions, up to a module (the corner where the timing
// patterns meet is a light module).
void ExpectTiltedCornersNear(const BarcodeResult& result, const BitImage& image, int moduleSize) {
    long best[4] = {1L << 30, 1L << 30, -(1L << 30), -(1L << 30)};
    int points[8] = {};
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (!image.IsBlack(x, y)) continue;
            const long keys[4] = {x + y, y - x, x + y, y - x};
            for (int i = 0; i < 4; ++i) {
                if (i < 2 ? keys[i] < best[i] : keys[i] > best[i]) {
                    best[i] = keys[i];
                    points[2 * i] = x;
                    points[2 * i + 1] = y;
                }
            }
        }
    }
    // Keys found: upper-left, upper-right, lower-right, lower-left.
    const int expected[8] = {points[0] - 3, points[1] - 3, points[2] + 4, points[3] - 3,
                             points[4] + 4, points[5] + 4, points[6] - 3, points[7] + 4};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(result.Corners[i], expected[i], moduleSize + 2) << "corner coordinate " << i;
    }
}

void ExpectCornersOf(const BarcodeResult& result, const BitImage& image, const DmFixture& fixture) {
    if (IsSlightlyRotated(fixture)) {
        ExpectTiltedCornersNear(result, image, fixture.ModuleSize);
    } else {
        ExpectCornersNear(result, BlackBox(image), 1);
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
        EXPECT_EQ(results[0].CheckOk, 1);
        EXPECT_EQ(results[0].Confidence, 0);
        ExpectCornersOf(results[0], image, fixture);
        if (!IsSlightlyRotated(fixture)) {
            EXPECT_EQ(results[0].Angle, 0);
        }
    }
}

TEST_F(DataMatrixEndToEnd, ReadsQuarterTurns) {
    for (const DmFixture& fixture : LoadDmManifest()) {
        BitImage image = LoadDmFixture(fixture.Name);
        for (int quarter = 1; quarter <= 3; ++quarter) {
            SCOPED_TRACE(fixture.Name + " turned by " + std::to_string(90 * quarter));
            image = RotateQuarter(image);
            const auto results = ReadDataMatrixSymbols(image, kBlackOnWhite);
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(ResultText(results[0]), fixture.Text);
            ExpectCornersOf(results[0], image, fixture);
            if (!IsSlightlyRotated(fixture)) {
                // The angle runs from -180 to 180 degrees, y downwards.
                const int expected = quarter == 3 ? -90 : 90 * quarter;
                EXPECT_NEAR(std::remainder(results[0].Angle - expected, 360.0), 0.0, 1.0);
            }
        }
    }
}

// Each bar colour runs its own pass; a symbol is read only by the pass whose
// ink is its dark modules, and with both colours exactly once.
TEST_F(DataMatrixEndToEnd, BarColourChoosesThePasses) {
    const DmFixture& fixture = DmFixtureNamed("scheme_text");
    const BitImage normal = LoadDmFixture(fixture.Name);
    const BitImage inverted = Inverted(normal);
    struct Case {
        const BitImage* Image;
        int BarColour;
        std::size_t Found;
    } cases[] = {
        {&normal, kBlackOnWhite, 1}, {&normal, kWhiteOnBlack, 0},   {&normal, kBothColours, 1},
        {&inverted, kWhiteOnBlack, 1}, {&inverted, kBlackOnWhite, 0}, {&inverted, kBothColours, 1},
        {&normal, 3, 0},             {&inverted, 7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("BarColour " + std::to_string(c.BarColour) + (c.Image == &inverted ? " inverted" : " normal"));
        const auto results = ReadDataMatrixSymbols(*c.Image, c.BarColour);
        ASSERT_EQ(results.size(), c.Found);
        if (c.Found == 1) {
            EXPECT_EQ(ResultText(results[0]), fixture.Text);
            ExpectCornersNear(results[0], BlackBox(normal), 1);
        }
    }
}

// An A4 page at 200 dpi with several symbols of different sizes and
// orientations, and one with none.
TEST_F(DataMatrixEndToEnd, ReadsSeveralSymbolsOnAnA4Page) {
    struct Placed {
        const char* Name;
        int Quarters;
        int X, Y;
    } placed[] = {
        {"size_10x10", 0, 100, 120},     {"scheme_c40", 1, 900, 150},      {"size_16x48", 0, 300, 700},
        {"module_6px", 2, 1100, 800},    {"size_144x144", 0, 200, 1300},   {"rotated_m5deg", 3, 1000, 1500},
        {"scheme_base256", 0, 700, 2100}, {"size_12x36", 1, 1400, 2000},
    };
    BitImage page(1654, 2339);
    EXPECT_TRUE(ReadDataMatrixSymbols(page, kBothColours).empty());
    std::vector<BitImage> images;
    for (const Placed& p : placed) {
        BitImage image = LoadDmFixture(p.Name);
        for (int q = 0; q < p.Quarters; ++q) image = RotateQuarter(image);
        Paste(page, image, p.X, p.Y);
        images.push_back(std::move(image));
    }
    const auto results = ReadDataMatrixSymbols(page, kBothColours, 20);
    ASSERT_EQ(results.size(), std::size(placed));
    for (std::size_t i = 0; i < std::size(placed); ++i) {
        SCOPED_TRACE(placed[i].Name);
        const std::string& text = DmFixtureNamed(placed[i].Name).Text;
        int matches = 0;
        for (const BarcodeResult& result : results) {
            if (ResultText(result) != text) continue;
            ++matches;
            BarcodeResult local = result;  // corners relative to the pasted image
            for (int k = 0; k < 8; k += 2) {
                local.Corners[k] -= placed[i].X;
                local.Corners[k + 1] -= placed[i].Y;
            }
            ExpectCornersOf(local, images[i], DmFixtureNamed(placed[i].Name));
        }
        EXPECT_EQ(matches, 1);
    }
}

TEST_F(DataMatrixEndToEnd, ResultsBeyondTheCapacityAreDropped) {
    BitImage page(600, 300);
    Paste(page, LoadDmFixture("size_10x10"), 20, 20);
    Paste(page, LoadDmFixture("size_12x12"), 300, 20);
    const auto results = ReadDataMatrixSymbols(page, kBlackOnWhite, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(ResultText(results[0]), "10x10");  // the first found, in scan order
}

// Flips one module of each of the given codewords of the symbol in image.
void FlipCodewordModules(BitImage& image, const DmFixture& fixture, const datamatrix::DmSizeRow& size,
                         const std::vector<int>& codewords) {
    std::vector<std::int32_t> placement(static_cast<std::size_t>(datamatrix::PlacementEntries(size)));
    datamatrix::BuildPlacement(size, placement.data());
    const InkBox box = BlackBox(image);
    const int columns = size.SymbolColumns - 2;
    for (int codeword : codewords) {
        for (std::size_t i = 0; i < placement.size(); ++i) {
            if ((placement[i] & 0xFF) == 0 || placement[i] >> 8 != codeword) continue;
            const int row = static_cast<int>(i) / columns + 1;
            const int column = static_cast<int>(i) % columns + 1;
            for (int y = 0; y < fixture.ModuleSize; ++y) {
                for (int x = 0; x < fixture.ModuleSize; ++x) {
                    const int px = box.Left + column * fixture.ModuleSize + x;
                    const int py = box.Top + row * fixture.ModuleSize + y;
                    const std::size_t byte = static_cast<std::size_t>(py) * image.BytesPerLine + px / 8;
                    image.Pixels[byte] = static_cast<unsigned char>(image.Pixels[byte] ^ (0x80 >> (px % 8)));
                }
            }
            break;
        }
    }
}

TEST_F(DataMatrixEndToEnd, RepairsFlippedModulesUpToTheBlockCapacity) {
    struct Case {
        const char* Name;
        int Rows, Columns;
        std::vector<int> Damaged;  // codeword indices
        bool Repaired;
    } cases[] = {
        // 10 x 10: 5 check codewords, 2 errors repaired.
        {"size_10x10", 10, 10, {0, 6}, true},
        {"size_10x10", 10, 10, {0, 3, 6}, false},
        // 52 x 52: two blocks (even and odd codewords) of 42 check codewords.
        {"size_52x52", 52, 52, {}, true},
        {"size_52x52", 52, 52, {}, false},
        // 144 x 144: ten blocks of 62 check codewords; blocks 8 and 9 hold
        // 155 data codewords, the others 156.
        {"size_144x144", 144, 144, {}, true},
        {"size_144x144", 144, 144, {}, false},
        // 8 x 32: one block of 21 codewords, 11 of them check codewords.
        {"size_8x32", 8, 32, {1, 4, 17, 20, 9}, true},
        {"size_8x32", 8, 32, {1, 4, 17, 20, 9, 12}, false},
    };
    for (int i = 0; i < 42; ++i) cases[2].Damaged.push_back(i);  // 21 in each block
    for (int i = 0; i < 44; i += 2) cases[3].Damaged.push_back(i);   // 22 in block 0
    // Block j is codewords j, j + 10, ... of the whole sequence: 31 errors in
    // each of blocks 0 and 9, data and check codewords alike; then 32 in block 0.
    for (int i = 0; i < 31; ++i) {
        for (int j : {0, 9}) cases[4].Damaged.push_back(j + 10 * (i < 16 ? i : 184 + i));
    }
    for (int i = 0; i < 32; ++i) cases[5].Damaged.push_back(10 * i);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " with " + std::to_string(c.Damaged.size()) + " damaged codewords");
        const DmFixture& fixture = DmFixtureNamed(c.Name);
        BitImage image = LoadDmFixture(c.Name);
        FlipCodewordModules(image, fixture, *datamatrix::FindSymbolSize(c.Rows, c.Columns), c.Damaged);
        const auto results = ReadDataMatrixSymbols(image, kBlackOnWhite);
        // A symbol past repair, even in one block of several, is not read.
        if (c.Repaired) {
            ASSERT_EQ(results.size(), 1u);
            EXPECT_EQ(ResultText(results[0]), fixture.Text);
        } else {
            EXPECT_TRUE(results.empty());
        }
    }
}

TEST_F(DataMatrixEndToEnd, Gs1AndMacroSymbolsReadWithTheirSeparators) {
    // zint writes FNC1 first, and again after the variable-length field 10;
    // a message in the 06 format as the Macro 06 codeword and its data.
    const struct {
        const char* Name;
        std::string Text;
    } cases[] = {
        {"gs1_fnc1", "0109501101530003"},
        {"gs1_separator", "10ABC123\x1D" "1725010121XYZ0"},
        {"macro_06", "[)>\x1E" "06\x1D" "25PABC123\x1DS44\x1E\x04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<BarcodeResult> results = ReadDataMatrixSymbols(LoadDmFixture(c.Name), kBlackOnWhite);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(ResultText(results[0]), c.Text);
    }
}

}  // namespace
}  // namespace talv::testing
