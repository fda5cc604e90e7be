#include "linear/code128_width_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "linear/engine_fixture.h"
#include "linear/step_codes.h"
#include "symbologies/symbol_widths.h"

namespace talv::linear {
namespace {

// Module string of a Code 128 symbol in code set B (start value 104).
std::string Code128(const std::vector<int>& values, int checkOffset = 0) {
    const int check = talv::symbologies::testing::Code128Check(104, values);
    return talv::symbologies::testing::Code128Symbol(104, values, (check + checkOffset) % 103);
}

struct FitLine {
    std::vector<std::uint16_t> Runs;
    ScanLine Line{};
    CodeEntry Entry{};
    char Widths[1000] = {};

    explicit FitLine(const std::vector<int>& runs) {
        Runs.assign(runs.begin(), runs.end());
        Runs.resize(1000);
        Line.Runs = Runs.data();
        Line.Capacity = 1000;
        Line.RunCount = static_cast<std::uint16_t>(runs.size());
        Entry.Widths = Widths;
    }
    int Fit() { return FitCode128Widths(&Entry, &Line); }
};

// Pixel runs of a module string: bars widened and spaces narrowed by
// `spread` pixels.
std::vector<int> Pixels(const std::string& modules, int module, int spread = 0) {
    std::vector<int> runs;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        runs.push_back((modules[i] - '0') * module + (i % 2 == 0 ? spread : -spread));
    }
    return runs;
}

TEST(FitCode128Widths, ReadsIdealAndInkSpreadWidths) {
    const std::string modules = Code128({33, 34, 35, 36, 37, 38});
    for (int spread : {0, 3, -3}) {
        FitLine line(Pixels(modules, 10, spread));
        ASSERT_EQ(line.Fit(), 0) << spread;
        EXPECT_EQ(std::string(line.Widths), modules) << spread;
    }
}

TEST(FitCode128Widths, ReadsReversedLinesAndKeepsTheirOrder) {
    const std::string modules = Code128({17, 42, 0, 99});
    std::vector<int> runs = Pixels(modules, 6, 1);
    std::reverse(runs.begin(), runs.end());
    FitLine line(runs);
    ASSERT_EQ(line.Fit(), 0);
    std::string reversed(modules.rbegin(), modules.rend());
    EXPECT_EQ(std::string(line.Widths), reversed);
}

TEST(FitCode128Widths, ElementCounts) {
    // Start, the check character and the stop: the shortest symbol.
    const std::string shortest = Code128({});
    ASSERT_EQ(shortest.size(), 19u);
    FitLine nineteen(Pixels(shortest, 8));
    EXPECT_EQ(nineteen.Fit(), 0);
    EXPECT_EQ(std::string(nineteen.Widths), shortest);

    std::vector<int> runs = Pixels(shortest, 8);
    runs.pop_back();
    EXPECT_EQ(FitLine(runs).Fit(), -1);  // 18 elements
    runs = Pixels(shortest, 8);
    runs.push_back(8);
    EXPECT_EQ(FitLine(runs).Fit(), -1);  // 20 elements

    // A stray bar and a wide space in front: dropped before the fit.
    const std::string modules = Code128({5});
    runs = Pixels(modules, 8);
    runs.insert(runs.begin(), {8, 60});
    ASSERT_EQ(runs.size(), 27u);
    FitLine stray(runs);
    ASSERT_EQ(stray.Fit(), 0);
    EXPECT_EQ(std::string(stray.Widths), modules);
    // The widest near-end space inside the symbol: refused.
    runs = Pixels(modules, 8);
    runs.insert(runs.begin(), {8, 4});
    runs[5] = 80;
    EXPECT_EQ(FitLine(runs).Fit(), -1);
    // Stray pairs at both ends.
    runs = Pixels(modules, 8);
    runs.insert(runs.begin(), {8, 60});
    runs.insert(runs.end(), {60, 8});
    FitLine both(runs);
    ASSERT_EQ(both.Fit(), 0);
    EXPECT_EQ(std::string(both.Widths), modules);
}

TEST(FitCode128Widths, RefusesAWrongCheckCharacterAndNonCode) {
    EXPECT_EQ(FitLine(Pixels(Code128({10, 20, 30}, 1), 8)).Fit(), -1);
    // A two-width pattern of the same element count.
    std::string twoWidth;
    for (int i = 0; i < 31; ++i) twoWidth += (i % 3 == 0) ? '3' : '1';
    EXPECT_EQ(FitLine(Pixels(twoWidth, 8)).Fit(), -1);
}

TEST(FitCode128Widths, ReadsADrawnLineWithBarsThreeTenthsOfAModuleTooWide) {
    const std::string modules = Code128({40, 41, 52, 63, 74, 85});
    talv::testing::BarPattern p;
    p.Widths = talv::testing::ModuleWidths(modules, 4.0);
    p.BarLength = 40;
    talv::testing::DrawOptions o;
    o.Width = 560;
    o.Height = 60;
    o.InkSpread = 0.3 * 4.0;
    testing::Engine e(talv::testing::DrawBars(p, o));
    MakeStepCodes(0.0, kStepCodes, e.Entry->AcrossSteps, nullptr, nullptr);
    e.Entry->LineCounter = 1;
    e.Line->X0 = 20;
    e.Line->Y0 = 30;
    ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
    ASSERT_EQ(e.Line->RunCount, modules.size());
    ASSERT_EQ(FitCode128Widths(e.Entry, e.Line), 0);
    EXPECT_EQ(std::string(e.Entry->Widths), modules);
}

// A fit that holds on the measured characters, or that mends one of them
// without doubt, is strict; one that must mend several is loose (its read
// then needs several agreeing lines).
TEST(FitCode128Widths, TellsStrictFromLooseFits) {
    const std::string modules = Code128({33, 34, 35, 36, 37, 38});
    // An inner edge of a data character moved by `shift` pixels (10 per
    // module): its edge-to-similar-edge sums no longer round to its own.
    auto moved = [&](std::vector<int> runs, int character, int shift) {
        const std::size_t at = 6 + 6 * static_cast<std::size_t>(character) + 1;
        runs[at] += shift;
        runs[at + 1] -= shift;
        return runs;
    };
    struct Case {
        const char* Name;
        std::vector<int> Runs;
        std::uint16_t Expected;
    };
    const std::vector<int> clean = Pixels(modules, 10, 2);
    const Case cases[] = {
        {"measured as printed", clean, kStrictWidthFit},
        {"one character mended", moved(clean, 2, 6), kStrictWidthFit},
        {"two characters mended", moved(moved(clean, 1, 6), 4, -6), kLooseWidthFit},
        {"three characters mended", moved(moved(moved(clean, 0, 6), 2, -6), 5, 6), kLooseWidthFit},
    };
    for (const Case& c : cases) {
        FitLine line(c.Runs);
        ASSERT_EQ(line.Fit(), 0) << c.Name;
        EXPECT_EQ(std::string(line.Widths), modules) << c.Name;
        EXPECT_EQ(line.Line.WidthFit, c.Expected) << c.Name;
    }
    // More than half the characters mended: a symbol made up, not read.
    FitLine most(moved(moved(moved(moved(clean, 0, 6), 1, -6), 3, 6), 5, -6));
    EXPECT_EQ(most.Fit(), -1);
}

// Pixel noise splits an element into three runs, the middle one a pixel
// wide: merged back, the line fits; where the module is a pixel, or the
// runs do not fit once merged, nothing is read.
TEST(FitCode128Despeckled, MergesOnePixelRunsOfNoiseBackIntoTheirElements) {
    const std::string modules = Code128({40, 41, 52, 63, 74});
    const std::vector<int> clean = Pixels(modules, 3);
    std::vector<int> split = clean;
    // A bar of two modules (six pixels) with a white pixel inside it.
    std::size_t wide = 6;
    while (modules[wide] == '1' || wide % 2 != 0) ++wide;
    split[wide] = 2;
    split.insert(split.begin() + static_cast<long>(wide) + 1, {1, clean[wide] - 3});
    FitLine line(split);
    EXPECT_EQ(line.Fit(), -1);
    ASSERT_EQ(FitCode128Despeckled(&line.Entry, &line.Line), 0);
    EXPECT_EQ(std::string(line.Widths), modules);
    EXPECT_EQ(line.Line.WidthFit, symbologies::kMergedWidthFit);
    EXPECT_EQ(line.Line.RunCount, clean.size());
    EXPECT_TRUE(std::equal(clean.begin(), clean.end(), line.Runs.begin()));

    // One-pixel modules: a one-pixel run is an element, not noise.
    FitLine narrow(Pixels(modules, 1));
    EXPECT_EQ(FitCode128Despeckled(&narrow.Entry, &narrow.Line), -1);
    // A speck whose merging gives no Code 128: a wrong check character.
    std::vector<int> wrong = Pixels(Code128({40, 41, 52, 63, 74}, 1), 3);
    wrong[wide] = 2;
    wrong.insert(wrong.begin() + static_cast<long>(wide) + 1, {1, 3});
    FitLine refused(wrong);
    EXPECT_EQ(FitCode128Despeckled(&refused.Entry, &refused.Line), -1);
}

TEST(ReverseString, InPlace) {
    char even[] = "abcd", odd[] = "abc", one[] = "a", empty[] = "";
    ReverseString(even);
    ReverseString(odd);
    ReverseString(one);
    ReverseString(empty);
    EXPECT_STREQ(even, "dcba");
    EXPECT_STREQ(odd, "cba");
    EXPECT_STREQ(one, "a");
    EXPECT_STREQ(empty, "");
}

}  // namespace
}  // namespace talv::linear
