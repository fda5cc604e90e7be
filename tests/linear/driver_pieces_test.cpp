// The pieces of the decoding and recognition drivers on small hand-made
// inputs: voting between line samples, module quantisation, the regrouping
// and naming in DispatchWidths, the region clamp and the cut-out light test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "linear/decoding_driver.h"
#include "linear/engine_fixture.h"
#include "linear/read_barcode.h"
#include "linear/width_classes.h"
#include "runtime/tracked_alloc.h"
#include "linear/line_decoding.h"
#include "support/drawing.h"
#include "support/library_fixture.h"

namespace talv::linear {
namespace {

// A sample list built from run vectors, with one set of class values.
struct Samples {
    LineSampleList List{};
    explicit Samples(std::uint16_t capacity) { CreateLineSampleList(&List, static_cast<std::uint16_t>(capacity - 1)); }
    ~Samples() { FreeLineSampleList(&List); }
    LineSample& Add(const std::vector<std::uint16_t>& runs, std::uint16_t direction) {
        LineSample& s = List.Samples[List.Count++];
        s.Runs = runtime::TrackedAllocArray<std::uint16_t>(64);
        std::copy(runs.begin(), runs.end(), s.Runs);
        s.RunCount = static_cast<std::uint16_t>(runs.size());
        s.ReadDirection = direction;
        return s;
    }
};

void SetClasses(LineSample& s, std::uint16_t barRef, std::uint16_t barLimit, std::uint16_t spaceRef,
                std::uint16_t spaceLimit) {
    s.BarRefWidth = barRef;
    s.BarLimit1 = barLimit;
    s.SpaceRefWidth = spaceRef;
    s.SpaceLimit1 = spaceLimit;
}

std::vector<std::uint16_t> RunsOf(const ScanLine& line) {
    return std::vector<std::uint16_t>(line.Runs, line.Runs + line.RunCount);
}

TEST(MergeLineSamples, GroupsByRunCountAndDirectionAndVotes) {
    Samples samples(8);
    // Three forward samples of five runs, one backward, one far off the
    // common count (ignored) and one of seven runs (its own group).
    SetClasses(samples.Add({3, 3, 9, 3, 3}, 0), 3, 6, 3, 6);
    SetClasses(samples.Add({3, 4, 9, 3, 4}, 0), 3, 6, 3, 6);
    SetClasses(samples.Add({5, 3, 8, 2, 3}, 0), 3, 8, 3, 6);
    SetClasses(samples.Add({9, 3, 3, 3, 3}, 1), 3, 6, 3, 6);
    SetClasses(samples.Add(std::vector<std::uint16_t>(11, 3), 0), 3, 6, 3, 6);
    SetClasses(samples.Add({3, 3, 3, 3, 3, 3, 9}, 1), 3, 6, 3, 6);

    MergedLines merged{};
    ASSERT_EQ(MergeLineSamples(&samples.List, 64, &merged), 0);
    ASSERT_EQ(merged.Count, 3);
    // Largest run count first, then direction.
    EXPECT_EQ(merged.Lines[0].RunCount, 7);
    EXPECT_EQ(merged.Lines[1].RunCount, 5);
    EXPECT_EQ(merged.Lines[1].ReadDirection, 0);
    EXPECT_EQ(merged.Lines[2].RunCount, 5);
    EXPECT_EQ(merged.Lines[2].ReadDirection, 1);

    // Bar class values of the forward group: reference 3 (all 3); limit 1
    // the upper median of 6, 6, 8 = 6.  Position 0: 3, 3 exact (100 votes
    // each) against 5 nearest 6 (1 vote) gives 3; mean 3.67 is wider.
    const ScanLine& forward = merged.Lines[1];
    EXPECT_EQ(RunsOf(forward), (std::vector<std::uint16_t>{3, 3, 6, 3, 3}));
    const MergedLineCodes& codes = merged.Codes[1];
    EXPECT_EQ(codes.ElementCount, 5);
    EXPECT_EQ(codes.VotingAlternatives[0], kAltWider);
    // Position 2: 9, 9, 8 all nearest the limit 6 (1 vote each): 6, and
    // the mean 8.67 lies above.
    EXPECT_EQ(codes.VotingAlternatives[2], kAltWider);
    // Position 3: 3, 3 exact, 2 nearest 3: 3; mean 2.67 is narrower.
    EXPECT_EQ(codes.VotingAlternatives[3], kAltNarrower);
    // Position 1: 3, 4, 3 give 3; the mean 3.33 is more than 0.2 above.
    EXPECT_EQ(codes.VotingAlternatives[1], kAltWider);
    // A single backward sample keeps its widths where they match a slot.
    EXPECT_EQ(RunsOf(merged.Lines[2]), (std::vector<std::uint16_t>{6, 3, 3, 3, 3}));
    EXPECT_EQ(merged.Codes[2].VotingAlternatives[0], kAltWider);
    EXPECT_EQ(merged.Codes[2].VotingAlternatives[1], kAltNone);
    FreeMergedLines(&merged);
    EXPECT_EQ(merged.Lines, nullptr);
}

TEST(MergeLineSamples, NothingToMerge) {
    Samples samples(4);
    MergedLines merged{};
    EXPECT_EQ(MergeLineSamples(&samples.List, 64, &merged), 0);
    EXPECT_EQ(merged.Count, 0);
    FreeMergedLines(&merged);
}

TEST(QuantiseMergedLine, ModulesFromTheNarrowAveragesAndRounding) {
    Samples samples(4);
    // Averages (sum / 2 + 0.75, truncated): bars 4, 8, 13, 17; spaces 4, 6, 9.
    const LineSample& a = samples.Add({4, 4, 8, 6, 12, 8, 16}, 0);
    const LineSample& b = samples.Add({3, 3, 7, 5, 13, 9, 17}, 0);
    const LineSample* group[2] = {&a, &b};
    MergedLineCodes codes{};
    std::vector<char> widths(8);
    std::vector<std::uint8_t> alternatives(8);
    codes.ElementCount = 7;
    codes.Widths2 = widths.data();
    codes.Alternatives2 = alternatives.data();
    QuantiseMergedLine(group, 2, &codes);
    // Bar module: among 1 .. (17 + 2 * 4) / 3 + 1 = 9 the most frequent
    // average: 4 and 8 once each, the smaller wins: 4.  Space module: among
    // 1 .. (9 + 8) / 3 + 1 = 6: 4.
    // Bars 4 -> 1, 8 -> 2, 13 -> 3 (13 - 12 < 16 - 13; wider), 17 -> 4 (wider).
    // Spaces 4 -> 1, 6 -> 2 (a tie rounds up; narrower), 9 -> 2 (wider).
    EXPECT_STREQ(codes.Widths2, "1122324");
    const std::vector<std::uint8_t> expected = {kAltNone, kAltNone, kAltNone, kAltNarrower, kAltWider, kAltWider, kAltWider};
    EXPECT_EQ(std::vector<std::uint8_t>(alternatives.begin(), alternatives.begin() + 7), expected);
}

TEST(QuantiseMergedLine, ModuleOfOneBecomesTwo) {
    Samples samples(2);
    const LineSample& a = samples.Add({1, 1, 2, 2, 3, 3, 8}, 0);
    const LineSample* group[1] = {&a};
    MergedLineCodes codes{};
    char widths[8] = {};
    std::uint8_t alternatives[8] = {};
    codes.ElementCount = 7;
    codes.Widths2 = widths;
    codes.Alternatives2 = alternatives;
    QuantiseMergedLine(group, 1, &codes);
    // Averages 1, 1, 2, 2, 3, 3, 8; modules 2 for both colours.
    EXPECT_STREQ(widths, "1111224");
}

// An entry and line holding hand-made classes for DispatchWidths.
struct Dispatch {
    testing::Engine E{talv::testing::BitImage(40, 40)};
    DecodeStats Stats{};
    void Runs(const std::vector<std::uint16_t>& runs) {
        std::copy(runs.begin(), runs.end(), E.Line->Runs);
        E.Line->RunCount = static_cast<std::uint16_t>(runs.size());
        E.Line->FirstIsBar = 1;
    }
};

TEST(DispatchWidths, UndecodedLinesAreNamedByTheirClassCount) {
    struct Case {
        std::uint16_t BarTypes;
        const char* Name;
    };
    for (const Case c : {Case{0, "Barcode with less than 2 Bartypes"}, Case{1, "Barcode with less than 2 Bartypes"},
                         Case{2, "Unknown 2-Bartype Code"}, Case{3, "Unknown 3-Bartype Code"},
                         Case{4, "Unknown 4-Bartype Code"}}) {
        Dispatch d;
        d.Runs({2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
        d.E.Entry->BarTypes = c.BarTypes;
        d.E.Entry->BarClassCount = d.E.Entry->SpaceClassCount = c.BarTypes;
        std::strcpy(d.E.Entry->Widths, "11111111111");
        d.E.Entry->SymbologyType = 0x800;
        EXPECT_EQ(DispatchWidths(d.E.Entry, &d.E.State, d.E.Line, &d.Stats), kNotDecoded) << c.BarTypes;
        EXPECT_EQ(d.E.Entry->SymbologyType, 0u);
        EXPECT_STREQ(d.E.Entry->SymbologyName, c.Name);
        EXPECT_EQ(d.E.Entry->BarTypes, c.BarTypes) << "classes restored";
    }
}

TEST(DispatchWidths, PatchcodeOnlyWithItsMaskAlone) {
    for (const std::uint32_t mask : {0x100000u, 0x100800u}) {
        Dispatch d;
        d.E.State.SymbologyMask = mask;
        d.Runs({12, 6, 4, 6, 12, 6, 4});
        CodeEntry& e = *d.E.Entry;
        std::strcpy(e.Widths, "2111211");
        e.BarTypes = 2;
        e.BarClassCount = 2;
        e.SpaceClassCount = 1;
        e.BarCount = 4.0f;
        e.SpaceCount = 3.0f;
        e.BarLimit1 = 8;
        d.E.Line->X0 = 1;
        d.E.Line->X1 = 40;
        const int result = DispatchWidths(&e, &d.E.State, d.E.Line, &d.Stats);
        if (mask == 0x100000u) {
            EXPECT_EQ(result, 0);
            EXPECT_STREQ(e.Text, "1010");
            EXPECT_STREQ(e.SymbologyName, "Patchcode");
        } else {
            EXPECT_EQ(result, kNotDecoded);
            EXPECT_EQ(e.SymbologyType, 0u);
        }
    }
}

// Interleaved 2 of 5 "12345678" in narrow (1) and wide (2) elements.
std::string Interleaved() {
    const char* digits[10] = {"11221", "21112", "12112", "22111", "11212", "21211", "12211", "11122", "21121", "12121"};
    std::string s = "1111";
    const std::string data = "12345678";
    for (std::size_t i = 0; i < data.size(); i += 2) {
        const char* b = digits[data[i] - '0'];
        const char* w = digits[data[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            s += b[k];
            s += w[k];
        }
    }
    return s + "211";
}

TEST(DispatchWidths, TwoClassRegroupingFindsTheBoundaryThatDecodes) {
    // Wide bars printed in two widths (9 and 13 pixels): three bar classes;
    // the module decoders fail and the regrouping at the bar boundary
    // between narrow and wide reads the two-width symbol.
    const std::string widths = Interleaved();
    Dispatch d;
    d.E.State.SymbologyMask = 0x2;
    std::vector<std::uint16_t> runs;
    int wideBars = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const bool bar = i % 2 == 0;
        if (widths[i] == '1') runs.push_back(4);
        else runs.push_back(bar ? (wideBars++ % 2 == 0 ? 9 : 13) : 11);
    }
    d.Runs(runs);
    CodeEntry& e = *d.E.Entry;
    e.BarTypes = 3;
    e.BarClassCount = 3;
    e.SpaceClassCount = 2;
    e.BarLimit1 = 6;
    e.BarLimit2 = 11;
    e.SpaceLimit1 = 7;
    BuildWidthString(&e, d.E.Line);
    ASSERT_EQ(DispatchWidths(&e, &d.E.State, d.E.Line, &d.Stats), 0) << e.Widths;
    EXPECT_STREQ(e.Text, "12345678");
    EXPECT_STREQ(e.SymbologyName, "Code 2/5 Interleaved");

    // Grouped at the boundary between the two wide widths the line does not
    // read and stays unknown.
    Dispatch wrong;
    wrong.E.State.SymbologyMask = 0x2;
    wrong.Runs(runs);
    CodeEntry& w = *wrong.E.Entry;
    w.BarTypes = 2;
    w.BarClassCount = 2;
    w.SpaceClassCount = 2;
    w.BarLimit1 = 11;
    w.SpaceLimit1 = 7;
    BuildWidthString(&w, wrong.E.Line);
    EXPECT_EQ(DispatchWidths(&w, &wrong.E.State, wrong.E.Line, &wrong.Stats), kNotDecoded);
    EXPECT_STREQ(w.SymbologyName, "Unknown 2-Bartype Code");
}

// EAN 13 "0123456111127": no bar of three modules, but bars of four (the
// left-hand 3 and 6).  The classification finds three bar classes and calls
// the four-module bars '3'.
std::string EanWithoutThreeModuleBars() {
    const char* left[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};
    const std::string digits = "0123456111127";
    std::string s = "111";  // guard, then the left half in L codes (first digit 0)
    for (int i = 1; i <= 6; ++i) s += left[digits[static_cast<std::size_t>(i)] - '0'];
    s += "11111";
    for (int i = 7; i <= 12; ++i) s += left[digits[static_cast<std::size_t>(i)] - '0'];
    s += "111";
    return s;
}

TEST(DispatchWidths, MissingClassRegroupingSplitsTheGap) {
    // Module widths from the first bar (the left half's codes start with a
    // space, so the string alternates from the guard's first bar).
    const std::string modules = EanWithoutThreeModuleBars();
    ASSERT_EQ(modules.size(), 59u);
    Dispatch d;
    d.E.State.SymbologyMask = 0x1000;
    std::vector<std::uint16_t> runs;
    for (char c : modules) runs.push_back(static_cast<std::uint16_t>(4 * (c - '0')));
    d.Runs(runs);
    CodeEntry& e = *d.E.Entry;
    UpdateRunExtremes(d.E.Line);
    BuildHistograms(d.E.Line);
    ASSERT_EQ(ClassifyWidths(&e, &d.E.State, d.E.Line), 0);
    ASSERT_EQ(e.BarClassCount, 3);
    ASSERT_EQ(e.SpaceClassCount, 3);  // no space of four modules
    BuildWidthString(&e, d.E.Line);
    std::string threeClasses = modules;
    for (std::size_t i = 0; i < threeClasses.size(); i += 2) {
        if (threeClasses[i] == '4') threeClasses[i] = '3';
    }
    EXPECT_EQ(std::string(e.Widths), threeClasses);
    EXPECT_EQ(DecodeMultiWidth(&e, &d.E.State, &d.Stats), kNotDecoded);

    ASSERT_EQ(DispatchWidths(&e, &d.E.State, d.E.Line, &d.Stats), 0);
    EXPECT_STREQ(e.Text, "0123456111127");
    EXPECT_STREQ(e.SymbologyName, "EAN 13");
    EXPECT_EQ(std::string(e.Widths), modules);
}

TEST(ClampRoi, NormalisesTheRegionAndLineCounts) {
    struct Case {
        std::uint16_t In[4];
        std::uint16_t Out[4];
    };
    image::ImgHnd image{};
    image.Width = 100;
    image.Height = 60;
    for (const Case c : {Case{{0, 0, 0, 0}, {1, 1, 98, 58}}, Case{{0, 5, 200, 60}, {1, 5, 98, 58}},
                         Case{{10, 0, 99, 59}, {10, 1, 99, 59}}, Case{{100, 60, 100, 60}, {98, 58, 98, 58}}}) {
        RecognitionState state{};
        InitRecognitionState(&state);
        state.RoiLeft = c.In[0];
        state.RoiTop = c.In[1];
        state.RoiRight = c.In[2];
        state.RoiBottom = c.In[3];
        ClampRoi(&state, &image);
        EXPECT_EQ(state.RoiLeft, c.Out[0]);
        EXPECT_EQ(state.RoiTop, c.Out[1]);
        EXPECT_EQ(state.RoiRight, c.Out[2]);
        EXPECT_EQ(state.RoiBottom, c.Out[3]);
    }
    RecognitionState state{};
    InitRecognitionState(&state);
    state.MinLines = 1;
    state.MaxLines = 2;
    ClampRoi(&state, &image);
    EXPECT_EQ(state.MinLines, 3);
    EXPECT_EQ(state.MaxLines, 3);
    state.MinLines = 9;
    state.MaxLines = 5;
    ClampRoi(&state, &image);
    EXPECT_EQ(state.MinLines, 5);
}

TEST(ReadBarCode, InvertedRegionIsRefused) {
    testing::Engine e(talv::testing::BitImage(50, 50));
    e.State.RoiLeft = 30;
    e.State.RoiRight = 20;
    EXPECT_EQ(ReadBarCode(&e.Image, &e.State, nullptr), kRoiInverted);
    e.State.RoiLeft = 1;
    e.State.RoiTop = 40;
    e.State.RoiBottom = 10;
    EXPECT_EQ(ReadBarCode(&e.Image, &e.State, nullptr), kRoiInverted);
}

// A page tiled with a fuzzer's texture of bars offers candidates without
// end, each costing its box's area to trace and verify: the call stops once
// its walking passes the budget, overshooting by at most the candidate in
// hand.  Unbounded, this page walks some 25 million pixels.
TEST(ReadBarCode, StopsWalkingATextureOfBarsNearItsBudget) {
    const talv::testing::BitImage tile = talv::testing::LoadPbm(talv::testing::FixturePath("cost/linear_17b47281.pbm"));
    ASSERT_GT(tile.Width, 0);
    talv::testing::BitImage page(1165, 1654);
    for (int y = 0; y < page.Height; ++y) {
        for (int x = 0; x < page.Width; ++x) {
            if (tile.IsBlack(x % tile.Width, y % tile.Height)) page.SetBlack(x, y);
        }
    }
    testing::Engine e(page, 0x7FFFF);
    // As a recognition call with its defaults asks: both passes, either colour.
    e.State.RoiLeft = e.State.RoiTop = e.State.RoiRight = e.State.RoiBottom = 0;
    e.State.Orientation = 0;
    e.State.BarColour = 0;
    e.State.ShowAll = 0;
    e.State.MaxEntries = 16;
    ReadBarCode(&e.Image, &e.State, nullptr);
    const std::uint64_t area = std::uint64_t{1163} * 1652;
    EXPECT_EQ(e.State.WorkBudget, 12000000 + area / 2);
    EXPECT_GT(e.State.Work, e.State.WorkBudget);
    EXPECT_LT(e.State.Work, e.State.WorkBudget + area / 4);
    DiscardEntries(&e.State);
}

TEST(CutOutRegion, CopiesWithAWhiteFrameAndTellsLightSurroundings) {
    talv::testing::BitImage picture(64, 48);
    for (int y = 20; y < 28; ++y) {
        for (int x = 24; x < 40; x += 2) picture.SetBlack(x, y);
    }
    image::ImgHnd view = talv::testing::ViewOf(picture);
    bool light = false;
    image::ImgHnd* cut = CutOutRegion(&view, 24, 20, 39, 27, 6, &light);
    ASSERT_NE(cut, nullptr);
    EXPECT_TRUE(light);
    EXPECT_EQ(cut->Width, 16 + 12);
    EXPECT_EQ(cut->Height, 8 + 12);
    EXPECT_EQ(cut->BytesPerLine, 4);  // 28 pixels: 4 bytes, even
    auto black = [&](int x, int y) { return (cut->Pixels[y * cut->BytesPerLine + x / 8] & (0x80 >> (x % 8))) == 0; };
    EXPECT_TRUE(black(6, 6));
    EXPECT_FALSE(black(7, 6));
    EXPECT_FALSE(black(5, 6));  // frame
    image::FreeImage(cut);

    // The same bars on a black field: dark surroundings.
    for (auto& byte : picture.Pixels) byte = 0x00;
    for (int y = 20; y < 28; ++y) {
        for (int x = 24; x < 40; ++x) {
            if (x % 2 == 1) picture.Pixels[y * picture.BytesPerLine + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    cut = CutOutRegion(&view, 39, 27, 24, 20, 6, &light);  // corners in any order
    ASSERT_NE(cut, nullptr);
    EXPECT_FALSE(light);
    image::FreeImage(cut);

    // Near the border the margin shrinks so that the frame stays inside.
    cut = CutOutRegion(&view, 2, 3, 20, 10, 10, &light);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Width, 19 + 4);
    EXPECT_EQ(cut->Height, 8 + 4);
    image::FreeImage(cut);
}

}  // namespace
}  // namespace talv::linear
