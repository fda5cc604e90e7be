#include "linear/step_codes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "linear/engine_fixture.h"

namespace talv::linear {
namespace {

using talv::testing::BarPattern;
using talv::testing::BitImage;
using talv::testing::DrawOptions;
using testing::Engine;

constexpr double kPi = 3.14159265358979323846;

TEST(MakeStepCodes, StraightAndDiagonalLines) {
    struct Case {
        double angle;
        std::uint8_t code;
        int secondary;
    };
    for (const Case& c : {Case{0.0, 0, 0}, Case{kPi / 4, 7, 200}, Case{kPi / 2, 6, 0}, Case{kPi, 4, 0},
                          Case{3 * kPi / 2, 2, 0}, Case{-kPi / 2, 2, 0}}) {
        std::uint8_t buffer[kStepBufferSize];
        int octant = -1, count = -1;
        MakeStepCodes(c.angle, kStepCodes, buffer, &octant, &count);
        EXPECT_EQ(count, c.secondary) << c.angle;
        for (int i = 0; i < kStepCodes; ++i) ASSERT_EQ(buffer[i], c.code) << c.angle << " at " << i;
        EXPECT_EQ(buffer[kStepCodes], kStepEnd);
    }
}

TEST(MakeStepCodes, ShallowLineMixesStepsEvenly) {
    // tan(0.1) * 200 = 20.07: twenty diagonal steps among 180 straight ones,
    // the first at the end of the first tenth.
    std::uint8_t buffer[kStepBufferSize];
    int octant = -1, count = -1;
    MakeStepCodes(0.1, kStepCodes, buffer, &octant, &count);
    EXPECT_EQ(octant, 0);
    EXPECT_EQ(count, 20);
    int x = 0, y = 0;
    for (int i = 0; i < kStepCodes; ++i) {
        ASSERT_TRUE(buffer[i] == 0 || buffer[i] == 7);
        x += buffer[i] == 0 || buffer[i] == 7 ? 1 : 0;
        y -= buffer[i] == 7 ? 1 : 0;
        // A digital line never strays half a pixel from the real one.
        EXPECT_LE(std::fabs(-y - x * std::tan(0.1)), 1.0);
    }
    // Angles past a full turn and negative angles land in the same octant.
    int octant2 = -1;
    MakeStepCodes(0.1 + 4 * kPi, kStepCodes, buffer, &octant2, &count);
    EXPECT_EQ(octant2, 0);
    MakeStepCodes(-0.1, kStepCodes, buffer, &octant2, &count);
    EXPECT_EQ(octant2, 7);
    EXPECT_EQ(buffer[0] == 1 || buffer[0] == 0, true);
}

TEST(ReverseStepCodes, TurnsEveryCodeHalfway) {
    CodeEntry entry{};
    std::uint8_t across[kStepBufferSize], back[kStepBufferSize];
    entry.AcrossSteps = across;
    entry.AcrossStepsBack = back;
    for (int i = 0; i < kStepCodes; ++i) across[i] = static_cast<std::uint8_t>(i % 8);
    across[5] = 200;  // not a step code: the reverse buffer keeps what it held
    back[5] = 42;
    ReverseStepCodes(&entry);
    for (int i = 0; i < kStepCodes; ++i) {
        if (i == 5) EXPECT_EQ(back[i], 42);
        else EXPECT_EQ(back[i], (i % 8 + 4) % 8);
    }
}

// A horizontal code on a white page read by a decoding line along +x.
struct LineCase {
    std::vector<double> widths;
    int width = 200;
};

Engine& ReadyLine(Engine& e, int x0, int y0) {
    MakeStepCodes(0.0, kStepCodes, e.Entry->AcrossSteps, nullptr, nullptr);
    ReverseStepCodes(e.Entry);
    e.Entry->LineCounter = 1;
    ResetScanLine(e.Line, &e.State);
    e.Line->X0 = static_cast<std::int16_t>(x0);
    e.Line->Y0 = static_cast<std::int16_t>(y0);
    return e;
}

BitImage Picture(const std::vector<double>& widths, double left, int width = 240, int height = 40) {
    BarPattern p;
    p.Widths = widths;
    p.BarLength = 30;
    const double length = std::accumulate(widths.begin(), widths.end(), 0.0);
    p.CenterX = left + length / 2;
    DrawOptions o;
    o.Width = width;
    o.Height = height;
    return talv::testing::DrawBars(p, o);
}

TEST(ScanCodeLine, ReadsTheRunsOfACodeBetweenQuietZones) {
    const std::vector<double> widths{4, 2, 2, 4, 2, 2, 4, 4, 2, 2, 2, 4, 2, 2, 4};
    Engine e(Picture(widths, 40));
    ReadyLine(e, 10, 20);
    ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
    EXPECT_EQ(e.Runs(), std::vector<int>(widths.begin(), widths.end()));
    EXPECT_EQ(e.Line->X0, 40);  // the quiet zone is passed, not stored
    EXPECT_EQ(e.Line->X1, 40 + 42);
    EXPECT_EQ(e.Entry->EndX, 82);
    EXPECT_EQ(e.Line->Length, 42);
    EXPECT_EQ(e.Entry->LineStartsOnBar, 0);
    EXPECT_EQ(e.Entry->MaxBar, 4);
    EXPECT_EQ(e.Entry->MaxSpace, 4);
    EXPECT_FLOAT_EQ(e.Entry->BarCount, 8.0f);
    EXPECT_FLOAT_EQ(e.Entry->SpaceCount, 7.0f);
    EXPECT_FLOAT_EQ(e.Entry->BarSum, 22.0f);
    EXPECT_EQ(e.Entry->BarRefWidth, 10);  // 22 / 8 * 3.5 + 0.5, truncated
}

TEST(ScanCodeLine, BorderEndsTheLineInTheColourItReached) {
    // Ends on a bar at the region's edge: the space in front of it is dropped.
    {
        Engine e(Picture({4, 2, 2, 4, 2, 2, 4, 4, 80}, 150));
        ReadyLine(e, 140, 20);
        ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
        EXPECT_EQ(e.Runs(), (std::vector<int>{4, 2, 2, 4, 2, 2, 4}));
        EXPECT_EQ(e.Line->X1, 150 + 20);
        EXPECT_FLOAT_EQ(e.Entry->SpaceSum, 8.0f);
        EXPECT_FLOAT_EQ(e.Entry->SpaceCount, 3.0f);
        EXPECT_EQ(e.Line->MaxSpaceWidth, 4);  // the dropped 4 was not the first 4
    }
    // Ends on a space: every run is kept and the last one is a bar.
    {
        Engine e(Picture({4, 2, 2, 4, 2, 2, 4, 4, 2}, 200));
        ReadyLine(e, 190, 20);
        ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
        EXPECT_EQ(e.Runs(), (std::vector<int>{4, 2, 2, 4, 2, 2, 4, 4, 2}));
    }
    // A bar that the border cuts while it is no wider than the code's bars
    // is a cropped last bar: kept, and counted at least as a narrow bar.
    {
        Engine e(Picture({4, 2, 2, 4, 2, 2, 4, 4, 2, 2, 4}, 200));
        e.State.RoiRight = 228;  // one pixel of the last bar inside
        ReadyLine(e, 190, 20);
        ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
        EXPECT_EQ(e.Runs(), (std::vector<int>{4, 2, 2, 4, 2, 2, 4, 4, 2, 2, 2}));
        EXPECT_EQ(e.Line->X1, 228);
    }
    // A dropped space that was the widest gives the previous maximum back.
    {
        Engine e(Picture({4, 2, 2, 2, 4, 3, 4, 6, 80}, 150));
        ReadyLine(e, 140, 20);
        ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
        EXPECT_EQ(e.Line->RunCount, 7);
        EXPECT_EQ(e.Line->MaxSpaceWidth, 3);
        EXPECT_EQ(e.Entry->MaxSpace, 3);
    }
}

TEST(ScanCodeLine, RejectsImplausibleLines) {
    // One bar only: no space was ever stored.
    {
        Engine e(Picture({6}, 50));
        ReadyLine(e, 40, 20);
        EXPECT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kImplausibleLine);
    }
    // Start outside the region of interest.
    {
        Engine e(Picture({4, 2, 2, 4}, 50));
        ReadyLine(e, 0, 20);
        EXPECT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kImplausibleLine);
    }
    // Bars sixteen times wider than the narrowest.
    {
        Engine e(Picture({2, 2, 34, 2, 2, 2, 2}, 50));
        ReadyLine(e, 40, 20);
        EXPECT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kImplausibleLine);
    }
    // Far more ink than paper.
    {
        Engine e(Picture({12, 2, 12, 2, 12, 2, 12}, 50));
        ReadyLine(e, 40, 20);
        EXPECT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kImplausibleLine);
    }
}

TEST(ScanCodeLine, WideRunEndsTheLineOnlyAfterTheMinimumRunCount) {
    // Ten runs, a wide dark border, then more code: the border does not end
    // the line, which goes on until more than MinRuns runs are stored.
    std::vector<double> widths{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 40, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    Engine e(Picture(widths, 20, 300));
    ReadyLine(e, 10, 20);
    e.Entry->QuietSpaceLimit = 20;
    ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
    EXPECT_EQ(e.Line->RunCount, 21);
    EXPECT_EQ(e.Line->Runs[10], 40);

    // A wide bar after more than MinRuns runs ends the line there.
    std::vector<double> late{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 40, 3, 3};
    Engine f(Picture(late, 20, 300));
    ReadyLine(f, 10, 20);
    ASSERT_EQ(ScanCodeLine(&f.Image, f.Entry, &f.State, f.Line), kOk);
    EXPECT_EQ(f.Line->RunCount, 13);  // the space before the wide bar is dropped
    EXPECT_EQ(f.Line->X1, 20 + 13 * 3);
}

TEST(ScanCodeLine, FullRunBufferIsReported) {
    std::vector<double> widths(40, 3.0);
    Engine e(Picture(widths, 20, 300));
    ReadyLine(e, 10, 20);
    e.Line->Capacity = 16;
    EXPECT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kRunBufferFull);
    EXPECT_EQ(e.Line->RunCount, 16);
}

TEST(ScanCodeLine, EvenLinesWalkBackwards) {
    const std::vector<double> widths{4, 2, 2, 4, 2, 2, 4};
    Engine e(Picture(widths, 40));
    ReadyLine(e, 80, 20);
    e.Entry->LineCounter = 2;
    ASSERT_EQ(ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line), kOk);
    EXPECT_EQ(e.Runs(), (std::vector<int>{4, 2, 2, 4, 2, 2, 4}));
    EXPECT_EQ(e.Line->X0, 59);
    EXPECT_EQ(e.Line->X1, 39);
}

TEST(SidePoints, AdvanceAlongTheBarsAndStepOffBars) {
    Engine e(Picture({4, 2, 4}, 50, 120, 60));
    MakeStepCodes(-kPi / 2, kStepCodes, e.Entry->AlongStepsB, nullptr, nullptr);  // downwards
    e.Entry->SideAX = 52;
    e.Entry->SideAY = 20;
    e.Entry->SideBX = 70;
    e.Entry->SideBY = 20;
    e.Entry->LineStep = 5;
    e.Entry->LineCounter = 1;
    AdvanceSidePoint(e.Entry, &e.State);
    EXPECT_EQ(e.Entry->SideAY, 25);
    EXPECT_EQ(e.Entry->SideBY, 20);
    e.Entry->LineStep = 100;  // clamped to the region
    AdvanceSidePoint(e.Entry, &e.State);
    EXPECT_EQ(e.Entry->SideAY, 58);

    // Side A lies on a bar and left of side B: it moves 3 pixels left.
    e.Entry->SideAY = 25;
    e.Entry->Direction = 0;
    PlaceLineStart(&e.Image, e.Entry, &e.State, e.Line);
    EXPECT_EQ(e.Line->X0, 49);
    EXPECT_EQ(e.Entry->SideAX, 49);
    // On a space pixel the side point is used as it is.
    e.Entry->LineCounter = 2;
    e.Entry->SideBY = 25;
    PlaceLineStart(&e.Image, e.Entry, &e.State, e.Line);
    EXPECT_EQ(e.Line->X0, 70);
    EXPECT_EQ(e.Entry->SideBX, 70);
}

}  // namespace
}  // namespace talv::linear
