#include "linear/width_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/tracked_alloc.h"

namespace talv::linear {
namespace {

// A decoding line over hand-made runs, with the entry and state it needs.
struct Runs {
    std::vector<std::uint16_t> Buffer;
    ScanLine Line{};
    CodeEntry Entry{};
    RecognitionState State{};
    char Widths[1000] = {};

    explicit Runs(const std::vector<int>& runs, std::uint32_t mask = 0xFFFFFFFFu) {
        InitRecognitionState(&State);
        State.SymbologyMask = mask;
        Buffer.assign(runs.begin(), runs.end());
        Buffer.resize(1000);
        Line.Runs = Buffer.data();
        Line.Capacity = 1000;
        Line.RunCount = static_cast<std::uint16_t>(runs.size());
        Entry.Widths = Widths;
        UpdateRunExtremes(&Line);
        Entry.MaxBar = Line.MaxBarWidth;
        Entry.MaxSpace = Line.MaxSpaceWidth;
        BuildHistograms(&Line);
    }
    ~Runs() {
        runtime::TrackedFree(Line.BarHistogram);
        runtime::TrackedFree(Line.SpaceHistogram);
    }
    int Classify() { return ClassifyWidths(&Entry, &State, &Line); }
    // The whole classification of a decoding line.
    std::string Read() {
        EstimateWidthPeaks(&Entry, &Line, &State);
        RefineClassLimits(&Entry, &Line);
        QuantiseRuns(&Entry, &Line);
        if (ClassifyWidths(&Entry, &State, &Line) != kOk) return "error";
        BuildWidthString(&Entry, &Line);
        return Widths;
    }
};

// Runs from per-element classes: bars first, spaces alternating.
std::vector<int> FromClasses(const std::string& digits, const int bar[4], const int space[4]) {
    std::vector<int> runs;
    for (std::size_t i = 0; i < digits.size(); ++i) runs.push_back((i % 2 ? space : bar)[digits[i] - '1']);
    return runs;
}

TEST(RunExtremes, BarsAreEvenRunsAndSpacesOdd) {
    Runs r({3, 5, 7, 1, 2});
    EXPECT_EQ(r.Line.MinBarWidth, 2);
    EXPECT_EQ(r.Line.MaxBarWidth, 7);
    EXPECT_EQ(r.Line.MinSpaceWidth, 1);
    EXPECT_EQ(r.Line.MaxSpaceWidth, 5);
    EXPECT_EQ(r.Line.BarHistogram[3], 1);
    EXPECT_EQ(r.Line.SpaceHistogram[5], 1);
    Runs one({4});
    EXPECT_EQ(one.Line.MinSpaceWidth, 0xFFFF);
    EXPECT_EQ(one.Line.MaxSpaceWidth, 0);
    Runs none({});
    EXPECT_EQ(none.Line.MinBarWidth, 0xFFFF);
    EXPECT_EQ(none.Line.MaxBarWidth, 0);
}

TEST(BuildHistograms, CountsRunsBeyondTheColourExtreme) {
    // Extremes gathered by colour while the runs stand in the other parity,
    // as on the measuring line: the histogram still reaches every run.
    Runs r({2, 2, 2, 2});
    r.Line.Runs[3] = 9;
    r.Line.MaxSpaceWidth = 2;
    BuildHistograms(&r.Line);
    EXPECT_EQ(r.Line.SpaceHistogram[2], 1);
    EXPECT_EQ(r.Line.SpaceHistogram[9], 1);
    EXPECT_EQ(r.Classify(), kOk);
}

TEST(HistogramGaps, NextGapAndClassGap) {
    //                             0  1  2  3  4  5  6  7  8
    const std::uint16_t h[] = {0, 0, 3, 0, 0, 0, 2, 0, 1};
    int position = 2, start = 0, end = 0;
    EXPECT_EQ(NextHistogramGap(8, h, &position, &start, &end), kOk);
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(position, 6);
    EXPECT_EQ(NextHistogramGap(8, h, &position, &start, &end), kOk);
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 7);
    EXPECT_EQ(NextHistogramGap(8, h, &position, &start, &end), kNoHistogramGap);
    position = 9;  // past the last counter
    EXPECT_EQ(NextHistogramGap(8, h, &position, &start, &end), kNoHistogramGap);

    // A gap longer than the minimum ends the narrow class at its start.
    EXPECT_EQ(FindClassGap(h, 2, 8), 3);
    // Nothing between from and to: the answer is to.
    const std::uint16_t full[] = {0, 1, 1, 1, 1, 1};
    EXPECT_EQ(FindClassGap(full, 1, 5), 5);
    EXPECT_EQ(FindClassGap(full, 4, 5), 5);
    // A short gap followed by a weak cluster and then emptiness: the class
    // ends after that cluster.
    const std::uint16_t tail[] = {0, 0, 9, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
    EXPECT_EQ(FindClassGap(tail, 2, 24), 6);
}

TEST(ClassifyWidths, GapsBetweenSnappedWidths) {
    // Snapped two-width runs: bars 2 and 6, spaces 2 and 8.
    Runs two({2, 2, 6, 8, 2, 2, 6, 2, 2, 8, 2});
    ASSERT_EQ(two.Classify(), kOk);
    EXPECT_EQ(two.Entry.BarLimit1, 4);
    EXPECT_EQ(two.Entry.SpaceLimit1, 5);
    EXPECT_EQ(two.Entry.BarClassCount, 2);
    EXPECT_EQ(two.Entry.SpaceClassCount, 2);
    EXPECT_EQ(two.Entry.BarTypes, 2);
    EXPECT_EQ(two.Entry.Confidence, 2);
    BuildWidthString(&two.Entry, &two.Line);
    EXPECT_STREQ(two.Widths, "11221121121");

    // Three classes of bars and spaces.
    Runs three({2, 2, 6, 8, 14, 14, 2, 8, 6, 2, 14});
    ASSERT_EQ(three.Classify(), kOk);
    EXPECT_EQ(three.Entry.BarLimit1, 4);
    EXPECT_EQ(three.Entry.BarLimit2, 10);
    EXPECT_EQ(three.Entry.SpaceLimit2, 11);
    EXPECT_EQ(three.Entry.BarTypes, 3);
    BuildWidthString(&three.Entry, &three.Line);
    EXPECT_STREQ(three.Widths, "11223312213");

    // Four: 14 and 20 split at 17.
    Runs four({2, 2, 6, 8, 14, 14, 20, 20, 2, 8});
    ASSERT_EQ(four.Classify(), kOk);
    EXPECT_EQ(four.Entry.BarLimit3, 17);
    EXPECT_EQ(four.Entry.SpaceLimit3, 17);
    EXPECT_EQ(four.Entry.BarTypes, 4);
    BuildWidthString(&four.Entry, &four.Line);
    EXPECT_STREQ(four.Widths, "1122334412");
}

TEST(ClassifyWidths, OneBarClassGivesTwoBartypesWithoutTheTenElementRule) {
    Runs r({4, 2, 4, 8, 4, 2, 4, 2, 4});
    ASSERT_EQ(r.Classify(), kOk);
    EXPECT_EQ(r.Entry.BarClassCount, 1);
    EXPECT_EQ(r.Entry.SpaceClassCount, 2);
    EXPECT_EQ(r.Entry.BarTypes, 2);
    EXPECT_EQ(r.Entry.BarLimit1, 4);
}

TEST(ClassifyWidths, TenElementCharactersSplitAColourWithoutGap) {
    // Two characters of nine elements and a gap: narrow bars 3, wide bars 4
    // (no gap between them), spaces 2 and 6 with one wide space per character.
    const std::vector<int> runs{3, 2, 4, 6, 3, 2, 4, 2, 3, 2, 3, 2, 4, 6, 3, 2, 4, 2, 3};
    Runs code39(runs, 0x100);
    ASSERT_EQ(code39.Classify(), kOk);
    EXPECT_EQ(code39.Entry.BarClassCount, 2);
    EXPECT_EQ(code39.Entry.BarLimit1, 3);
    EXPECT_EQ(code39.Entry.Confidence, 0);
    EXPECT_EQ(code39.Entry.SpaceClassCount, 2);
    EXPECT_EQ(code39.Entry.BarTypes, 2);
    BuildWidthString(&code39.Entry, &code39.Line);
    EXPECT_STREQ(code39.Widths, "1122112111112211211");
    // Without Code 39 in the request the bars stay one class.
    Runs other(runs, 0x800);
    ASSERT_EQ(other.Classify(), kOk);
    EXPECT_EQ(other.Entry.BarClassCount, 1);
}

TEST(ClassifyWidths, MoreThanFourClasses) {
    Runs bars({2, 2, 6, 2, 10, 2, 14, 2, 18, 2});
    EXPECT_EQ(bars.Classify(), kTooManyClasses);
    // Five space clusters pass as two classes when the bars form one.
    Runs spaces({4, 2, 4, 6, 4, 10, 4, 14, 4, 18, 4});
    ASSERT_EQ(spaces.Classify(), kOk);
    EXPECT_EQ(spaces.Entry.SpaceClassCount, 2);
    EXPECT_EQ(spaces.Entry.SpaceLimit2, 0xFFFF);
    EXPECT_EQ(spaces.Entry.SpaceLimit3, 0xFFFF);
    Runs both({2, 2, 6, 6, 2, 10, 6, 14, 2, 18, 6});
    EXPECT_EQ(both.Classify(), kTooManyClasses);
    // More than four bartypes leave the width string empty.
    both.Entry.BarTypes = 5;
    std::strcpy(both.Widths, "junk");
    BuildWidthString(&both.Entry, &both.Line);
    EXPECT_STREQ(both.Widths, "");
}

TEST(EstimateWidthPeaks, NarrowModesAndPeaksOfTheWiderClasses) {
    Runs r({3, 3, 9, 3, 3, 8, 9, 3, 3, 3, 3, 8, 3});
    EstimateWidthPeaks(&r.Entry, &r.Line, &r.State);
    EXPECT_EQ(r.Entry.BarRefWidth, 3);
    EXPECT_EQ(r.Entry.SpaceRefWidth, 3);
    EXPECT_EQ(r.Entry.BarClassCount, 2);
    EXPECT_EQ(r.Entry.SpaceClassCount, 2);
    EXPECT_EQ(r.Entry.BarLimit1, 9);
    EXPECT_EQ(r.Entry.SpaceLimit1, 8);
    EXPECT_EQ(r.Entry.BarTypes, 2);
    RefineClassLimits(&r.Entry, &r.Line);
    EXPECT_EQ(r.Entry.BarLimit1, 3);
    EXPECT_EQ(r.Entry.SpaceLimit1, 3);
    EXPECT_EQ(r.Entry.BarLimit2, 0xFFFF);
    EXPECT_EQ(r.Entry.SpaceLimit2, 0xFFFF);
}

TEST(WidthString, TwoWidthLineWithJitter) {
    const int bar[4] = {3, 9, 0, 0}, space[4] = {4, 10, 0, 0};
    std::vector<int> runs = FromClasses("1211212112111211221", bar, space);
    runs[2] += 1;
    runs[5] -= 1;
    runs[6] += 1;
    Runs r(runs);
    EXPECT_EQ(r.Read(), "1211212112111211221");
    EXPECT_EQ(r.Entry.LineStartsOnBar, 1);
}

// A turned Code 2/5 Interleaved line at 2 px per narrow element: the wide
// spaces (4 and 5 px) peak at the widest space, one empty width above the
// narrow ones.  They are a class of their own; taken as the tail of the
// narrow spaces, the line read as Code 2/5 IATA.
TEST(WidthString, WideSpacesAtTheTopOfTheHistogramAfterANarrowGap) {
    const std::vector<int> runs = {2, 2, 2, 2, 5, 2, 2, 5, 2, 2, 2, 2, 5, 5, 5, 2, 5, 2, 2, 5, 2, 2, 2, 5,
                                   5, 2, 2, 4, 6, 4, 2, 2, 2, 2, 2, 5, 2, 2, 2, 2, 5, 5, 5, 2, 5, 2, 2};
    Runs r(runs);
    EXPECT_EQ(r.Read(), "11112112111122212112111221122211111211112221211");
    EXPECT_EQ(r.Entry.SpaceClassCount, 2);
    // Without a gap the top peak is still the tail of the narrow spaces.
    Runs tail({2, 2, 2, 3, 2, 3, 2, 4, 2, 2, 2, 4, 2});
    EXPECT_EQ(tail.Read(), "1111111111111");
}

TEST(WidthString, ModuleWidthsOfAFourWidthLine) {
    // Module 3 px; bars one pixel wide of the ideal, spaces one narrow.
    const int bar[4] = {4, 7, 10, 13}, space[4] = {2, 5, 8, 11};
    const std::string digits = "2112142311213122213311214112131112";
    std::vector<int> runs = FromClasses(digits, bar, space);
    Runs r(runs);
    EXPECT_EQ(r.Read(), digits);
    EXPECT_EQ(r.Entry.BarTypes, 4);
}

}  // namespace
}  // namespace talv::linear
