// A sweep of every linear fixture over the whole circle, both polarities,
// with its own mask and with every linear symbology requested: a read may
// miss, but it must never report a symbology or text that is not in the
// image.  The full sweep is slow and disabled; run it with
//   talv_tests --gtest_also_run_disabled_tests --gtest_filter='*PoseSweep*'
// (TALV_SWEEP_STEP sets the angle step in degrees, 3 unless set;
// TALV_SWEEP_SHARDS and TALV_SWEEP_SHARD (1 to n) split it by fixture).  Every read prints one "SWEEP" line:
// fixture, angle, polarity, mask, outcome and, unless correct, what was
// read.  A fast sample of the sweep is part of the committed suite.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "endtoend/pose_survey.h"
#include "interface/readers.h"
#include "linear/recognition_state.h"

namespace talv::endtoend {
namespace {

struct Tally {
    int Counts[4] = {0, 0, 0, 0};
    void Add(Outcome o) { ++Counts[static_cast<int>(o)]; }
    int Of(Outcome o) const { return Counts[static_cast<int>(o)]; }
};

Tally SweepFixture(const FixtureCase& c, int step, int firstAngle, bool print) {
    Tally tally;
    const BitImage image = LoadImage(c);
    for (int angle = firstAngle; angle < 360; angle += step) {
        for (bool inverted : {false, true}) {
            const BitImage posed = PosedImage(image, angle, inverted);
            for (std::uint32_t mask : {c.Mask, 0u}) {
                const PoseRead read = ReadPosed(c, posed, inverted, mask);
                tally.Add(read.Result);
                if (print) {
                    std::printf("SWEEP %s/%s %d %s 0x%x %s%s%s\n", c.Folder.c_str(), c.File.c_str(), angle,
                                inverted ? "inv" : "pos", static_cast<unsigned>(mask), OutcomeName(read.Result),
                                read.Result == Outcome::Correct ? "" : " ",
                                read.Result == Outcome::Correct ? "" : Describe(read.Raw).c_str());
                }
                EXPECT_NE(read.Result, Outcome::Wrong) << c.Folder << "/" << c.File << " at " << angle << " degrees"
                                                       << (inverted ? " inverted" : "") << " mask " << mask << ": "
                                                       << Describe(read.Raw);
            }
        }
    }
    return tally;
}

int EnvNumber(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

using PoseSweep = testing::LibraryTest;

TEST_F(PoseSweep, DISABLED_EveryFixtureEveryAngleBothPolarities) {
    const int step = EnvNumber("TALV_SWEEP_STEP", 3);
    const int shards = EnvNumber("TALV_SWEEP_SHARDS", 1);
    const int shard = EnvNumber("TALV_SWEEP_SHARD", shards) % shards;
    const std::vector<FixtureCase> cases = AllLinearPoseFixtures();
    Tally total;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (static_cast<int>(i % static_cast<std::size_t>(shards)) != shard) continue;
        const Tally t = SweepFixture(cases[i], step, 0, true);
        for (int o = 0; o < 4; ++o) total.Counts[o] += t.Counts[o];
    }
    std::printf("TOTAL correct %d partial %d not-read %d wrong %d\n", total.Of(Outcome::Correct),
                total.Of(Outcome::Partial), total.Of(Outcome::NotRead), total.Of(Outcome::Wrong));
}

// The committed sample: one fixture of each family, every 37 degrees from
// an odd start so that each fixture meets other angles.
using PoseSweepSample = testing::LibraryTest;

TEST_F(PoseSweepSample, NoWrongReadAtScatteredAngles) {
    const char* sample[] = {"ean13_400638133393_m2", "upca_addon51000_m3", "upce_addon07_m4", "ean8_9638507_m2",
                            "i25_12345678_n2_r3",    "matrix_12342_n3_r25", "code39_check_AB_n2_r25",
                            "codabar_A123456B_n3_r3", "c128ab_m2",         "c93b_m3"};
    int read = 0, sampled = 0;
    for (const FixtureCase& c : AllLinearPoseFixtures()) {
        bool wanted = false;
        for (const char* file : sample) wanted = wanted || c.File == file;
        if (!wanted) continue;
        ++sampled;
        const Tally tally = SweepFixture(c, 37, 5 + 7 * sampled, false);
        read += tally.Of(Outcome::Correct) + tally.Of(Outcome::Partial);
    }
    EXPECT_EQ(sampled, 10);
    EXPECT_GT(read, 0);
}

// One pose of the sweep, with what the linear reader kept of each code: the
// width string of the line that decoded it and its classes.  Set
// TALV_PROBE to "folder/file angle pos|inv mask" (mask in hexadecimal).
int (*g_linear)(image::ImgHnd*, linear::RecognitionState*, image::ImgHnd*) = nullptr;

int ProbingLinear(image::ImgHnd* image, linear::RecognitionState* state, image::ImgHnd* unknownList) {
    const int code = g_linear(image, state, unknownList);
    for (std::uint16_t i = 0; i < state->EntryCount && state->Entries != nullptr; ++i) {
        const linear::CodeEntry& e = state->Entries[i];
        std::printf("entry %u: '%s' '%s' check %d backwards %u bartypes %u bars %u/%u/%u spaces %u/%u/%u "
                    "angle %.1f\n  widths %s\n",
                    i, e.SymbologyName, e.Text != nullptr ? e.Text : "", e.CheckOk, e.ReadBackwards, e.BarTypes,
                    e.BarLimit1, e.BarLimit2, e.BarLimit3, e.SpaceLimit1, e.SpaceLimit2, e.SpaceLimit3, e.AngleDeg,
                    e.Widths != nullptr ? e.Widths : "");
    }
    return code;
}

using PoseProbe = testing::LibraryTest;

TEST_F(PoseProbe, DISABLED_OnePose) {
    const char* probe = std::getenv("TALV_PROBE");
    if (probe == nullptr) GTEST_SKIP() << "TALV_PROBE not set";
    char name[200] = {}, polarity[8] = {};
    int angle = 0;
    unsigned mask = 0;
    ASSERT_EQ(std::sscanf(probe, "%199s %d %7s %x", name, &angle, polarity, &mask), 4) << probe;
    const bool inverted = std::string(polarity) == "inv";
    for (const FixtureCase& c : AllLinearPoseFixtures()) {
        if (c.Folder + "/" + c.File != name) continue;
        g_linear = api::ActiveReaders().Linear;
        api::ActiveReaders().Linear = &ProbingLinear;
        const PoseRead read = ReadPosed(c, PosedImage(LoadImage(c), angle, inverted), inverted, mask);
        api::ActiveReaders().Linear = g_linear;
        std::printf("%s: %s\n", OutcomeName(read.Result), Describe(read.Raw).c_str());
        return;
    }
    FAIL() << "no fixture " << name;
}

}  // namespace
}  // namespace talv::endtoend
