/*
 * Draws one Code 128 symbol at eleven tilts, runs the candidate search on each picture and prints
 * the return code with the angle, end points and quiet limits left in the entry, to be read by eye
 * since nothing is asserted.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "linear/candidate_search.h"
#include "linear/engine_fixture.h"
#include "linear/code128_width_fit.h"

namespace talv::linear {
namespace {
using talv::testing::BarPattern;
using talv::testing::DrawOptions;

std::string Code128(const std::vector<int>& values) {
    std::string s = kCode128Patterns[104];
    int check = 104;
    // Weights are 1-based positions and the start value 104 counts once: 33 to 38 give 104 + 763 =
    // 867, and 867 % 103 = 43 picks the check pattern.
    for (size_t i = 0; i < values.size(); ++i) { s += kCode128Patterns[values[i]]; check += values[i] * int(i + 1); }
    s += kCode128Patterns[check % 103];
    s += kCode128Stop;
    return s;
}

TEST(Scratch, Angles) {
    for (double angle : {0.0, 5.0, -5.0, 20.0, -20.0, 40.0, -40.0, 90.0, 95.0, 85.0, 130.0}) {
        BarPattern p;
        p.Widths = talv::testing::ModuleWidths(Code128({33, 34, 35, 36, 37, 38}), 3.0);
        p.BarLength = 160;
        p.AngleDeg = angle;
        DrawOptions o; o.Width = 500; o.Height = 500;
        testing::Engine e(talv::testing::DrawBars(p, o));
        // Of the tilts listed, 85, 90, 95 and 130 take this branch.
        if (angle > 45 && angle < 135) e.Vertical();
        int r = FindCandidate(&e.Image, e.Entry, &e.State);
        std::printf("angle %g: r=%d deg=%g class=%d start=%d,%d far=%d,%d quiet=%d/%d\n", angle, r, e.Entry->AngleDeg,
                    e.Entry->OrientationClass, e.Entry->StartX, e.Entry->StartY, e.Entry->FarX, e.Entry->FarY,
                    e.Entry->QuietBarLimit, e.Entry->QuietSpaceLimit);
    }
}
}  // namespace
}  // namespace talv::linear
