// Poses of the whole-circle sweep that once gave a wrong read (a symbology
// or text not in the image): fixture, clockwise turn in degrees, polarity,
// mask and what they give now.  Each stands for a fault that was mended: a
// failed mandatory check reported, wide spaces merged with the narrow ones,
// a corrected retail digit chosen among two, a widening retry that skipped
// the short element, a start pattern compared without its fourth element.
#include <gtest/gtest.h>

#include "endtoend/pose_survey.h"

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

}  // namespace
}  // namespace talv::endtoend
