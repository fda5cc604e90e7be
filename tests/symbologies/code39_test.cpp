/*
 * Checks Code 39, Code 32 and Codabar through the two-width dispatcher, then the Code 39 and
 * Codabar decoders directly. The dispatcher cases compare type, name, text and check flag, because
 * a Code 32 request can end as either Code 32 or Code 39. The width strings hold ten elements for
 * each Code 39 character, nine of its own and a narrow gap, and the offsets in the tests rest on
 * that.
 */
#include "symbologies/code39.h"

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

// The Code 32 symbol of 12345678 (check digit 2, "3PRM8N") with its last
// character replaced by the next Code 32 character, "P": 123456784.
std::string Code32WrongCheck() {
    const std::string all = Widths("code39_all_characters");  // characters in value order
    std::string widths = Widths("code32_12345678");
    // The first 10 skips the start character and 5 * 10 reaches the sixth data character. In the
    // full set, 25 is the value of P. Only nine elements are exchanged, so the gap behind them
    // stays. P follows N in the Code 32 alphabet, so the number grows by one and just its last
    // digit changes.
    widths.replace(10 + 5 * 10, 9, all.substr(10 + 25 * 10, 9));
    return widths;
}

// Mask is what the request asks for and Bit what the entry must report; the two differ when a Code
// 32 request meets a text of another length.
struct Case {
    const char* Name;
    std::uint32_t Mask;
    std::string Widths;
    int Result;
    std::uint32_t Bit;
    const char* SymbologyName;
    const char* Text;
    int CheckOk;
};

TEST(Code39, ThroughTheDispatcher) {
    // A is 10 and B is 11, so the check character of AB has the value 21, which is L. In the
    // 28-element row, 19 elements hold the start, its gap and the A; the stop follows without a
    // gap and the line is refused.
    const Case cases[] = {
        {"AB with its check character", kBitCode39, Widths("code39_AB_check"), 0, kBitCode39, "Code 39", "ABL", 1},
        {"AB without", kBitCode39, Widths("code39_AB_no_check"), 0, kBitCode39, "Code 39", "AB", 0},
        {"clutter behind the stop", kBitCode39, Widths("code39_AB_no_check") + "1212121212", 0, kBitCode39,
         "Code 39", "AB", 0},
        {"28 elements", kBitCode39, Widths("code39_AB_check").substr(0, 19) + "121121211", kDecodeNone, 0, "", "",
         0},
        // Code 32: six characters for a Code 32 request without Code 39.
        // Its check flag is that of the Code 32 check digit.
        {"code 32", kBitCode32, Widths("code32_12345678"), 0, kBitCode32, "Code 32", "3PRM8N", 1},
        {"code 32, wrong check digit", kBitCode32, Code32WrongCheck(), 0, kBitCode32, "Code 32", "3PRM8P", 0},
        {"code 32 with code 39", kBitCode32 | kBitCode39, Widths("code32_12345678"), 0, kBitCode39, "Code 39",
         "3PRM8N", 0},
        {"code 32 request, three characters", kBitCode32, Widths("code39_AB_check"), 0, kBitCode39, "Code 39",
         "ABL", 1},
        {"codabar A...B", kBitCodabar, Widths("codabar_A12345B"), 0, kBitCodabar, "Codabar 2 / ABC-Codabar", "12345",
         1},
        {"codabar A...D", kBitCodabar, Widths("codabar_A_all_D"), 0, kBitCodabar, "Codabar 2 / ABC-Codabar",
         "0123456789-$:/.+", 1},
    };
    for (const Case& c : cases) {
        LineFixture line(c.Mask);
        line.SetWidths(c.Widths);
        EXPECT_EQ(DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats()), c.Result) << c.Name;
        EXPECT_EQ(line.Entry().SymbologyType, c.Bit) << c.Name;
        EXPECT_EQ(line.Name(), c.SymbologyName) << c.Name;
        EXPECT_EQ(line.Text(), c.Text) << c.Name;
        EXPECT_EQ(line.Entry().CheckOk, c.CheckOk) << c.Name;
        // The Codabar rows and the refused line are left out, as the Code 39 counter is expected
        // to be 1 only after a successful read.
        if ((c.Mask & (kBitCode32 | kBitCode39)) != 0 && c.Result == 0) {
            // Code 39 counts at its own index even for a Code 32 request.
            EXPECT_EQ(line.Stats().Counters[kIndexCode39], 1) << c.Name;
            EXPECT_EQ(line.Stats().Counters[7], 0) << c.Name;
        }
    }
}

TEST(Code39, Decoders) {
    std::vector<char> text(kTextCapacity);
    std::uint16_t confidence = 0;
    const std::string ab = Widths("code39_AB_check");
    // Skips the start character and its gap, ten elements in all.
    EXPECT_EQ(DecodeCode39(ab.c_str() + 10, text.data(), nullptr, &confidence), 0);
    EXPECT_STREQ(text.data(), "ABL");
    EXPECT_EQ(DecodeCode39("121121211", text.data(), nullptr, &confidence), kDecodeNone);
    EXPECT_EQ(DecodeCode39("", text.data(), nullptr, &confidence), kDecodeNone);
    // Nine narrow elements form no character, so a proper stop behind them does not help.
    EXPECT_EQ(DecodeCode39(("111111111" "1" "121121211"), text.data(), nullptr, &confidence), kDecodeNone);
    // A lone start or stop pattern with no data before it is no result.
    EXPECT_EQ(DecodeCodabar("1122121", text.data(), nullptr, &confidence), kDecodeNone);

    // The second pass counts a correction against ten elements a character.
    std::string widths = ab.substr(10);
    std::vector<std::uint8_t> codes(widths.size(), kAltNone);
    ASSERT_EQ(widths[0], '2');
    // The first bar of A becomes narrow, which leaves two wide elements where the character has
    // three. The alternative code lets the second pass restore it.
    widths[0] = '1';
    codes[0] = kAltWider;
    EXPECT_EQ(DecodeCode39(widths.c_str(), text.data(), codes.data(), &confidence, kSecondPass), 0);
    EXPECT_STREQ(text.data(), "ABL");
    EXPECT_EQ(confidence, 97);  // trunc(100.5 - 100 / 30)
}

}  // namespace
}  // namespace talv::symbologies
