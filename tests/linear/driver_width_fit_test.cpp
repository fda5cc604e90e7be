// The direct Code 128 width fit on the decoding lines of blurred prints: the
// histogram classification gives no decodable line, the fit reads them all.
#include <gtest/gtest.h>

#include "endtoend/recognise.h"
#include "linear/candidate_search.h"
#include "linear/code_measure.h"
#include "linear/decoding_driver.h"
#include "linear/engine_fixture.h"
#include "linear/read_barcode.h"

namespace talv::linear {
namespace {

struct LineCounts {
    int Read = 0;     // lines that reached a width string
    int Fitted = 0;   // of them, through the width fit
    int Decoded = 0;  // lines whose width string decoded
};

// Lays the decoding lines of the measured candidate as DecodeCode does and
// dispatches each; withFit false hides the Code 128 bits from the line reader
// so that only the histogram classification makes the width string.
LineCounts CountLines(testing::Engine& e, bool withFit) {
    LineCounts counts;
    LineSampleList samples{};
    CreateLineSampleList(&samples, e.State.DecodeLines);
    DecodeStats stats{};
    CodeEntry* entry = e.Entry;
    entry->LineCounter = 0;
    entry->SideAX = entry->SideAX0;
    entry->SideAY = entry->SideAY0;
    entry->SideBX = entry->SideBX0;
    entry->SideBY = entry->SideBY0;
    entry->LineStep = static_cast<std::uint16_t>(entry->Height / (e.State.DecodeLines + 1u));
    const std::uint16_t pass = entry->Direction;
    for (unsigned attempt = 0; attempt <= e.State.DecodeLines; ++attempt) {
        entry->Direction = pass;
        e.State.SymbologyMask = withFit ? 0x800 : 0x400;
        const int read = ReadDecodingLine(&e.Image, entry, &e.State, e.Line, &samples);
        e.State.SymbologyMask = 0x800;
        if (read < 0) continue;
        ++counts.Read;
        counts.Fitted += read == kWidthFitLine ? 1 : 0;
        entry->Direction = static_cast<std::uint16_t>(1 - entry->LineCounter % 2);
        counts.Decoded += DispatchWidths(entry, &e.State, e.Line, &stats) == 0 ? 1 : 0;
    }
    entry->Direction = pass;
    FreeLineSampleList(&samples);
    return counts;
}

TEST(DriverWidthFit, ReadsBlurredPrintsTheClassificationCannot) {
    for (const auto& c : talv::testing::endtoend::FitOnlyCases()) {
        const talv::testing::BitImage image = talv::testing::endtoend::Blurred(
            talv::testing::LoadPbm(talv::testing::FixturePath(std::string("code128/") + c.File + ".pbm")), c.Sigma,
            c.Threshold);
        testing::Engine e(image, 0x800);
        // The first candidate that passes measurement and verification.
        int analysed = kCandidateRejected;
        while (analysed != 0 && FindCandidate(&e.Image, e.Entry, &e.State) == kOk) {
            analysed = AnalyseCandidate(&e.Image, e.Entry, &e.State, e.Line);
        }
        ASSERT_EQ(analysed, 0) << c.File;
        const LineCounts plain = CountLines(e, false);
        EXPECT_GT(plain.Read, 20) << c.File;
        EXPECT_EQ(plain.Fitted, 0) << c.File;
        EXPECT_EQ(plain.Decoded, 0) << c.File;
        const LineCounts fitted = CountLines(e, true);
        EXPECT_GE(fitted.Fitted, 25) << c.File;
        EXPECT_EQ(fitted.Decoded, fitted.Fitted) << c.File;
        EXPECT_EQ(DecodeCode(&e.Image, e.Entry, &e.State, e.Line), kDecoded) << c.File;
        EXPECT_STREQ(e.Entry->Text, c.Text) << c.File;
    }
}

}  // namespace
}  // namespace talv::linear
