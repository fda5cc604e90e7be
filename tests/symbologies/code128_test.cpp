/*
 * Checks the Code 128 decoder on symbols built from code values, first by direct calls and then
 * through the multi-width dispatcher. The direct calls start behind the start character, so the
 * helper hands over the code set in the first byte of the text buffer and reads the symbol's
 * marker back from the same byte. The dispatcher test covers what the direct calls leave out:
 * recognising the start and choosing the reported symbology from the request mask.
 */
#include "symbologies/code128.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbologies/decoder.h"
#include "symbologies/dispatch.h"
#include "symbologies/line_fixture.h"
#include "symbologies/symbol_widths.h"
#include "symbologies/symbology_table.h"

namespace talv::symbologies {
namespace {

using testing::Code128Check;
using testing::Code128Symbol;
using testing::LineFixture;
using testing::ZintCaseNamed;

struct Decoded {
    int Result;
    char Marker;
    std::string Text;
    std::uint16_t Confidence;
};

// Decodes a whole symbol from behind its start character.
Decoded Decode(const std::string& symbol, char startSet) {
    // The buffer is filled with 'x' instead of zeros, so a decoder that forgets the terminator
    // shows up as extra text.
    std::vector<char> text(kTextCapacity, 'x');
    text[0] = startSet;
    std::uint16_t confidence = 0;
    // The start character takes six elements, which the pointer skips. The null argument means no
    // alternative readings are offered.
    const int result = DecodeCode128(symbol.c_str() + 6, text.data(), nullptr, &confidence);
    return Decoded{result, text[0], std::string(text.data() + 1), confidence};
}

constexpr int kStartA = 103;
constexpr int kStartB = 104;
constexpr int kStartC = 105;

TEST(Code128, Decoder) {
    struct Case {
        const char* Name;
        int Start;
        std::vector<int> Values;
        int Result;
        char Marker;
        std::string Text;
    };
    // With the start value the sum is 104 + 94 * 7260 = 682544. Cut to 16 bits it would leave
    // another remainder modulo 103, and the check would fail.
    std::vector<int> tildes(120, 94);  // the weighted sum passes 65535
    // In "switch to C keeps the shift", 98 and 99 come before two values of 12. The first 12 is
    // still read as a character, the comma, and only the second as the digits 12. In the FNC4 row,
    // 100 in set B adds no text and leaves the following A unchanged, while the later 100 in set C
    // switches to B.
    const Case cases[] = {
        {"FNC1 first in set C", kStartC, {102, 1, 12, 34, 56, 78, 90, 12, 31}, 0, kCode128Ean, "0112345678901231"},
        {"shift from B reads set A", kStartB, {33, 98, 65, 66}, 0, kCode128Plain, "A b"},
        {"shift from A reads set B", kStartA, {33, 98, 65}, 0, kCode128Plain, "Aa"},
        {"control characters read as a space", kStartA, {33, 73, 34}, 0, kCode128Plain, "A B"},
        {"grave accent", kStartB, {64}, 0, kCode128Plain, "`"},
        {"check character only", kStartB, {}, 0, kCode128Plain, ""},
        {"switch to C keeps the shift", kStartA, {98, 99, 12, 12}, 0, kCode128Plain, ",12"},
        {"switches and FNC4", kStartB, {100, 33, 101, 33, 99, 7, 100, 65}, 0, kCode128Plain, "AA07a"},
        {"FNC1 later gives no text", kStartC, {12, 102, 34}, 0, kCode128Plain, "1234"},
        {"set C reads 98 and 99 as digits", kStartC, {98, 99}, 0, kCode128Plain, "9899"},
        {"long symbol", kStartB, tildes, 0, kCode128Plain, std::string(120, '~')},
    };
    for (const Case& c : cases) {
        // The start values 103 to 105 become the set numbers 1 to 3 that the decoder expects in
        // the first byte.
        const Decoded d = Decode(Code128Symbol(c.Start, c.Values), static_cast<char>(c.Start - 102));
        EXPECT_EQ(d.Result, c.Result) << c.Name;
        EXPECT_EQ(d.Marker, c.Marker) << c.Name;
        EXPECT_EQ(d.Text, c.Text) << c.Name;
        EXPECT_EQ(d.Confidence, 100) << c.Name;
    }
}

TEST(Code128, WrongCheckAndUndecodable) {
    const std::vector<int> values = {33, 34};
    // Adding one modulo 103 gives a check that is a valid character value but never the right one.
    const int wrong = (Code128Check(kStartB, values) + 1) % 103;
    const Decoded d = Decode(Code128Symbol(kStartB, values, wrong), kCode128SetB);
    EXPECT_EQ(d.Result, kDecodeWrongCheck);
    EXPECT_EQ(d.Text, "AB");  // complete all the same

    std::string broken = Code128Symbol(kStartB, values);
    // Six narrow elements make 6 modules where a character has 11, so the first data character
    // matches nothing.
    broken.replace(6, 6, "111111");
    EXPECT_EQ(Decode(broken, kCode128SetB).Result, kDecodeNone);
    EXPECT_EQ(Decode("2112142331112", kCode128SetB).Result, kDecodeNone);  // no character at all
    EXPECT_EQ(Decode(Code128Symbol(kStartB, values), 0).Result, kDecodeNone);  // no start set
}

TEST(Code128, SecondPassCorrectsAnElement) {
    std::string widths = Code128Symbol(kStartB, {33, 34});
    std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
    widths[6 + 3] = '2';  // "111323" read as "111223"
    alternatives[6 + 3] = kAltWider;
    std::vector<char> text(kTextCapacity);
    text[0] = kCode128SetB;
    std::uint16_t confidence = 0;
    // The alternatives run parallel to the widths, so both pointers skip the same six start
    // elements.
    EXPECT_EQ(DecodeCode128(widths.c_str() + 6, text.data(), alternatives.data() + 6, &confidence, kSecondPass),
              kDecodeOk);
    EXPECT_EQ(std::string(text.data() + 1), "AB");
    // The 18 is three characters, A, B and the check, of six elements each.
    EXPECT_EQ(confidence, 94);  // 100.5 - 100 / 18
}

// FNC1 in first position makes EAN 128, which only the EAN 128 bit accepts;
// a plain symbol is Code 128 under either bit.
TEST(Code128, Ean128BitRule) {
    struct Case {
        const char* Label;
        std::uint32_t Mask;
        int Result;
        std::uint32_t Bit;
        const char* Name;
    };
    // The reported bit tells what was read, not what was asked for: a plain symbol gives Code 128
    // even when the mask holds only the EAN 128 bit. In the refused row, type and name stay empty
    // although the start was counted.
    const Case cases[] = {
        {"gs1_128", kBitEan128, 0, kBitEan128, "EAN 128"},
        {"gs1_128", kBitCode128 | kBitEan128, 0, kBitEan128, "EAN 128"},
        {"gs1_128", kBitCode128, kDecodeNone, 0, ""},
        {"code128_Hello", kBitEan128, 0, kBitCode128, "Code 128"},
        {"code128_Hello", kBitCode128, 0, kBitCode128, "Code 128"},
    };
    for (const Case& c : cases) {
        LineFixture line(c.Mask);
        line.SetWidths(ZintCaseNamed(c.Label).Widths);
        EXPECT_EQ(DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats()), c.Result) << c.Label;
        EXPECT_EQ(line.Entry().SymbologyType, c.Bit) << c.Label;
        EXPECT_EQ(line.Name(), c.Name) << c.Label;
        // The start was recognised in every case.
        EXPECT_GE(line.Stats().Counters[kIndexCode128], 1) << c.Label;
    }
}

}  // namespace
}  // namespace talv::symbologies
