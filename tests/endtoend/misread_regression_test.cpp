// Poses of the whole-circle sweep that once gave a wrong read (a symbology
// or text not in the image): fixture, clockwise turn in degrees, polarity,
// mask and what they give now.  Each stands for a fault that was mended: a
// failed mandatory check reported, wide spaces merged with the narrow ones,
// a corrected retail digit chosen among two, a widening retry that skipped
// the short element, a start pattern compared without its fourth element.
//
// Below, fixtures under perspective (the module changing from one end to the
// other) with pixel noise that once gave a wrong read, as the harsh-variant
// sweep draws them: fixture, scale at the first and the last column, noise
// share and seed, and what they give now with every linear symbology
// requested (mask 0 and every linear bit).  Each group stands for a fault
// that was mended: a dense pass's box ending inside a Codabar symbol was
// taken for the page border, so a piece of the symbol passed its quiet
// zone; Code 128 reads of loosely fitted widths, on voted lines or on
// fragments, and votes of two lines, stood on the mod-103 check alone; and
// a vote of one line counted as a second line beside that line's own read;
// and the IATA rule of one space width judged on runs the classes snapped;
// a two-digit add-on's digits taken without its module grid; quiet zones
// through a neighbour's narrow bars or an erased symbol; and a BCD Matrix
// vote.
#include <gtest/gtest.h>

#include "endtoend/harsh_variants.h"
#include "endtoend/pose_survey.h"
#include "support/drawing.h"

namespace talv::endtoend {
namespace {

struct MendedPose {
    const char* Fixture;  // folder/file
    int Degrees;
    bool Inverted;
    std::uint32_t Mask;
    Outcome Now;
};

const MendedPose kMended[] = {
        {"code128/c93a_m2", 189, false, 0x400, Outcome::Correct},  // was Code 93 "C40E93PV"
        {"code128/c93b_m2", 101, false, 0x400, Outcome::Correct},  // was Code 93 "TES0-93 $/+%S%"
        {"code128/c93b_m2", 167, false, 0x400, Outcome::Correct},  // was Code 93 "TE0T-93 $/+%%S"
        {"code128/c93b_m2", 84, false, 0x400, Outcome::Correct},  // was Code 93 "TE0T-93 $/+%S%"
        {"code128/c93b_m2", 8, false, 0x400, Outcome::Correct},  // was Code 93 "TES0-93 $/+%%S"
        {"code128/c93b_m2", 99, false, 0x400, Outcome::Correct},  // was Code 93 "%EST-93 $/+%S%"
        {"code128/c93c_m2", 174, false, 0x400, Outcome::Correct},  // was Code 93 "A10.21G"
        // was Codabar 2 / ABC-Codabar "3456"
        {"code25/codabar_A123456B_n2_r25", 104, false, 0x200, Outcome::Correct},
        {"code25/code39_r-3", 264, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "5992"
        {"code25/i25_00420815_n2_r3", 15, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "0401"
        {"code25/i25_12345678_n2_r25", 9, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "1357"
        {"code25/i25_12345678_n2_r3", 14, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "1357"
        {"code25/i25_r-3", 79, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "0401"
        {"code25/i25_r4", 104, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "0401"
        {"linear/codabar_s2", 98, false, 0x200, Outcome::Correct},  // was Codabar 2 / ABC-Codabar "3456"
        {"linear/code128b_s2", 8, false, 0x800, Outcome::Correct},  // was Code 128 "Hello World 2056"
        {"linear/code93_s2", 10, false, 0x400, Outcome::Correct},  // was Code 93 "CO0893PV"
        {"linear/ean13_s2", 72, false, 0x1000, Outcome::Correct},  // was EAN 13 "4006381777971"
        {"linear/ean8_s2", 267, false, 0x2000, Outcome::Correct},  // was EAN 8 "12345673"
        {"linear/ean8_s2", 352, false, 0x2000, Outcome::Correct},  // was EAN 8 "12345630"
        {"linear/i25_s2", 11, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "1357"
        {"retail/ean13_400638133393_m2", 72, false, 0x1000, Outcome::Correct},  // was EAN 13 "4006381777971"
        {"retail/ean13_addon05_m2", 108, false, 0x0, Outcome::Correct},  // was Code 2/5 IATA "6"
        {"retail/ean13_addon05_m2", 19, false, 0x21000, Outcome::Correct},  // was EAN 13 "4006381777971"
        // was Additional 2 Digit Code "05"; EAN 13 "4006381777971"
        {"retail/ean13_addon05_m2", 343, false, 0x21000, Outcome::Correct},
        {"retail/ean13_addon05_m2", 61, false, 0x21000, Outcome::Partial},  // was EAN 13 "4006381333283"
        // was EAN 13 "4006381777971"; Additional 2 Digit Code "05"
        {"retail/ean13_addon05_m2", 74, false, 0x21000, Outcome::Correct},
        // was Code 2/5 IATA "6"; EAN 13 "4006381333931"
        {"retail/ean13_addon05_m2", 97, false, 0x0, Outcome::Correct},
        // was Code 2/5 IATA "6"; EAN 13 "4006381333931"
        {"retail/ean13_addon05_m3", 198, false, 0x0, Outcome::Correct},
        {"retail/ean13_addon05_m3", 211, false, 0x0, Outcome::Partial},  // was Code 2/5 IATA "6"
        // was Code 2/5 IATA "6"; EAN 13 "4006381333931"
        {"retail/ean13_addon05_m4", 327, false, 0x0, Outcome::Partial},
        // was Code 2/5 IATA "6"; the add-on alone, its main symbol unread, is not reported
        {"retail/ean13_addon05_m4", 341, false, 0x0, Outcome::Correct},
        {"retail/ean13_addon47_m2", 19, false, 0x21000, Outcome::Partial},  // was EAN 13 "4006381777971"
        {"retail/ean13_addon47_m2", 61, false, 0x21000, Outcome::Partial},  // was EAN 13 "4006381333283"
        // was EAN 13 "4006381777971"; Additional 2 Digit Code "47"
        {"retail/ean13_addon47_m2", 74, false, 0x21000, Outcome::Correct},
        {"retail/ean13_addon90000_m4", 88, false, 0x0, Outcome::Partial},  // was Code 2/5 Datalogic "0"
        {"retail/ean13_addon99_m2", 19, false, 0x21000, Outcome::Partial},  // was EAN 13 "4006381777971"
        // The add-on reads on 2 of 31 lines only: too few to report it.
        // was Additional 2 Digit Code "99"; EAN 13 "4006381777971"
        {"retail/ean13_addon99_m2", 341, false, 0x21000, Outcome::Correct},
        {"retail/ean13_addon99_m2", 61, false, 0x21000, Outcome::Partial},  // was EAN 13 "4006381333283"
        // was EAN 13 "4006381777971"; Additional 2 Digit Code "99"
        {"retail/ean13_addon99_m2", 74, false, 0x21000, Outcome::Correct},
        {"retail/ean8_1234567_m2", 267, false, 0x2000, Outcome::Correct},  // was EAN 8 "12345673"
        {"retail/ean8_1234567_m2", 352, false, 0x2000, Outcome::Correct},  // was EAN 8 "12345630"
        {"retail/ean8_9638507_m4", 267, false, 0x2000, Outcome::Correct},  // was EAN 8 "96385076"
        {"retail/ean8_r3", 189, false, 0x2000, Outcome::Correct},  // was EAN 8 "96385078"
        {"retail/upca_addon51000_m2", 131, false, 0x0, Outcome::NotRead},  // was Code 2/5 IATA "5"
        {"retail/upca_addon51000_m2", 133, false, 0x0, Outcome::NotRead},  // was EAN 13 "5150114291452"
        {"retail/upca_addon51000_m3", 93, false, 0x0, Outcome::Partial},  // was Code BCD Matrix "0"
        {"retail/upca_addon51000_m3", 93, true, 0x0, Outcome::Partial},  // was Code BCD Matrix "0"
};

using MendedMisreads = testing::LibraryTest;

TEST_F(MendedMisreads, OnceWrongPosesReadRightOrNotAtAll) {
    const std::vector<FixtureCase> cases = AllLinearPoseFixtures();
    int checked = 0;
    for (const MendedPose& pose : kMended) {
        const FixtureCase* found = FindFixture(cases, pose.Fixture);
        ASSERT_NE(found, nullptr) << pose.Fixture;
        const BitImage posed = PosedImage(LoadImage(*found), pose.Degrees, pose.Inverted);
        const PoseRead read = ReadPosed(*found, posed, pose.Inverted, pose.Mask);
        EXPECT_EQ(read.Result, pose.Now) << pose.Fixture << " at " << pose.Degrees << (pose.Inverted ? " inverted" : "")
                                         << " mask " << pose.Mask << ": " << OutcomeName(read.Result) << ", "
                                         << Describe(read.Raw);
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kMended)));
}

struct MendedVariant {
    const char* Fixture;  // folder/file
    double From, To;      // perspective scale
    double Noise;
    unsigned Seed;
    Outcome Now;
    const char* Was;
};

const MendedVariant kMendedUnderPerspective[] = {
    // The box's edge taken for the page border.
    {"linear/codabar_s2", 0.85, 1.2, 0.02, 3166, Outcome::NotRead, "Codabar '12345'"},
    {"linear/codabar_s2", 0.85, 1.2, 0.02, 3161, Outcome::NotRead, "Codabar '12345'"},
    // A loose Code 128 fit on a voted line of a few lines.
    {"code128/gs1b_m2", 1.2, 0.85, 0.02, 28430, Outcome::NotRead, "EAN 128 'C%{@@)(7UI629758'"},
    {"code128/c128ab_m2", 1.2, 0.85, 0.02, 27647, Outcome::Correct, "Code 128 '  CWy world'"},
    {"retail/upca_01234567890_m2", 1.2, 0.85, 0.02, 5135, Outcome::Correct, "Code 128 '8CT \"b'"},
    // A loose Code 128 fit on a fragment held back.
    {"code128/c128ab_m2", 0.85, 1.2, 0.03, 27666, Outcome::NotRead, "Code 128 'SSwiz>vold'"},
    // A Code 128 vote of two lines, neither of which read it.
    {"retail/upca_addon51000_m3", 1.2, 0.85, 0.02, 1, Outcome::NotRead, "Code 128 '89'"},
    // A vote of one line counted beside that line's own read.
    {"code25/code32_12345678_n2_r25", 1.2, 0.85, 0.02, 4, Outcome::Correct, "Code 39 '6B-V'"},
    {"retail/ean8_1234567_m3", 0.85, 1.2, 0.03, 17, Outcome::NotRead, "Codabar '788'"},
    // Interleaved 2/5 whose wide spaces the classes snapped to narrow ones,
    // read as IATA (every space narrow).
    {"code25/i25_12345678_n2_r25", 1.2, 0.85, 0.02, 16, Outcome::Correct, "Code 2/5 IATA '1357'"},
    // A two-digit add-on's digit bent into its neighbour of the other set
    // (B 4 read as A 3), which its parities pass: on loose fits alone, on a
    // line the classes snapped, on the row scan's mean widths, on a vote.
    {"retail/ean13_addon47_m2", 1.2, 0.85, 0.02, 6551, Outcome::Correct, "add-on '37'"},
    {"retail/ean13_addon47_m2", 1.2, 0.85, 0.02, 6553, Outcome::Partial, "add-on '37'"},
    {"retail/ean13_addon47_m2", 1.2, 0.85, 0.02, 6555, Outcome::Partial, "add-on '37', then '27'"},
    {"retail/ean13_addon47_m2", 1.2, 0.85, 0.03, 6557, Outcome::Partial, "add-on '37'"},
    // Interleaved 2/5 from the end of an EAN 13 whose quiet zone ran
    // through one-module bars taken for noise, or through the EAN 13's own
    // box erased after it was read.
    {"retail/ean13_addon47_m2", 1.2, 0.85, 0.02, 6550, Outcome::Partial, "Code 2/5 Interleaved '35'"},
    {"retail/ean13_addon05_m2", 1.2, 0.85, 0.03, 6295, Outcome::Correct, "Code 2/5 Interleaved '35'"},
    {"code128/c93b_m2", 0.85, 1.2, 0.03, 28690, Outcome::NotRead, "Code 2/5 Interleaved '844159'"},
    // Code BCD Matrix from a vote over a five-digit add-on that no line read.
    {"retail/ean13_addon90000_m4", 1.2, 0.85, 0.02, 12713, Outcome::NotRead, "Code BCD Matrix '165125'"},
};

using MendedPerspectiveMisreads = testing::LibraryTest;

TEST_F(MendedPerspectiveMisreads, OnceWrongVariantsReadRightOrNotAtAll) {
    const std::vector<FixtureCase> cases = AllLinearPoseFixtures();
    int checked = 0;
    for (const MendedVariant& v : kMendedUnderPerspective) {
        const FixtureCase* found = FindFixture(cases, v.Fixture);
        ASSERT_NE(found, nullptr) << v.Fixture;
        BitImage image = Perspective(LoadImage(*found), v.From, v.To);
        testing::AddNoise(image, v.Noise, v.Seed);
        for (const std::uint32_t mask : {0u, 0x7FFFFu}) {
            const Read raw = Recognise(image, mask, 0, 2);
            const Outcome now = Judge(raw, UnderDefaultMask(found->Results));
            EXPECT_EQ(now, v.Now) << v.Fixture << ", perspective " << v.From << " to " << v.To << ", noise " << v.Noise
                                  << " seed " << v.Seed << ", mask " << mask << " (was " << v.Was
                                  << "): " << OutcomeName(now) << ", " << Describe(raw);
        }
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kMendedUnderPerspective)));
}

}  // namespace
}  // namespace talv::endtoend
