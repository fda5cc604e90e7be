// How many decoding lines one candidate costs: never more than its height,
// whatever DecodeLines asks for.
#include <gtest/gtest.h>

#include <string>

#include "linear/candidate_search.h"
#include "linear/decoding_driver.h"
#include "linear/engine_fixture.h"
#include "linear/read_barcode.h"
#include "support/drawing.h"
#include "symbologies/line_fixture.h"

namespace talv::linear {
namespace {

// The first candidate of the picture that passes measurement and
// verification, decoded with the given DecodeLines.
struct Decoded {
    int Result = 0;
    unsigned Lines = 0;
    unsigned Height = 0;
    std::string Text;
};

Decoded DecodeFirst(const talv::testing::BitImage& picture, std::uint32_t mask, std::uint16_t decodeLines) {
    testing::Engine e(picture, mask);
    e.State.DecodeLines = decodeLines;
    int analysed = kCandidateRejected;
    while (analysed != 0 && FindCandidate(&e.Image, e.Entry, &e.State) == kOk) {
        analysed = AnalyseCandidate(&e.Image, e.Entry, &e.State, e.Line);
    }
    EXPECT_EQ(analysed, 0);
    Decoded d;
    d.Result = DecodeCode(&e.Image, e.Entry, &e.State, e.Line);
    d.Lines = e.Entry->LineCounter;
    d.Height = e.Entry->Height;
    d.Text = e.Entry->Text;
    return d;
}

TEST(DecodeLines, NeverMoreThanTheCandidateHasRows) {
    talv::testing::BarPattern p;
    p.Widths = talv::testing::ModuleWidths(symbologies::testing::ZintCaseNamed("code128_Hello").Widths, 3.0);
    p.BarLength = 40;
    talv::testing::DrawOptions o;
    o.Width = 360;
    o.Height = 80;
    const talv::testing::BitImage picture = talv::testing::DrawBars(p, o);
    // Read as Code 128, and asked for as Code 93, which it is not: every
    // line is tried.
    for (std::uint32_t mask : {0x800u, 0x400u}) {
        for (std::uint16_t lines : {std::uint16_t{30}, std::uint16_t{65535}}) {
            const Decoded d = DecodeFirst(picture, mask, lines);
            EXPECT_LE(d.Lines, d.Height + 1) << "mask " << mask << ", " << lines << " lines";
            if (mask == 0x800) {
                EXPECT_EQ(d.Result, kDecoded) << lines;
                EXPECT_EQ(d.Text, "Hello") << lines;
            } else {
                EXPECT_EQ(d.Result, kUndecoded) << lines;
            }
        }
    }
}

}  // namespace
}  // namespace talv::linear
