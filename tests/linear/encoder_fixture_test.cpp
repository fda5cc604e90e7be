// Code 128 symbols made by an independent encoder (zint), rotated and
// thresholded by netpbm: the engine finds, measures and traces them, and
// decoding lines laid from the traced side points read their module widths.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "linear/candidate_search.h"
#include "linear/code128_width_fit.h"
#include "linear/code_measure.h"
#include "linear/engine_fixture.h"
#include "linear/step_codes.h"

namespace talv::linear {
namespace {

std::string ExpectedModules() {
    std::ifstream in(talv::testing::FixturePath("linear/c128.txt"));
    std::string modules;
    in >> modules;
    return modules;
}

struct Fixture {
    const char* file;
    bool vertical;
    double angle;
};

TEST(EncoderFixtures, Code128IsFoundTracedAndReadAcross) {
    const std::string modules = ExpectedModules();
    ASSERT_EQ(modules.size(), 67u);
    const std::string reversed(modules.rbegin(), modules.rend());
    for (const Fixture& f : {Fixture{"linear/c128_rot0.pbm", false, 180}, Fixture{"linear/c128_rot-5.pbm", false, 355},
                             Fixture{"linear/c128_rot20.pbm", false, 200},
                             Fixture{"linear/c128_rot95.pbm", true, 275}}) {
        testing::Engine e(talv::testing::LoadPbm(talv::testing::FixturePath(f.file)));
        if (f.vertical) e.Vertical();
        ASSERT_EQ(FindCandidate(&e.Image, e.Entry, &e.State), kOk) << f.file;
        EXPECT_NEAR(e.Entry->AngleDeg, f.angle, 2.0) << f.file;
        const int m = MeasureCode(&e.Image, e.Entry, &e.State, e.Line);
        ASSERT_TRUE(m == kOk || m == kExtendsBeforeStart || m == kWidthFitLine) << f.file << " " << m;
        EXPECT_EQ(e.Entry->ElementCount, 67) << f.file;
        ASSERT_EQ(TraceCodeBox(&e.Image, e.Entry, &e.State), kOk) << f.file;
        ASSERT_EQ(VerifyCodeBox(&e.Image, e.Entry, &e.State), kOk) << f.file;

        // Decoding lines as the decoding driver lays them, alternately from
        // the two sides of the code.
        e.Entry->LineCounter = 0;
        e.Entry->SideAX = e.Entry->SideAX0;
        e.Entry->SideAY = e.Entry->SideAY0;
        e.Entry->SideBX = e.Entry->SideBX0;
        e.Entry->SideBY = e.Entry->SideBY0;
        e.Entry->LineStep = static_cast<std::uint16_t>(e.Entry->Height / (e.State.DecodeLines + 1));
        int read = 0;
        for (int attempt = 0; attempt <= e.State.DecodeLines; ++attempt) {
            ResetScanLine(e.Line, &e.State);
            ++e.Entry->LineCounter;
            for (int twice = 0; twice < 2; ++twice) {
                AdvanceSidePoint(e.Entry, &e.State);
                PlaceLineStart(&e.Image, e.Entry, &e.State, e.Line);
            }
            if (ScanCodeLine(&e.Image, e.Entry, &e.State, e.Line) != kOk) continue;
            if (FitCode128Widths(e.Entry, e.Line) != 0) continue;
            const std::string widths = e.Entry->Widths;
            EXPECT_TRUE(widths == modules || widths == reversed) << f.file << ": " << widths;
            ++read;
        }
        EXPECT_GE(read, e.State.DecodeLines - 4) << f.file;  // 29 to 31 of 31 when written
    }
}

}  // namespace
}  // namespace talv::linear
