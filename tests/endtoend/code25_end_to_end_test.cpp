// The two-width symbologies end to end through the exported recognition
// call: Code 2/5 Industry, Interleaved, IATA, Matrix and Data Logic, Code 39
// with and without its check character, Code 32 and Codabar from zint's
// module dumps at several narrow widths and wide/narrow ratios; Code 2/5
// Inverted and Code BCD Matrix, which zint does not make, drawn from their
// character tables.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "endtoend/fixture_reading.h"
#include "support/drawing.h"

namespace talv::endtoend {
namespace {

constexpr std::int32_t kBothOrientations = 0;
constexpr std::int32_t kHorizontal = 2;
constexpr std::int32_t kBothColours = 0;
constexpr std::int32_t kWhiteBars = 1;
constexpr std::int32_t kBlackBars = 2;
constexpr std::int32_t kParmCode32Conversion = 301;

struct Pose {
    const char* Label;
    std::function<BitImage(const BitImage&)> Make;
    std::int32_t Orientation;
    std::int32_t Colour;
    bool SmallTurn;
};

std::vector<Pose> Poses() {
    return {
        {"upright", [](const BitImage& i) { return i; }, kHorizontal, kBlackBars, false},
        {"upright, colour unknown", [](const BitImage& i) { return i; }, kBothOrientations, kBothColours, false},
        {"turned 3 degrees", [](const BitImage& i) { return Rotate(i, 3.0); }, kHorizontal, kBlackBars, true},
        {"turned -5 degrees", [](const BitImage& i) { return Rotate(i, -5.0); }, kHorizontal, kBlackBars, true},
        {"turned 90 degrees", [](const BitImage& i) { return Turn90(i); }, kBothOrientations, kBlackBars, false},
        {"turned 180 degrees", [](const BitImage& i) { return Turn90(Turn90(i)); }, kHorizontal, kBlackBars, false},
        {"turned 270 degrees", [](const BitImage& i) { return Turn90(Turn90(Turn90(i))); }, kBothOrientations,
         kBlackBars, false},
        {"turned 176 degrees", [](const BitImage& i) { return Rotate(Turn90(Turn90(i)), -4.0); }, kHorizontal,
         kBlackBars, true},
        {"turned 94 degrees", [](const BitImage& i) { return Rotate(Turn90(i), 4.0); }, kBothOrientations,
         kBlackBars, true},
        {"inverted", [](const BitImage& i) { return Invert(i); }, kHorizontal, kWhiteBars, false},
        {"inverted, turned 90 degrees", [](const BitImage& i) { return Invert(Turn90(i)); }, kBothOrientations,
         kWhiteBars, false},
    };
}

using TwoWidthEndToEnd = testing::LibraryTest;

TEST_F(TwoWidthEndToEnd, EveryFixtureInEveryPose) {
    const auto cases = LoadCases("code25");
    ASSERT_GE(cases.size(), 70u);
    for (const FixtureCase& c : cases) {
        const BitImage image = LoadImage(c);
        for (const Pose& pose : Poses()) {
            // The fixtures drawn turned are not turned by a small angle again.
            if ((pose.SmallTurn && c.File.find("_r") != std::string::npos)) continue;
            const BitImage posed = pose.Make(image);
            Read read = Recognise(posed, c.Mask, pose.Orientation, pose.Colour);
            std::string mismatch = Mismatch(read, c.Results);
            EXPECT_TRUE(mismatch.empty()) << c.File << " " << pose.Label << ": " << mismatch;
            // Every linear symbology requested: nothing else comes back.
            read = Recognise(posed, 0, pose.Orientation, pose.Colour);
            mismatch = Mismatch(read, UnderDefaultMask(c.Results));
            EXPECT_TRUE(mismatch.empty()) << c.File << " " << pose.Label << ", default mask: " << mismatch;
        }
    }
}

TEST_F(TwoWidthEndToEnd, OnAnA4Page) {
    for (const FixtureCase& c : LoadCases("code25")) {
        const BitImage symbol = LoadImage(c);
        const BitImage page = Page(&symbol, (1654 - symbol.Width) / 2, 1300);
        Read read = Recognise(page, c.Mask, kBothOrientations, kBlackBars);
        std::string mismatch = Mismatch(read, c.Results);
        EXPECT_TRUE(mismatch.empty()) << c.File << " on a page: " << mismatch;
        read = Recognise(page, 0, kBothOrientations, kBothColours);
        mismatch = Mismatch(read, UnderDefaultMask(c.Results));
        EXPECT_TRUE(mismatch.empty()) << c.File << " on a page, default mask: " << mismatch;
        if (c.File.find("_n3_") == std::string::npos) continue;
        read = Recognise(Invert(page), c.Mask, kHorizontal, kWhiteBars);
        mismatch = Mismatch(read, c.Results);
        EXPECT_TRUE(mismatch.empty()) << c.File << " on an inverted page: " << mismatch;
        read = Recognise(Turn90(page), c.Mask, kBothOrientations, kBlackBars);
        mismatch = Mismatch(read, c.Results);
        EXPECT_TRUE(mismatch.empty()) << c.File << " on a turned page: " << mismatch;
    }
}

// Code 32 is a Code 39 symbol of six characters: requested alone it is
// reported as "Code 32" with its nine digits (or the six characters when
// the conversion is switched off); requested with Code 39 it stays Code 39.
TEST_F(TwoWidthEndToEnd, Code32AndCode39Bits) {
    int seen = 0;
    for (const FixtureCase& c : LoadCases("code25")) {
        if (c.Results[0].Name != "Code 32") continue;
        ++seen;
        const BitImage image = LoadImage(c);
        const ExpectedResult& code32 = c.Results[0];
        const std::string characters = Code32Characters(code32.Text);
        const ExpectedResult asCode39{"Code 39", characters, Code39CheckHolds(characters) ? 1 : 0};

        Read read = Recognise(image, 0x80, kHorizontal, kBlackBars);
        EXPECT_TRUE(Mismatch(read, {code32}).empty()) << c.File << ": " << Describe(read);
        ASSERT_EQ(read.Results.size(), 1u);
        EXPECT_EQ(read.Results[0].SymbologyType, 0x80u);
        for (std::uint32_t mask : {0x100u, 0x180u, 0u}) {
            read = Recognise(image, mask, kHorizontal, kBlackBars);
            EXPECT_TRUE(Mismatch(read, {asCode39}).empty()) << c.File << " mask " << mask << ": " << Describe(read);
            if (!read.Results.empty()) {
                EXPECT_EQ(read.Results[0].SymbologyType, 0x100u);
            }
        }
        std::int32_t off = 0;
        std::int32_t on = 1;
        ASSERT_EQ(TALV_SetParm(kParmCode32Conversion, &off), 0);
        read = Recognise(image, 0x80, kHorizontal, kBlackBars);
        EXPECT_TRUE(Mismatch(read, {{"Code 32", characters, code32.CheckOk}}).empty())
            << c.File << " without conversion: " << Describe(read);
        ASSERT_EQ(TALV_SetParm(kParmCode32Conversion, &on), 0);
    }
    EXPECT_GE(seen, 8);
}

// A Code 39 symbol without a check character is read all the same, with
// CheckOk 0; with its check character, CheckOk 1 and the character in the
// text.
TEST_F(TwoWidthEndToEnd, Code39CheckFlags) {
    int with = 0;
    int without = 0;
    for (const FixtureCase& c : LoadCases("code25")) {
        if (c.Results[0].Name != "Code 39") continue;
        const Read read = Recognise(LoadImage(c), c.Mask, kHorizontal, kBlackBars);
        ASSERT_EQ(read.Results.size(), 1u) << c.File << ": " << Describe(read);
        EXPECT_EQ(read.Results[0].CheckOk, c.Results[0].CheckOk) << c.File;
        EXPECT_EQ(read.Results[0].Text, c.Results[0].Text) << c.File;
        (c.Results[0].CheckOk == 1 ? with : without) += 1;
    }
    EXPECT_GE(with, 6);
    EXPECT_GE(without, 6);
}

// Code 2/5 Inverted and Code BCD Matrix drawn with the test drawing kit.
struct DrawnCase {
    const char* Label;
    std::uint32_t Mask;
    const char* Name;
    std::string Elements;  // width classes, '1' narrow, '2' wide, from a bar
    const char* Text;
    int CheckOk;
};

// Digit patterns on the five elements carrying a 2-of-5 digit, each
// followed by a narrow element; and the four-element BCD Matrix digits.
constexpr std::string_view kSpacedTwoOfFive[10] = {
    "1111212111", "2111111121", "1121111121", "2121111111", "1111211121",
    "2111211111", "1121211111", "1111112121", "2111112111", "1121112111",
};
constexpr std::string_view kBcdMatrix[10] = {
    "1122", "2111", "1211", "2211", "1121", "2121", "1221", "1112", "2112", "1212",
};

std::string Inverted25(std::string_view digits) {
    std::string elements = "1212111";
    for (char d : digits) elements += kSpacedTwoOfFive[d - '0'];
    return elements + "211121";
}

std::string BcdMatrix(std::string_view digits) {
    std::string elements = "112211";
    for (char d : digits) elements += kBcdMatrix[d - '0'];
    return elements + "11221";
}

std::vector<DrawnCase> DrawnCases() {
    // Inverted weights 1 and 3 from the left: 1 + 6 + 3 + 12 = 22, check 8.
    // BCD Matrix weights 3 and 1: 3 + 2 + 9 + 4 = 18, check 2.
    return {
        {"inverted 2/5", 0x10, "Code 2/5 Inverted", Inverted25("12348"), "12348", 1},
        {"inverted 2/5, wrong check", 0x10, "Code 2/5 Inverted", Inverted25("905173"), "905173", 0},
        {"bcd matrix", 0x20, "Code BCD Matrix", BcdMatrix("12342"), "12342", 1},
        {"bcd matrix, long", 0x20, "Code BCD Matrix", BcdMatrix("9081726354"), "9081726354", 0},
    };
}

std::vector<double> PixelWidths(const std::string& elements, double narrow, double ratio) {
    std::vector<double> widths;
    for (char e : elements) widths.push_back(e == '1' ? narrow : narrow * ratio);
    return widths;
}

TEST_F(TwoWidthEndToEnd, DrawnInvertedAndBcdMatrix) {
    struct Look {
        double Narrow;
        double Ratio;
        double Angle;
        bool Inverted;
        std::int32_t Orientation;
    };
    const Look looks[] = {
        {2, 3, 0, false, kHorizontal}, {3, 2.5, 0, false, kHorizontal},  {4, 2.5, 0, true, kHorizontal},
        {2, 2.5, 4, false, kHorizontal}, {3, 3, -3, true, kHorizontal}, {3, 2.5, 90, false, kBothOrientations},
        {4, 3, 267, false, kBothOrientations}, {2, 3, 180, false, kHorizontal},
    };
    for (const DrawnCase& c : DrawnCases()) {
        const std::vector<ExpectedResult> expected = {{c.Name, c.Text, c.CheckOk}};
        // The check digit is one the reader's weighting gives or not.
        for (const Look& look : looks) {
            testing::BarPattern pattern;
            pattern.Widths = PixelWidths(c.Elements, look.Narrow, look.Ratio);
            pattern.BarLength = 50;
            pattern.AngleDeg = look.Angle;
            testing::DrawOptions options;
            options.Width = 700;
            options.Height = 700;
            options.Inverted = look.Inverted;
            const BitImage image = testing::DrawBars(pattern, options);
            const std::int32_t colour = look.Inverted ? kWhiteBars : kBlackBars;
            const std::string where = std::string(c.Label) + " narrow " + std::to_string(look.Narrow) + " ratio " +
                                      std::to_string(look.Ratio) + " angle " + std::to_string(look.Angle);
            Read read = Recognise(image, c.Mask, look.Orientation, colour);
            std::string mismatch = Mismatch(read, expected);
            EXPECT_TRUE(mismatch.empty()) << where << ": " << mismatch;
            // Every linear symbology requested: still only this one.
            read = Recognise(image, 0, kBothOrientations, colour);
            mismatch = Mismatch(read, expected);
            EXPECT_TRUE(mismatch.empty()) << where << ", default mask: " << mismatch;
        }
    }
}

TEST_F(TwoWidthEndToEnd, DrawnInvertedAndBcdMatrixOnAPage) {
    for (const DrawnCase& c : DrawnCases()) {
        testing::BarPattern pattern;
        pattern.Widths = PixelWidths(c.Elements, 3, 2.5);
        pattern.BarLength = 50;
        testing::DrawOptions options;
        options.Width = 600;
        options.Height = 120;
        const BitImage symbol = testing::DrawBars(pattern, options);
        const BitImage page = Page(&symbol, 500, 900);
        const Read read = Recognise(page, 0, kBothOrientations, kBothColours);
        const std::string mismatch = Mismatch(read, {{c.Name, c.Text, c.CheckOk}});
        EXPECT_TRUE(mismatch.empty()) << c.Label << " on a page: " << mismatch;
    }
}

}  // namespace
}  // namespace talv::endtoend
