#include "linear/code_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "linear/candidate_search.h"
#include "linear/code128_width_fit.h"
#include "linear/engine_fixture.h"
#include "symbologies/symbol_widths.h"
#include "linear/step_codes.h"

namespace talv::linear {
namespace {

using talv::testing::BarPattern;
using talv::testing::DrawOptions;
using testing::Engine;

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

bool Vertical(double angle) {
    const double a = std::fmod(std::fabs(angle), 180.0);
    return a > 45 && a < 135;
}

// Finds the code of the page in the pass its angle needs.
void Find(Engine& e, double angle) {
    if (Vertical(angle)) e.Vertical();
    ASSERT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk) << angle;
}

TEST(MeasureCode, CountsTheElementsOfTheCode) {
    for (double angle : {-5.0, -20.0, 95.0, 85.0}) {
        Engine e(Page(SampleCode(angle)));
        Find(e, angle);
        // Started on the first bar: the direct Code 128 fit reads the line.
        ASSERT_EQ(MeasureCode(&e.Image, e.Entry, &e.State, e.Line), kWidthFitLine) << angle;
        EXPECT_EQ(e.Entry->ElementCount, 55) << angle;
        EXPECT_EQ(e.Entry->BarTypes, 4);
        const std::string modules = SampleModules();
        const std::string widths = e.Entry->Widths;
        EXPECT_TRUE(widths == modules || widths == std::string(modules.rbegin(), modules.rend())) << angle;
    }
    // Without Code 128 in the request the widths are classified instead.
    Engine e(Page(SampleCode(-5)), 0x1);
    Find(e, -5);
    ASSERT_EQ(MeasureCode(&e.Image, e.Entry, &e.State, e.Line), kOk);
    EXPECT_EQ(e.Entry->ElementCount, 55);
    EXPECT_EQ(e.Entry->BarTypes, 4);
    EXPECT_EQ(std::string(e.Entry->Widths), SampleModules());
    // The start moved back onto the quiet zone in front of the first bar.
    EXPECT_FALSE(e.Picture.IsBlack(e.Entry->StartX, e.Entry->StartY));
    EXPECT_TRUE(e.Picture.IsBlack(e.Entry->StartX + 1, e.Entry->StartY));
}

TEST(MeasureCode, CodeExtendingBehindTheStart) {
    // Unskewed and positively skewed codes are entered from the far end of
    // the second search line, inside the code.
    for (double angle : {0.0, 5.0}) {
        Engine e(Page(SampleCode(angle)));
        Find(e, angle);
        EXPECT_EQ(MeasureCode(&e.Image, e.Entry, &e.State, e.Line), kExtendsBeforeStart) << angle;
        EXPECT_EQ(e.Entry->ElementCount, 55) << angle;
        EXPECT_EQ(e.Line->RunCount, 55) << angle;
    }
}

TEST(ExtendStartBackwards, FullRunBufferIsReported) {
    Engine e(Page(SampleCode(0)));
    Find(e, 0);
    ResetScanLine(e.Line, &e.State);
    e.Line->X0 = static_cast<std::int16_t>(e.Entry->StartX);
    e.Line->Y0 = static_cast<std::int16_t>(e.Entry->StartY);
    e.Entry->LineCounter = 1;
    ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
    const int forward = e.Line->RunCount;
    ASSERT_LT(forward, 50);
    // Room for the forward runs and two more: the backward runs do not fit.
    e.State.MaxRuns = static_cast<std::uint16_t>(forward + 2);
    EXPECT_EQ(MeasureCode(&e.Image, e.Entry, &e.State, e.Line), kRunBufferFull);
    EXPECT_LE(e.Line->RunCount, e.Line->Capacity);
}

TEST(ExtendStartBackwards, StopsInsideTheStartBar) {
    // A start bar that runs into the region's edge: nothing new, -9.
    BarPattern p;
    p.Widths = {80, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    p.BarLength = 30;
    p.CenterX = 41;  // the start bar runs from beyond the left edge to x = 60
    DrawOptions o;
    o.Width = 200;
    o.Height = 40;
    Engine e(talv::testing::DrawBars(p, o));
    MakeStepCodes(0.0, kStepCodes, e.Entry->AcrossSteps, nullptr, nullptr);
    ReverseStepCodes(e.Entry);
    e.Entry->StartX = 10;
    e.Entry->StartY = 20;
    e.Entry->QuietBarLimit = 100;
    e.Entry->QuietSpaceLimit = 100;
    e.Line->RunCount = 3;
    e.Line->Runs[0] = 5;
    e.Entry->BarRefWidth = 100;
    EXPECT_EQ(ExtendStartBackwards(&e.Image, e.Entry, &e.State, e.Line), kWidthSpread);
    EXPECT_EQ(e.Line->RunCount, 3);
    EXPECT_EQ(e.Entry->StartX, 10);
}

// Traced corners lie within `tolerance` pixels of the drawn ones, in any order.
// The trace walks across at the measured angle, about a degree off the drawn
// one, so it may run a few pixels past the ends of the bars.
void ExpectCorners(const std::uint16_t* c, const std::array<talv::testing::DrawnPoint, 4>& drawn, double tolerance,
                   double angle) {
    for (const auto& d : drawn) {
        double best = 1e9;
        for (int i = 0; i < 4; ++i) best = std::min(best, std::hypot(c[2 * i] - d.X, c[2 * i + 1] - d.Y));
        EXPECT_LE(best, tolerance) << angle << ": corner " << d.X << "," << d.Y;
    }
}

TEST(TraceCodeBox, CornersAndHeightOfDrawnCodes) {
    for (double angle : {0.0, 5.0, -5.0, 20.0, -20.0, 40.0, -40.0, 90.0, 95.0, 85.0, 130.0}) {
        const BarPattern p = SampleCode(angle);
        Engine e(Page(p));
        Find(e, angle);
        const int m = MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
        ASSERT_TRUE(m == kOk || m == kExtendsBeforeStart || m == kWidthFitLine) << angle;
        ASSERT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kOk) << angle;
        ExpectCorners(e.Entry->CornersBlack, talv::testing::CodeCorners(p, 500, 500), 7.0, angle);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(e.Entry->CornersBlack[i], e.Entry->CornersWhite[i]);
        // Height is measured along one axis of the box's first edge.
        const double along = std::fmod(std::fabs(angle), 90.0);
        const double axisFactor = std::max(std::cos(along * 3.14159265 / 180), std::sin(along * 3.14159265 / 180));
        EXPECT_NEAR(e.Entry->Height, p.BarLength * axisFactor, 7.0) << angle;
        // Side points: the decoding lines start at the two ends of one side.
        EXPECT_EQ(e.Entry->SideAX, e.Entry->SideAX0);
        EXPECT_EQ(e.Entry->SideBY, e.Entry->SideBY0);
        EXPECT_EQ(e.Entry->EdgeX, e.Entry->SideAX);
        const double sideLength = std::hypot(e.Entry->SideAX - e.Entry->SideBX, e.Entry->SideAY - e.Entry->SideBY);
        EXPECT_NEAR(sideLength, 303, 8) << angle;
    }
}

TEST(TraceCodeBox, RejectsBoxesItCannotTrace) {
    // A code cut by the top and bottom of a region inside the image: the
    // trace leaves it.
    {
        Engine e(Page(SampleCode(-5, 600)));
        e.State.RoiTop = 100;
        e.State.RoiBottom = 400;
        e.Entry->ResumeY = 100;
        Find(e, -5);
        MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
        EXPECT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kTraceLeftRoi);
    }
    // An element count whose step limit exceeds the code's runs: the trace
    // never moves and the box has no height.
    {
        Engine e(Page(SampleCode(0)));
        Find(e, 0);
        MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
        e.Entry->ElementCount = 61;  // step limit 30
        e.Entry->StartX = e.Entry->EndX;
        e.Entry->StartY = e.Entry->EndY;
        e.Entry->EndX = static_cast<std::uint16_t>(e.Entry->EndX + 100);
        EXPECT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kDegenerateBox);
    }
}

// A crop whose bars run off the top and bottom of the image: the box closes
// on the image's first and last rows, at any skew.
TEST(TraceCodeBox, ClosesAtTheImageBorder) {
    for (double angle : {-5.0, 8.0, 20.0}) {
        Engine e(Page(SampleCode(angle, 700)));
        Find(e, angle);
        MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
        ASSERT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kOk) << angle;
        const std::uint16_t* c = e.Entry->CornersBlack;
        const int top = std::min({c[1], c[3], c[5], c[7]});
        const int bottom = std::max({c[1], c[3], c[5], c[7]});
        EXPECT_LE(top, 2) << angle;
        EXPECT_GE(bottom, 497) << angle;
    }
}

TEST(OrderCorners, RotatesTheTopCornerFirst) {
    CodeEntry entry{};
    const std::uint16_t tilted[8] = {10, 50, 10, 90, 90, 90, 90, 10};  // P4 above P1
    std::copy(tilted, tilted + 8, entry.CornersBlack);
    entry.OrientationClass = 0;
    OrderCorners(&entry);
    const std::uint16_t expected[8] = {90, 10, 10, 50, 10, 90, 90, 90};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(entry.CornersBlack[i], expected[i]);
        EXPECT_EQ(entry.CornersWhite[i], expected[i]);
    }
    const std::uint16_t corners[8] = {10, 50, 10, 10, 90, 10, 90, 50};  // P2 above P1
    std::copy(corners, corners + 8, entry.CornersBlack);
    entry.OrientationClass = 2;  // not rotated in class 2
    OrderCorners(&entry);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(entry.CornersBlack[i], corners[i]);
    entry.OrientationClass = 1;  // rotated the other way
    OrderCorners(&entry);
    const std::uint16_t other[8] = {10, 10, 90, 10, 90, 50, 10, 50};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(entry.CornersBlack[i], other[i]);
}

TEST(VerifyCodeBox, AcceptsDrawnCodes) {
    for (double angle : {0.0, 5.0, -5.0, 20.0, -20.0, 40.0, -40.0, 90.0, 95.0, 85.0, 130.0}) {
        DrawOptions o;
        o.Width = o.Height = 500;
        o.Noise = 0.002;
        Engine e(talv::testing::DrawBars(SampleCode(angle), o));
        Find(e, angle);
        MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
        ASSERT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kOk) << angle;
        EXPECT_EQ(VerifyCodeBox(&e.Image, e.Entry, &e.State), kOk) << angle;
    }
}

TEST(VerifyCodeBox, RejectsTextLikeClutter) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Engine e(Page(SampleCode(-5)));
        Find(e, -5);
        MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
        ASSERT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kOk);
        ASSERT_EQ(VerifyCodeBox(&e.Image, e.Entry, &e.State), kOk);
        // The box now holds text, but for a few rows around the start.
        talv::testing::BitImage clutter(500, 500);
        talv::testing::DrawTextClutter(clutter, seed, 12);
        for (int y = 0; y < 500; ++y) {
            if (std::abs(y - e.Entry->StartY) <= 4) continue;
            for (int x = 0; x < 500; ++x) {
                if (e.Picture.IsBlack(x, y) != clutter.IsBlack(x, y)) {
                    if (clutter.IsBlack(x, y)) e.Picture.SetBlack(x, y);
                    else e.Picture.Pixels[y * e.Picture.BytesPerLine + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
                }
            }
        }
        EXPECT_EQ(VerifyCodeBox(&e.Image, e.Entry, &e.State), kCandidateRejected) << seed;
    }
}

TEST(VerifyCodeBox, SampleLineRecordsTheElementsAcross) {
    Engine e(Page(SampleCode(0)));
    Find(e, 0);
    MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
    ASSERT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kOk);
    // From the middle of a bar, looking back towards the first bar.
    const BoxSample s = SampleBoxLine(e.Image, *e.Entry, e.State, e.Entry->StartX, e.Entry->StartY);
    ASSERT_TRUE(s.Recorded);
    EXPECT_EQ(s.Count, 18);
    const std::string modules = SampleModules();
    EXPECT_EQ(s.Widths[1], 3 * (modules[modules.size() - 2] - '0'));
}

TEST(EraseCode, ClearsWholeBytes) {
    talv::testing::BitImage picture(64, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 64; ++x) picture.SetBlack(x, y);
    }
    Engine e(std::move(picture));
    const std::uint16_t corners[8] = {13, 2, 30, 2, 30, 5, 13, 5};
    std::copy(corners, corners + 8, e.Entry->CornersBlack);
    EraseCode(&e.Image, e.Entry, &e.State);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool erased = y >= 2 && y <= 5 && x >= 8 && x < 32;
            EXPECT_EQ(e.Picture.IsBlack(x, y), !erased) << x << "," << y;
        }
    }
    // Corners beyond the last column and row are clipped; white bars are
    // painted black.
    const std::uint16_t outside[8] = {60, 8, 900, 8, 900, 900, 60, 900};
    std::copy(outside, outside + 8, e.Entry->CornersWhite);
    e.Entry->WhiteBars = 1;
    e.Picture.Pixels.assign(e.Picture.Pixels.size(), 0xFF);
    EraseCode(&e.Image, e.Entry, &e.State);
    for (int y = 0; y < 10; ++y) {
        EXPECT_EQ(e.Picture.Pixels[y * 8 + 7], y >= 8 ? 0x00 : 0xFF) << y;
        EXPECT_EQ(e.Picture.Pixels[y * 8 + 6], 0xFF) << y;
    }
}

// The whole candidate pipeline over a picture, with erasure after each
// candidate, until the region is exhausted.
int RunPipeline(Engine& e, int limit = 500) {
    int candidates = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            const std::uint16_t whiteBars = e.Entry->WhiteBars;
            e.NewEntry();
            e.Entry->WhiteBars = whiteBars;
            e.Vertical();
        }
        for (int i = 0; i < limit; ++i) {
            const int r = FindCandidate(&e.Image, e.Entry, &e.State);
            if (r != kOk) break;
            ++candidates;
            const int m = MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
            if (m == kRunBufferFull) break;
            if (m == kImplausibleLine || m == kTooManyClasses) continue;
            if (TraceCodeBox(&e.Image, e.Entry, &e.State) != kOk) continue;
            VerifyCodeBox(&e.Image, e.Entry, &e.State);
            EraseCode(&e.Image, e.Entry, &e.State);
        }
    }
    return candidates;
}

TEST(BadInput, DegenerateImagesAndRegions) {
    {
        Engine tiny(talv::testing::BitImage(1, 1));
        tiny.State.RoiLeft = tiny.State.RoiTop = tiny.State.RoiRight = tiny.State.RoiBottom = 0;
        tiny.Picture.SetBlack(0, 0);
        EXPECT_EQ(RunPipeline(tiny), 0);
    }
    {
        DrawOptions o;
        o.Width = o.Height = 300;
        Engine one(talv::testing::DrawBars(SampleCode(0, 100), o));
        one.State.RoiLeft = one.State.RoiRight = 150;
        one.State.RoiTop = one.State.RoiBottom = 150;
        one.NewEntry();
        EXPECT_EQ(RunPipeline(one), 0);
    }
    {
        // A region larger than the image is clipped to it.
        Engine big(Page(SampleCode(-5), 300));
        big.State.RoiRight = big.State.RoiBottom = 5000;
        EXPECT_GE(RunPipeline(big), 1);
    }
    {
        talv::testing::BitImage black(400, 300);
        std::fill(black.Pixels.begin(), black.Pixels.end(), 0x00);
        Engine e(std::move(black));
        RunPipeline(e);
    }
    for (double density : {0.5, 0.1, 0.02}) {
        talv::testing::BitImage noise(400, 300);
        talv::testing::AddNoise(noise, density, 7);
        talv::testing::BitImage copy = noise;
        Engine e(std::move(noise));
        RunPipeline(e);
        Engine w(std::move(copy));
        w.Entry->WhiteBars = 1;
        RunPipeline(w);
    }
}

TEST(BadInput, StripesOfEveryPitch) {
    // Dense regular stripes fill every run buffer the engine has.
    for (int pitch : {1, 2, 3}) {
        talv::testing::BitImage stripes(900, 120);
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 900; ++x) {
                if ((x / pitch) % 2 == 0) stripes.SetBlack(x, y);
            }
        }
        Engine e(std::move(stripes));
        e.State.MaxRuns = 100;
        e.Line->Capacity = 100;
        RunPipeline(e);
    }
}

}  // namespace
}  // namespace talv::linear
