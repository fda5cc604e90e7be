// The linear recognition driver through the exported recognition call and
// directly: Patchcode marks in both passes, codes of no known symbology,
// candidates reported without decoding, the entry limit, the colour check
// for white bars, erasure of found codes and the pass selection.
#include <gtest/gtest.h>

#include <string>

#include "endtoend/recognise.h"
#include "linear/engine_fixture.h"
#include "linear/read_barcode.h"
#include "runtime/tracked_alloc.h"
#include "symbologies/code128_patterns.h"

namespace talv {
namespace {

using namespace testing::endtoend;
using testing::BarPattern;
using testing::BitImage;

constexpr std::uint32_t kPatchcode = 0x100000;

// A Patchcode mark: four bars of 6 (narrow) or 18 (wide) pixels, spaces of
// 12, bars 220 pixels long.
BarPattern PatchMark(const std::string& bits, double angle) {
    BarPattern p;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (i > 0) p.Widths.push_back(12.0);
        p.Widths.push_back(bits[i] == '1' ? 18.0 : 6.0);
    }
    p.BarLength = 220.0;
    p.AngleDeg = angle;
    return p;
}

BitImage Drawn(const BarPattern& p, int width = 400, int height = 400, bool inverted = false) {
    testing::DrawOptions options;
    options.Width = width;
    options.Height = height;
    options.Inverted = inverted;
    return testing::DrawBars(p, options);
}

// Releases the entries a direct driver run committed into an engine's state.
void FreeEntries(linear::RecognitionState& state) {
    for (std::uint16_t i = 0; i < state.EntryCount; ++i) {
        linear::CodeEntry& entry = state.Entries[i];
        for (void* block : {static_cast<void*>(entry.Text), static_cast<void*>(entry.Widths),
                            static_cast<void*>(entry.AcrossSteps), static_cast<void*>(entry.AcrossStepsBack),
                            static_cast<void*>(entry.AlongStepsA), static_cast<void*>(entry.AlongStepsB)}) {
            if (block != nullptr) runtime::TrackedFree(block);
        }
    }
    if (state.Entries != nullptr) runtime::TrackedFree(state.Entries);
    state.Entries = nullptr;
    state.EntryCount = 0;
}

using DriverEndToEnd = testing::LibraryTest;

TEST_F(DriverEndToEnd, PatchcodeMarksOfEveryPatternInBothPasses) {
    for (const std::string bits : {"1100", "1010", "1001", "0110", "0101", "0011"}) {
        const Read upright = Recognise(Drawn(PatchMark(bits, 0.0)), {kPatchcode, 0, 2});
        ASSERT_EQ(upright.Results.size(), 1u) << bits << ": " << Describe(upright);
        EXPECT_EQ(upright.Results[0].SymbologyType, kPatchcode);
        EXPECT_STREQ(upright.Results[0].SymbologyName, "Patchcode");
        EXPECT_EQ(std::string(upright.Results[0].Text), bits);

        // Bars running across the page: found by the vertical pass only,
        // which reads them from the top.  A mark whose first bar is at the
        // bottom (90 degrees) is reported as read downwards (270 degrees),
        // its bars in that order.
        for (const double angle : {90.0, 270.0}) {
            const BitImage turned = Drawn(PatchMark(bits, angle));
            const Read vertical = Recognise(turned, {kPatchcode, 0, 2});
            ASSERT_EQ(vertical.Results.size(), 1u) << bits << " at " << angle << ": " << Describe(vertical);
            EXPECT_EQ(vertical.Results[0].SymbologyType, kPatchcode);
            EXPECT_EQ(vertical.Results[0].Angle, 270) << bits << " at " << angle;
            const std::string downwards = angle == 270.0 ? bits : std::string(bits.rbegin(), bits.rend());
            EXPECT_EQ(std::string(vertical.Results[0].Text), downwards) << bits << " at " << angle;
            EXPECT_TRUE(Recognise(turned, {kPatchcode, 2, 2}).Results.empty()) << bits;
        }
    }
}

TEST_F(DriverEndToEnd, PatchcodeIsNotSearchedBesideOtherSymbologies) {
    const Read read = Recognise(Drawn(PatchMark("1010", 0.0)), {kPatchcode | 0x800, 0, 2});
    EXPECT_EQ(Decoded(read), 0) << Describe(read);
}

// Three width classes in a pattern no symbology uses.
BarPattern UnknownCode() {
    BarPattern p;
    p.Widths = testing::ModuleWidths("1312131213121312131213121312131213121", 4.0);
    p.BarLength = 80.0;
    return p;
}

TEST_F(DriverEndToEnd, UnknownCodesAreReportedOnlyWithShowAll) {
    const BitImage image = Drawn(UnknownCode(), 500, 200);
    const Read shown = Recognise(image, {0x7FFFF, 0, 2, 1});
    ASSERT_EQ(shown.Results.size(), 1u) << Describe(shown);
    EXPECT_EQ(shown.Results[0].SymbologyType, 0u);
    EXPECT_STREQ(shown.Results[0].SymbologyName, "Unknown barcode");
    EXPECT_STREQ(shown.Results[0].Text, "?");
    const Read hidden = Recognise(image, {0x7FFFF, 0, 2, 0});
    EXPECT_TRUE(hidden.Results.empty()) << Describe(hidden);
}

std::string Code128Modules(const std::string& text) {
    std::string modules(symbologies::kCode128Patterns[104]);
    long sum = 104;
    for (std::size_t i = 0; i < text.size(); ++i) {
        modules += symbologies::kCode128Patterns[static_cast<std::size_t>(text[i] - 32)];
        sum += static_cast<long>(i + 1) * (text[i] - 32);
    }
    modules += symbologies::kCode128Patterns[static_cast<std::size_t>(sum % 103)];
    modules += symbologies::kCode128Stop;
    return modules;
}

BarPattern Code128(const std::string& text, double cx, double cy, double angle = 0.0, double length = 60.0) {
    BarPattern p;
    p.Widths = testing::ModuleWidths(Code128Modules(text), 3.0);
    p.BarLength = length;
    p.CenterX = cx;
    p.CenterY = cy;
    p.AngleDeg = angle;
    return p;
}

// Three symbols one above the other.
BitImage ThreeCodes() {
    BitImage image(500, 400);
    testing::DrawBarsOnto(image, Code128("ONE", 250.25, 70.25));
    testing::DrawBarsOnto(image, Code128("TWO", 250.25, 200.25));
    testing::DrawBarsOnto(image, Code128("THREE", 250.25, 330.25));
    return image;
}

TEST_F(DriverEndToEnd, EveryCodeOnceThenTheEntryLimitEndsTheCall) {
    const Read all = Recognise(ThreeCodes(), {0x800, 0, 2});
    EXPECT_EQ(all.Results.size(), 3u) << Describe(all);
    for (const char* text : {"ONE", "TWO", "THREE"}) EXPECT_EQ(CountOf(all, "Code 128", text), 1) << Describe(all);

    for (std::uint16_t limit : {1, 2}) {
        BitImage image = ThreeCodes();
        linear::testing::Engine e(image, 0x800);
        ClampRoi(&e.State, &e.Image);
        e.State.MaxEntries = limit;
        e.State.Orientation = 0;
        EXPECT_EQ(linear::ReadBarCode(&e.Image, &e.State, nullptr), 0);
        EXPECT_EQ(e.State.EntryCount, limit);
        EXPECT_STREQ(e.State.Entries[0].Text, "ONE");
        if (limit == 2) {
            EXPECT_STREQ(e.State.Entries[1].Text, "TWO");
        }
        FreeEntries(e.State);
    }
}

TEST_F(DriverEndToEnd, FoundCodesAreErasedAndReportedOnce) {
    // Tall bars: the raster search meets the code on many rows and in both
    // passes, and finds it only once.
    BitImage image(400, 500);
    testing::DrawBarsOnto(image, Code128("ERASE", 200.25, 250.25, 0.0, 400.0));
    const Read read = Recognise(image, {0x800, 0, 2});
    EXPECT_EQ(read.Results.size(), 1u) << Describe(read);
    EXPECT_EQ(CountOf(read, "Code 128", "ERASE"), 1);

    linear::testing::Engine e(image, 0x800);
    e.State.Orientation = 0;
    EXPECT_EQ(linear::ReadBarCode(&e.Image, &e.State, nullptr), 0);
    EXPECT_EQ(e.State.EntryCount, 1);
    FreeEntries(e.State);
    long black = 0;
    for (int y = 0; y < e.Picture.Height; ++y) {
        for (int x = 0; x < e.Picture.Width; ++x) black += e.Picture.IsBlack(x, y) ? 1 : 0;
    }
    EXPECT_EQ(black, 0) << "the working image keeps ink of the found code";
}

TEST_F(DriverEndToEnd, OrientationSelectsThePasses) {
    const BitImage upright = Drawn(Code128("UPRIGHT", -1, -1), 500, 300);
    const BitImage across = Drawn(Code128("ACROSS", -1, -1, 90.0), 300, 500);
    struct Case {
        std::int32_t Orientation;
        bool Upright, Across;
    };
    for (const Case c : {Case{0, true, true}, Case{1, false, true}, Case{2, true, false}}) {
        const Read u = Recognise(upright, {0x800, c.Orientation, 2});
        EXPECT_EQ(CountOf(u, "Code 128", "UPRIGHT"), c.Upright ? 1 : 0) << c.Orientation << ": " << Describe(u);
        const Read a = Recognise(across, {0x800, c.Orientation, 2});
        EXPECT_EQ(CountOf(a, "Code 128", "ACROSS"), c.Across ? 1 : 0) << c.Orientation << ": " << Describe(a);
        EXPECT_LE(u.Results.size() + a.Results.size(), 2u);
    }
}

TEST_F(DriverEndToEnd, WhiteBarsAreReadAfterTheColourCheck) {
    // White bars on a black label on a white page.
    BitImage page(600, 300);
    for (int y = 80; y < 220; ++y) {
        for (int x = 60; x < 540; ++x) page.SetBlack(x, y);
    }
    BarPattern p = Code128("NEGATIVE", 300.25, 150.25);
    testing::DrawBarsOnto(page, p, true);
    const Read unknownColour = Recognise(page, {0x800, 0, 0});
    ASSERT_EQ(CountOf(unknownColour, "Code 128", "NEGATIVE"), 1) << Describe(unknownColour);
    EXPECT_EQ(unknownColour.Results.size(), 1u) << Describe(unknownColour);
    for (const auto& r : unknownColour.Results) EXPECT_EQ(r.WhiteBars, 1);
    // Told the bars are black, the reader does not look again.
    const Read blackBars = Recognise(page, {0x800, 0, 2, 1});
    EXPECT_EQ(Decoded(blackBars), 0) << Describe(blackBars);
    const Read whiteBars = Recognise(page, {0x800, 0, 1});
    EXPECT_EQ(CountOf(whiteBars, "Code 128", "NEGATIVE"), 1) << Describe(whiteBars);
}

// 42 unknown codes: the first 40 leave a cut-out in the caller's list, the
// rest are committed without the colour check.
TEST_F(DriverEndToEnd, UnknownCutOutsStopAtTheListSize) {
    BitImage image(1000, 880);
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < 6; ++column) {
            BarPattern p = UnknownCode();
            p.Widths = testing::ModuleWidths("1312131213121312131213121312131213121", 2.0);
            p.BarLength = 50.0;
            p.CenterX = 90.25 + 165.0 * column;
            p.CenterY = 65.25 + 120.0 * row;
            testing::DrawBarsOnto(image, p);
        }
    }
    const Read shown = Recognise(image, {0x7FFFF, 0, 0, 1, 60});
    EXPECT_EQ(shown.Results.size(), 42u) << Describe(shown);
    for (const auto& r : shown.Results) EXPECT_STREQ(r.SymbologyName, "Unknown barcode");

    linear::testing::Engine e(image, 0x7FFFF);
    e.State.BarColour = 0;
    e.State.Orientation = 0;
    auto* list = runtime::TrackedAllocArray<image::ImgHnd>(linear::kUnknownListSize);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(linear::ReadBarCode(&e.Image, &e.State, list), 0);
    EXPECT_EQ(e.State.EntryCount, 42);
    for (int i = 0; i < linear::kUnknownListSize; ++i) {
        ASSERT_NE(list[i].Pixels, nullptr) << i;
        // Each cut-out holds its code and a white frame of 10 pixels.
        EXPECT_GT(list[i].Width, 70 + 20) << i;
        EXPECT_GT(list[i].Height, 50 + 20) << i;
        runtime::TrackedFree(list[i].Pixels);
    }
    runtime::TrackedFree(list);
    FreeEntries(e.State);
}

// Runs the driver on a state whose Analyse is 0, which the recognition call
// never passes on (it always asks for analysis).
TEST_F(DriverEndToEnd, WithoutAnalysisCandidatesAreNotAnalyzed) {
    const BitImage image = Drawn(Code128("SKIP", -1, -1), 500, 300);
    for (std::uint16_t showAll : {1, 0}) {
        linear::testing::Engine e(image, 0x800);
        e.State.Analyse = 0;
        e.State.ShowAll = showAll;
        const int result = linear::ReadBarCode(&e.Image, &e.State, nullptr);
        if (showAll == 1) {
            EXPECT_EQ(result, 0);
            ASSERT_EQ(e.State.EntryCount, 1);
            EXPECT_STREQ(e.State.Entries[0].SymbologyName, "not analyzed");
            EXPECT_STREQ(e.State.Entries[0].Text, "?");
            EXPECT_EQ(e.State.Entries[0].SymbologyType, 0u);
        } else {
            EXPECT_EQ(e.State.EntryCount, 0);
        }
        FreeEntries(e.State);
    }
}

}  // namespace
}  // namespace talv
