#include "linear/candidate_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "linear/code128_width_fit.h"
#include "linear/engine_fixture.h"
#include "symbologies/symbol_widths.h"
#include "runtime/settings.h"
#include "support/library_fixture.h"

namespace talv::linear {
namespace {

using talv::testing::BarPattern;
using talv::testing::DrawOptions;
using testing::Engine;

constexpr std::uint32_t kPatchcodeMask = 0x100000;

std::string SampleModules() {
    return talv::symbologies::testing::Code128Symbol(104, {33, 34, 35, 36, 37, 38});
}

BarPattern SampleCode(double angle, double barLength = 160) {
    BarPattern p;
    p.Widths = talv::testing::ModuleWidths(SampleModules(), 3.0);
    p.BarLength = barLength;
    p.AngleDeg = angle;
    return p;
}

talv::testing::BitImage Page(const BarPattern& p, int size = 500) {
    DrawOptions o;
    o.Width = o.Height = size;
    return talv::testing::DrawBars(p, o);
}

class CandidateSearch : public ::testing::Test {
protected:
    void TearDown() override { runtime::ResetSettingsForTesting(); }
};

struct SkewCase {
    double drawn;       // reading direction of the drawn code
    bool vertical;      // pass that finds it
    double angle;       // AngleDeg after the start is placed
    int orientation;
};

TEST_F(CandidateSearch, FindsSkewedCodesInBothPasses) {
    const SkewCase cases[] = {
        {0, false, 180, 0},   {5, false, 185, 0},   {-5, false, 355, 1},   {20, false, 200, 0},
        {-20, false, 340, 1}, {40, false, 220, 0},  {-40, false, 320, 1},  {90, true, 270, 2},
        {95, true, 275, 2},   {85, true, 85, 3},    {70, true, 70, 3},     {110, true, 290, 2},
        {50, true, 50, 3},    {130, true, 310, 2},
    };
    for (const SkewCase& c : cases) {
        Engine e(Page(SampleCode(c.drawn)));
        if (c.vertical) e.Vertical();
        ASSERT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk) << c.drawn;
        EXPECT_NEAR(e.Entry->AngleDeg, c.angle, 2.0) << c.drawn;
        EXPECT_EQ(e.Entry->OrientationClass, c.orientation) << c.drawn;
        // The start lies on the code and the first bar's end is reached
        // from it along the reading direction.
        EXPECT_NE(e.Entry->FarX, 0) << c.drawn;
        const double a = e.Entry->AngleRad;
        const double along = (e.Entry->FarX - e.Entry->StartX) * std::cos(a) - (e.Entry->FarY - e.Entry->StartY) * std::sin(a);
        EXPECT_GT(along, 0.0) << c.drawn;
        EXPECT_LT(along, 14.0) << c.drawn;
        EXPECT_GT(e.Entry->QuietBarLimit, 0) << c.drawn;
        EXPECT_GT(e.Entry->QuietSpaceLimit, 0) << c.drawn;
    }
}

TEST_F(CandidateSearch, HorizontalPassDoesNotFindAVerticalCode) {
    Engine e(Page(SampleCode(90)));
    EXPECT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kRoiExhausted);
}

TEST_F(CandidateSearch, SkewLimit) {
    // -max_skew=10 is kept as 11.
    runtime::GlobalSettings().StoredSkewLimit = 11.0;
    {
        Engine e(Page(SampleCode(20)));
        EXPECT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kRoiExhausted);
    }
    {
        Engine e(Page(SampleCode(-5)));
        EXPECT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk);
    }
    {
        Engine e(Page(SampleCode(100)));
        e.Vertical();
        EXPECT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk);
    }
    // max_skew 0 admits only unskewed codes.
    runtime::GlobalSettings().StoredSkewLimit = 1.0;
    {
        Engine e(Page(SampleCode(5)));
        EXPECT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kRoiExhausted);
        Engine f(Page(SampleCode(0)));
        EXPECT_EQ(FindCandidate(&f.Image, f.Entry, &f.State), kOk);
    }
}

TEST_F(CandidateSearch, EstimateSkewAnglesAndClasses) {
    Engine e(talv::testing::BitImage(10, 10));
    const double tan5 = std::tan(5.0 * 3.14159265358979 / 180.0);
    ASSERT_EQ(EstimateSkew(e.Entry, &e.State, -tan5 * 20, 4), kOk);
    EXPECT_EQ(e.Entry->AngleDeg, 355.0);
    EXPECT_EQ(e.Entry->OrientationClass, 1);
    ASSERT_EQ(EstimateSkew(e.Entry, &e.State, tan5 * 20, 4), kOk);
    EXPECT_EQ(e.Entry->AngleDeg, 5.0);
    EXPECT_EQ(e.Entry->OrientationClass, 0);
    EXPECT_EQ(EstimateSkew(e.Entry, &e.State, 30.0, 4), kSkewTooLarge);  // 56 degrees
    runtime::GlobalSettings().StoredSkewLimit = 100.0;                    // beyond 46: 45
    EXPECT_EQ(EstimateSkew(e.Entry, &e.State, 19.9, 4), kOk);
    EXPECT_EQ(EstimateSkew(e.Entry, &e.State, 20.2, 4), kSkewTooLarge);
    e.Vertical();
    ASSERT_EQ(EstimateSkew(e.Entry, &e.State, 0.0, 5), kOk);
    EXPECT_EQ(e.Entry->AngleDeg, 90.0);
    EXPECT_EQ(e.Entry->OrientationClass, 2);
    ASSERT_EQ(EstimateSkew(e.Entry, &e.State, tan5 * 30, 5), kOk);
    EXPECT_EQ(e.Entry->AngleDeg, 85.0);
    EXPECT_EQ(e.Entry->OrientationClass, 3);
}

TEST_F(CandidateSearch, NeedsFourAgreeingLines) {
    // Four lines ten pixels apart need bars of at least 31 pixels.
    Engine low(Page(SampleCode(0, 26), 400));
    EXPECT_EQ(FindCandidate(&low.Image, low.Entry, &low.State), kRoiExhausted);
    Engine high(Page(SampleCode(0, 40), 400));
    EXPECT_EQ(FindCandidate(&high.Image, high.Entry, &high.State), kOk);
    // Three lines suffice when MinLines is 3.
    Engine three(Page(SampleCode(0, 26), 400));
    three.State.MinLines = 3;
    EXPECT_EQ(FindCandidate(&three.Image, three.Entry, &three.State), kOk);
}

// The hint boxes a search of the whole picture leaves, both passes.
int HintsOf(talv::testing::BitImage picture, int minLines = 4) {
    int hints = 0;
    for (const bool vertical : {false, true}) {
        Engine e(picture);
        e.State.MinLines = static_cast<std::uint16_t>(minLines);
        if (vertical) e.Vertical();
        for (int guard = 0; guard < 1000 && FindCandidate(&e.Image, e.Entry, &e.State) == kOk; ++guard) {
        }
        hints += e.State.HintCount;
    }
    return hints;
}

TEST_F(CandidateSearch, HintsOnlyWhereBarsRunOnBetweenTheLines) {
    // Bars too short for four agreeing lines leave a hint, under specks,
    // ink spread and a turn too; the modules of a matrix symbol, on which
    // three lines may agree by chance, leave none.
    struct Case {
        const char* Name;
        double Angle;
        double Length;
        double Noise;
        double Spread;
    };
    const Case bars[] = {
        {"short bars", 0, 26, 0, 0},
        {"short bars, 2 % noise", 0, 26, 0.02, 0},
        {"short bars, ink spread", 0, 26, 0, 0.8},
        {"short bars turned 4 degrees, 1 % noise", 4, 28, 0.01, 0},
    };
    for (const Case& c : bars) {
        DrawOptions o;
        o.Width = o.Height = 400;
        o.Noise = c.Noise;
        o.InkSpread = c.Spread;
        o.Seed = 5;
        EXPECT_GT(HintsOf(talv::testing::DrawBars(SampleCode(c.Angle, c.Length), o)), 0) << c.Name;
    }
    for (const char* matrix : {"datamatrix/long_text.pbm"}) {
        const auto symbol = talv::testing::LoadPbm(talv::testing::FixturePath(matrix));
        talv::testing::BitImage page(symbol.Width + 200, symbol.Height + 200);
        for (int y = 0; y < symbol.Height; ++y) {
            for (int x = 0; x < symbol.Width; ++x) {
                if (symbol.IsBlack(x, y)) page.SetBlack(x + 100, y + 100);
            }
        }
        EXPECT_EQ(HintsOf(page), 0) << matrix;
    }
}

TEST_F(CandidateSearch, ShortBarsLeaveAHintWhereverTheRasterMeetsThem) {
    // Bars of 21 to 25 pixels hold three lines ten pixels apart only from
    // their first few rows; the raster, five rows (or columns) apart, may
    // meet them a few rows lower, whichever rows they start on.  Bars of 19
    // pixels hold no three such lines.  Both passes.
    const auto drawn = [](double angle, double length, int phase) {
        BarPattern p = SampleCode(angle, length);
        p.CenterX = 200.25 + (angle == 0 ? 0 : phase);
        p.CenterY = 200.25 + (angle == 0 ? phase : 0);
        DrawOptions o;
        o.Width = o.Height = 400;
        return talv::testing::DrawBars(p, o);
    };
    for (const double angle : {0.0, 90.0}) {
        for (int phase = 0; phase < 5; ++phase) {
            for (const double length : {21.0, 22.0, 23.0, 24.0, 25.0}) {
                EXPECT_GT(HintsOf(drawn(angle, length, phase)), 0)
                    << angle << " degrees, " << length << " pixels, raster phase " << phase;
            }
            EXPECT_EQ(HintsOf(drawn(angle, 19.0, phase)), 0) << angle << " degrees, 19 pixels, raster phase " << phase;
        }
    }
}

TEST_F(CandidateSearch, ResumesBehindTheFirstLine) {
    BarPattern p = SampleCode(0, 60);
    p.CenterY = 100;
    DrawOptions o;
    o.Width = 500;
    o.Height = 400;
    auto picture = talv::testing::DrawBars(p, o);
    p.CenterY = 300;
    talv::testing::DrawBarsOnto(picture, p);
    Engine e(std::move(picture));
    ASSERT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk);
    EXPECT_NEAR(e.Entry->StartY, 100, 30);
    const int resumeY = e.Entry->ResumeY;
    EXPECT_EQ(resumeY, e.Entry->SearchY);
    // The next search starts on the row of the first line: the code, not
    // yet erased, is met again lower down.
    ASSERT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk);
    EXPECT_GE(e.Entry->StartY, resumeY);
    EXPECT_EQ(e.Entry->ResumeY, e.Entry->SearchY);
}

TEST_F(CandidateSearch, RegionLimits) {
    Engine empty(talv::testing::BitImage(300, 300));
    EXPECT_EQ(FindCandidate(&empty.Image, empty.Entry, &empty.State), kRoiExhausted);
    empty.Entry->ResumeY = 299;
    EXPECT_EQ(FindCandidate(&empty.Image, empty.Entry, &empty.State), kOutsideRoi);
    // A code outside the region is not found.
    Engine e(Page(SampleCode(0, 60)));
    e.State.RoiTop = 300;
    e.Entry->ResumeY = 300;
    EXPECT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kRoiExhausted);
    // White bars on black are found with WhiteBars set.
    DrawOptions o;
    o.Width = o.Height = 500;
    o.Inverted = true;
    Engine inverted(talv::testing::DrawBars(SampleCode(-5), o));
    inverted.Entry->WhiteBars = 1;
    ASSERT_EQ(FindCandidate(&inverted.Image, inverted.Entry, &inverted.State), kOk);
    EXPECT_NEAR(inverted.Entry->AngleDeg, 355, 2);
    EXPECT_EQ(inverted.Entry->OrientationClass, 1);
}

TEST_F(CandidateSearch, ScanSearchLineOutcomes) {
    // A first line over ten runs of a code fills its buffer.
    Engine e(Page(SampleCode(0, 60), 400));
    std::uint16_t runs[100];
    ScanLine line{};
    line.Runs = runs;
    line.Capacity = 10;
    line.Role = 1;
    line.MaxLength = 0xFFFF;
    line.X0 = 200 - 151;  // first bar of the code
    line.Y0 = 200;
    ASSERT_TRUE(e.Picture.IsBlack(line.X0, line.Y0));
    ASSERT_EQ(ScanSearchLine(&e.Image, &line, e.Entry, &e.State), kOk);
    EXPECT_EQ(line.RunCount, 10);
    EXPECT_EQ(line.Runs[0], 6);
    EXPECT_EQ(line.FirstIsBar, 1);
    // A line that runs out of its length with few runs.
    line.Capacity = 100;
    line.Role = 3;
    line.MaxLength = 20;
    EXPECT_EQ(ScanSearchLine(&e.Image, &line, e.Entry, &e.State), kTooFewRuns);
    // The end of the region on a further line.
    line.MaxLength = 0xFFFF;
    line.X0 = 360;
    EXPECT_EQ(ScanSearchLine(&e.Image, &line, e.Entry, &e.State), kEndOfRoi);
    EXPECT_EQ(line.X1, 398);
    // A start outside the region.
    line.X0 = 0;
    EXPECT_EQ(ScanSearchLine(&e.Image, &line, e.Entry, &e.State), kRoiInverted);
}

}  // namespace
}  // namespace talv::linear

namespace talv::linear {
namespace {

TEST_F(CandidateSearch, PatchcodeSheetsNeedFewerRuns) {
    // Four bars, the shape of a patch sheet mark: too few runs for a first
    // line of ten, enough for the five of a Patchcode-only search.
    BarPattern p;
    p.Widths = {24, 16, 8, 16, 24, 16, 8};
    p.BarLength = 200;
    p.AngleDeg = -3;
    DrawOptions o;
    o.Width = 400;
    o.Height = 400;
    {
        Engine e(talv::testing::DrawBars(p, o));
        EXPECT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kRoiExhausted);
    }
    Engine e(talv::testing::DrawBars(p, o), kPatchcodeMask);
    ASSERT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk);
    EXPECT_NEAR(e.Entry->AngleDeg, 357, 2);
}

}  // namespace
}  // namespace talv::linear
