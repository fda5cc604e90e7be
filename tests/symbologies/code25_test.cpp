/*
 * Checks the 2-of-5 family and BCD Matrix at three levels: the decoders alone, the two-width
 * dispatcher, and the second pass that may correct elements. Width strings come from named
 * generator cases or from the builders here, with 1 for a narrow and 2 for a wide element, bar
 * first. A decoder called directly reports a wrong check as its result, while the dispatcher
 * accepts such a line in these tests and clears CheckOk. The second-pass tests reuse one entry
 * over several calls, so the order of those calls matters.
 */
#include "symbologies/code25.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbologies/decoder.h"
#include "symbologies/dispatch.h"
#include "symbologies/line_fixture.h"
#include "symbologies/symbology_table.h"

namespace talv::symbologies {
namespace {

using testing::LineFixture;
using testing::ZintCaseNamed;

std::string Widths(const char* label) { return ZintCaseNamed(label).Widths; }

// BCD Matrix and Code 2/5 Inverted, which the generator cannot make, built
// from their character patterns.
const char* const kBcdDigits[] = {"1122", "2111", "1211", "2211", "1121", "2121", "1221", "1112", "2112", "1212"};
// Indexed by digit, with exactly two wide elements in each row. Leaving out the fifth element
// gives the BCD row of the same digit.
const char* const kTwoOfFive[] = {"11221", "21112", "12112", "22111", "11212", "21211", "12211", "11122", "21121", "12121"};

std::string BcdMatrix(const std::string& digits) {
    // Start and gap take six elements and each digit four, so the digits and the stop all begin on
    // a bar.
    std::string widths = "11221" "1";
    for (char d : digits) widths += kBcdDigits[d - '0'];
    return widths + "11221";
}

// The 2-of-5 pattern on the spaces, each space followed by a narrow bar.
std::string Inverted25(const std::string& digits) {
    // The start has seven elements and ends on a bar, so the first data element is a space. Ten
    // elements a digit keep that phase, and the stop begins on a space and ends on a bar.
    std::string widths = "1212111";
    for (char d : digits) {
        for (char e : std::string(kTwoOfFive[d - '0'])) {
            widths += e;
            widths += '1';
        }
    }
    return widths + "211121";
}

// Start, the digit pairs interleaved (bars, then spaces), stop.
std::string Interleaved25(const std::string& digits) {
    std::string widths = "1111";
    // The digits go in pairs, so the text needs an even length; an odd last digit would be
    // dropped. For "12" the patterns 21112 and 12112 interleave to 2112111122.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        for (int e = 0; e < 5; ++e) {
            widths += kTwoOfFive[digits[i] - '0'][e];
            widths += kTwoOfFive[digits[i + 1] - '0'][e];
        }
    }
    return widths + "211";
}

// In the wrong-check rows Result is still 0 and only CheckOk drops to 0, so both fields are needed
// to tell a verified text from one merely read.
struct DispatchCase {
    const char* Name;
    std::uint32_t Mask;
    std::string Widths;
    int Result;
    const char* Text;
    int CheckOk;
};

TEST(Code25, ThroughTheDispatcher) {
    // The standard check weights the digits 3, 1, 3 from the right: for 1234 that is 12 + 3 + 6 +
    // 1 = 22, so 8 completes it. For 123 it is 9 + 2 + 3 = 14, which makes 1236 right and 1234
    // wrong.
    const DispatchCase cases[] = {
        {"bcd matrix 1236", kBitBcdMatrix, BcdMatrix("1236"), 0, "1236", 1},
        {"bcd matrix 1234, wrong check", kBitBcdMatrix, BcdMatrix("1234"), 0, "1234", 0},
        {"bcd matrix, one digit 0", kBitBcdMatrix, BcdMatrix("0"), 0, "0", 1},
        {"inverted 1236", kBitInverted25, Inverted25("1236"), 0, "1236", 1},
        {"inverted 12348, standard check", kBitInverted25, Inverted25("12348"), 0, "12348", 1},
        {"inverted 1234, wrong check", kBitInverted25, Inverted25("1234"), 0, "1234", 0},
        {"inverted, reversed", kBitInverted25, testing::Reversed(Inverted25("90")), 0, "90", 0},
        {"industry read only as industry", kBitIndustry25 | kBitMatrix25, Widths("industry_12348"), 0, "12348", 1},
        {"matrix, broken character", kBitMatrix25, [] {
             std::string w = Widths("matrix_12342");
             // The first character follows six start elements. "22211" has three wide elements
             // where a digit has two, so it can be no digit.
             w.replace(6, 5, "22211");
             return w;
         }(), kDecodeNone, "", 0},
    };
    for (const DispatchCase& c : cases) {
        LineFixture line(c.Mask);
        line.SetWidths(c.Widths);
        EXPECT_EQ(DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats()), c.Result) << c.Name;
        EXPECT_EQ(line.Text(), c.Text) << c.Name;
        EXPECT_EQ(line.Entry().CheckOk, c.CheckOk) << c.Name;
    }
}

// These rows call a decoder directly, so the caller cuts the start off: six elements for Matrix,
// Industry and BCD Matrix, four for Interleaved, IATA and Datalogic.
struct DecoderCase {
    const char* Name;
    Decoder Decode;
    std::string Widths;  // from the first data element
    int Result;
    const char* Text;
};

TEST(Code25, Decoders) {
    // Weights from the left give 3 + 2 + 9 + 4 = 18 for 1234 and so a check of 2, which is why
    // 12342 must fail. For 123456789 the 4/9 weights sum to 280 and would accept the final 0,
    // while the standard weights sum to 95 and ask for 5.
    const DecoderCase cases[] = {
        {"matrix 12342, weights from the left", DecodeMatrix25, Widths("matrix_12342").substr(6), kDecodeWrongCheck,
         "12342"},
        {"matrix, zint check, even data length", DecodeMatrix25, Widths("matrix_check_1234").substr(6), 0, "12348"},
        {"matrix, zint check, odd data length", DecodeMatrix25, Widths("matrix_check_12345").substr(6), 0, "123457"},
        {"industry, zint check, even data length", DecodeIndustry25, Widths("industry_check_1234").substr(6), 0,
         "12348"},
        {"industry, zint check, odd data length", DecodeIndustry25, Widths("industry_check_12345").substr(6), 0,
         "123457"},
        {"matrix 12345", DecodeMatrix25, Widths("matrix_12345_wrong_check").substr(6), kDecodeWrongCheck, "12345"},
        {"matrix, only the stop", DecodeMatrix25, "21111", kDecodeNone, ""},
        {"industry, one digit 0", DecodeIndustry25, Widths("industry_single_0").substr(6), 0, "0"},
        {"industry, one digit 5", DecodeIndustry25, Widths("industry_single_5").substr(6), kDecodeWrongCheck, "5"},
        {"industry, empty", DecodeIndustry25, "", kDecodeNone, ""},
        {"interleaved 1236", DecodeInterleaved25, Widths("interleaved_1236").substr(4), 0, "1236"},
        {"interleaved, stop only", DecodeInterleaved25, "211", kDecodeNone, ""},
        {"iata 12342, weights from the left", DecodeIata25, Widths("iata_12342").substr(4), kDecodeWrongCheck,
         "12342"},
        {"iata, zint check, even data length", DecodeIata25, Widths("iata_check_1234").substr(4), 0, "12348"},
        {"iata, zint check, odd data length", DecodeIata25, Widths("iata_check_12345").substr(4), 0, "123457"},
        {"interleaved, zint check", DecodeInterleaved25, Widths("interleaved_check_1234567").substr(4), 0,
         "12345670"},
        {"interleaved, zint check, padded", DecodeInterleaved25, Widths("interleaved_check_12345").substr(4), 0,
         "123457"},
        {"itf-14", DecodeInterleaved25, Widths("itf14_01234567890128").substr(4), 0, "01234567890128"},
        {"leitcode, postal check", DecodeInterleaved25, Widths("leitcode_21321032420134").substr(4), 0,
         "21321032420134"},
        {"identcode, postal check", DecodeInterleaved25, Widths("identcode_563102430313").substr(4), 0,
         "563102430313"},
        // The 4/9 weights count only at the postal lengths: 1234567890 is
        // valid by them alone.
        {"postal weights at another length", DecodeInterleaved25, Interleaved25("1234567890").substr(4),
         kDecodeWrongCheck, "1234567890"},
        {"datalogic has no check", DecodeDatalogic25, Widths("datalogic_1234").substr(4), 0, "1234"},
        {"bcd matrix", DecodeBcdMatrix, BcdMatrix("1236").substr(6), 0, "1236"},
        {"unknown digits", DecodeMatrix25, std::string("99999") + "121111", kDecodeNone, ""},
    };
    for (const DecoderCase& c : cases) {
        std::vector<char> text(kTextCapacity, 'x');
        std::uint16_t confidence = 0;
        EXPECT_EQ(c.Decode(c.Widths.c_str(), text.data(), nullptr, &confidence, kFirstPass), c.Result) << c.Name;
        // After kDecodeNone neither text nor confidence is compared, so a decoder may leave
        // anything in them.
        if (c.Result != kDecodeNone) {
            EXPECT_STREQ(text.data(), c.Text) << c.Name;
            EXPECT_EQ(confidence, 100) << c.Name;
        }
    }
}

// A wide bar of a Matrix character measured narrow but marked as possibly
// wider is read in the second pass with one correction.
TEST(Code25, SecondPassCorrectsAMatrixCharacter) {
    std::string widths = Widths("matrix_check_1234");
    std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
    // The digit 1 is 21112 and begins with a wide bar. The assertion stops the test if the
    // generator case changes, since narrowing another element would prove nothing.
    ASSERT_EQ(widths[6], '2');
    widths[6] = '1';
    alternatives[6] = kAltWider;

    LineFixture first(kBitMatrix25);
    first.SetWidths(widths);
    // The first pass is given no alternatives, and 11112 with its single wide element is no digit.
    EXPECT_EQ(DecodeTwoWidth(&first.Entry(), &first.State(), &first.Stats()), kDecodeNone);
    EXPECT_EQ(first.Stats().Counters[5], 1);  // the frame was recognised

    LineFixture line(kBitMatrix25);
    line.Entry().BarTypes = 2;
    // The pair is built from pointers into the two containers, which must stay alive and unchanged
    // while it is used.
    const LinePair pair{widths.c_str(), alternatives.data(), alternatives.size()};
    // Stored, but short of perfect: confidence trunc(100.5 - 100 / 30).
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &pair), kDecodeNone);
    EXPECT_EQ(line.Text(), "12348");
    // The 30 is five characters of six elements, so one correction costs 3.33 and 97.17 is cut to
    // 97.
    EXPECT_EQ(line.Entry().Confidence, 97);
    // Five characters of six elements, plus six for the start and five for the stop.
    EXPECT_EQ(line.Entry().ElementCount, 6 * 5 + 11);
    EXPECT_EQ(line.Entry().CheckOk, 1);

    // A shorter perfect decode does not replace the longer one.
    const std::string shorter = Widths("matrix_check_1234").substr(0, 6) + Widths("matrix_check_1234").substr(18);
    const std::vector<std::uint8_t> none(shorter.size(), kAltNone);
    const LinePair shorterPair{shorter.c_str(), none.data(), none.size()};
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &shorterPair), kDecodeNone);
    // Elements 6 to 17 held the first two characters, so the shorter line has only three left to
    // offer. The entry still carries the five read before.
    EXPECT_EQ(line.Text(), "12348");

    // The same length with a better confidence does, and is perfect.
    const std::string clean = Widths("matrix_check_1234");
    const std::vector<std::uint8_t> cleanCodes(clean.size(), kAltNone);
    const LinePair cleanPair{clean.c_str(), cleanCodes.data(), cleanCodes.size()};
    // This works on the same entry again, so it shows a stored text being improved and not a first
    // decode.
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &cleanPair), 0);
    EXPECT_EQ(line.Entry().Confidence, 100);
}

// Three elements behind the stop pattern exceed the first pass's slack and
// are taken in the second.
TEST(Code25, TrailingElementsNeedTheSecondPassSlack) {
    const std::string widths = Widths("industry_12348") + "121";
    LineFixture first(kBitIndustry25);
    first.SetWidths(widths);
    EXPECT_EQ(DecodeTwoWidth(&first.Entry(), &first.State(), &first.Stats()), kDecodeNone);

    const std::vector<std::uint8_t> codes(widths.size(), kAltNone);
    const LinePair pair{widths.c_str(), codes.data(), codes.size()};
    LineFixture line(kBitIndustry25);
    line.Entry().BarTypes = 2;
    // The widths are in forward order; the direction is only set on the entry beforehand, and
    // ReadBackwards is expected to report it.
    line.Entry().Direction = 1;
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &pair), 0);
    EXPECT_EQ(line.Text(), "12348");
    EXPECT_EQ(line.Entry().ReadBackwards, 1);
}

}  // namespace
}  // namespace talv::symbologies
