// The wrong-result sweep: every linear fixture through harsh variants
// (turns to 45 degrees, 2-4 % noise, erosion and dilation by up to 2 px,
// blur, crops through the symbol, blots, perspective with noise), read with
// every linear symbology requested.  A variant may be missed; a reported result must be one the
// fixture prints.  Pages with no code report nothing.
//
// The committed slice takes every 17th fixture-variant pair (some 1000
// reads, a few seconds); the full sweep is disabled:
//   talv_tests --gtest_also_run_disabled_tests --gtest_filter='WrongResultSweep.*'
// (TALV_SWEEP_PRINT=1 prints one line per read that is not correct;
// TALV_SWEEP_ONLY="folder/file | variant" reads only the variants whose
// description holds that text; TALV_SWEEP_NOISE_DRAWS=30 draws the noise
// of each perspective 30 times instead of 8).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "endtoend/harsh_variants.h"
#include "endtoend/pose_survey.h"

namespace talv::endtoend {
namespace {

struct Tally {
    int Correct = 0, Partial = 0, NotRead = 0, Wrong = 0;
};

// Mask 0 asks for every linear symbology; 0x7FFFF sets every linear bit
// (Code 32 and Code 39 together read as Code 39).
constexpr std::uint32_t kMasks[] = {0u, 0x7FFFFu};

// Reads every stride-th fixture-variant pair from offset on, with one mask
// in turn or with both.
Tally Sweep(std::size_t stride, std::size_t offset, bool bothMasks) {
    const bool print = std::getenv("TALV_SWEEP_PRINT") != nullptr;
    const char* only = std::getenv("TALV_SWEEP_ONLY");
    Tally tally;
    std::size_t index = 0;
    unsigned seed = 1;
    for (const FixtureCase& c : AllLinearPoseFixtures()) {
        const BitImage image = LoadImage(c);
        for (const Variant& v : HarshVariants(image, ++seed)) {
            const std::size_t at = index++;
            if (at % stride != offset) continue;
            if (only != nullptr && (c.Folder + "/" + c.File + " | " + v.Name).find(only) == std::string::npos) continue;
            const BitImage posed = v.Make();
            for (int m = 0; m < 2; ++m) {
                if (!bothMasks && m != static_cast<int>(at / stride % 2)) continue;
                const std::uint32_t mask = kMasks[m];
                PoseRead read;
                read.Raw = Recognise(posed, mask, 0, 2);
                read.Result = Judge(read.Raw, UnderDefaultMask(c.Results));
                switch (read.Result) {
                    case Outcome::Correct: ++tally.Correct; break;
                    case Outcome::Partial: ++tally.Partial; break;
                    case Outcome::NotRead: ++tally.NotRead; break;
                    case Outcome::Wrong: ++tally.Wrong; break;
                }
                EXPECT_NE(read.Result, Outcome::Wrong) << c.Folder << "/" << c.File << ", " << v.Name << ", mask "
                                                       << mask << ": " << Describe(read.Raw);
                if (print && read.Result != Outcome::Correct) {
                    std::printf("SWEEP %s/%s | %s | 0x%x | %s %s\n", c.Folder.c_str(), c.File.c_str(),
                                v.Name.c_str(), static_cast<unsigned>(mask), OutcomeName(read.Result),
                                Describe(read.Raw).c_str());
                }
            }
        }
    }
    std::printf("correct %d partial %d not read %d wrong %d\n", tally.Correct, tally.Partial, tally.NotRead,
                tally.Wrong);
    return tally;
}

using WrongResultSweep = testing::LibraryTest;

TEST_F(WrongResultSweep, SliceOfHarshVariantsGivesNoWrongResult) {
    const Tally t = Sweep(17, 5, false);
    // The slice must still read: a reader that reports nothing passes the
    // rule trivially.
    EXPECT_GT(t.Correct + t.Partial, (t.Correct + t.Partial + t.NotRead) / 4);
}

// TALV_SWEEP_SHARDS and TALV_SWEEP_SHARD (0 to n - 1) split it.
TEST_F(WrongResultSweep, DISABLED_EveryFixtureEveryHarshVariant) {
    const char* shards = std::getenv("TALV_SWEEP_SHARDS");
    const char* shard = std::getenv("TALV_SWEEP_SHARD");
    const std::size_t n = shards != nullptr && std::atoi(shards) > 0 ? static_cast<std::size_t>(std::atoi(shards)) : 1;
    const std::size_t k = shard != nullptr ? static_cast<std::size_t>(std::atoi(shard)) % n : 0;
    const Tally t = Sweep(n, k, true);
    EXPECT_EQ(t.Wrong, 0);
}

TEST_F(WrongResultSweep, CodeFreePagesReportNothing) {
    for (int kind = 0; kind < kPageKinds; ++kind) {
        const BitImage page = CodeFreePage(kind, 11u + static_cast<unsigned>(kind));
        const std::uint32_t mask = kMasks[kind % 2];
        const Read read = Recognise(page, mask, 0, 0);
        int decoded = 0;
        for (const BarcodeResult& r : read.Results) decoded += r.SymbologyType != 0 ? 1 : 0;
        EXPECT_EQ(decoded, 0) << "page kind " << kind << ", mask " << mask << ": " << Describe(read);
    }
}

}  // namespace
}  // namespace talv::endtoend
