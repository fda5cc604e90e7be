/*
 * Feeds codeword sequences to DecodeData and checks the return value, the text and the message
 * fields of the symbol node. Small helpers work out the bytes of pads, Base 256 fields and packed
 * triples, so that the tables can give values instead of raw codewords. Decode runs the decoder,
 * takes over the text block and hands back plain values to compare. Fixed cases with exact
 * expected output come first, then limits on output size, pseudo-random input and the refusal of
 * zero pairs. Positions count from 1 over the whole sequence, latches and headers included, so a
 * codeword inserted early shifts the position of each randomised one after it.
 */
#include "datamatrix/dm_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/tracked_alloc.h"

namespace talv::datamatrix {
namespace {

// Codeword at 1-based position q randomised by the 255-state rule.
std::uint8_t Randomise255(int value, int q) { return static_cast<std::uint8_t>((value + (149 * q) % 255 + 1) % 256); }

// A pad at 1-based position q (253-state rule).
std::uint8_t Pad253(int q) {
    // The sum runs from 130 to 382 and the wrap brings it to 1..254, so a pad is never 0 or 255.
    // Position 3: 447 % 253 = 194, 129 + 194 + 1 = 324, less 254 gives 70.
    int c = 129 + (149 * q) % 253 + 1;
    if (c > 254) c -= 254;
    return static_cast<std::uint8_t>(c);
}

struct Decoded {
    // Neither of the values the tests expect, 0 and 1.
    int Result = -1;
    std::string Text;
    image::SymbolNode Node{};
};

Decoded Decode(const std::vector<std::uint8_t>& codewords) {
    Decoded d;
    d.Result = DecodeData(codewords.data(), static_cast<int>(codewords.size()), &d.Node);
    // Text can be present after a refusal too: several cases expect 0 together with "A". The copy
    // goes by TextLength because decoded text may hold zero bytes. The block is freed here, and
    // the pointer cleared so that the returned node does not carry a dangling one.
    if (d.Node.Text != nullptr) {
        d.Text.assign(reinterpret_cast<const char*>(d.Node.Text), static_cast<std::size_t>(d.Node.TextLength));
        runtime::TrackedFree(d.Node.Text);
        d.Node.Text = nullptr;
    }
    return d;
}

// C40 / Text / X12 pair of three values.
std::vector<std::uint8_t> Pair(int v1, int v2, int v3) {
    // Base 40 packing plus 1, high byte first. (14, 15, 16) gives 22400 + 600 + 16 + 1 = 23017,
    // that is 89 and 233, the bytes written out in the "C40 then unlatch" case. The largest
    // triple, (39, 39, 39), gives 64000, or 250 and 0, so 250 and 1 is the first pair beyond the
    // range.
    const int v = 1600 * v1 + 40 * v2 + v3 + 1;
    return {static_cast<std::uint8_t>(v / 256), static_cast<std::uint8_t>(v % 256)};
}

std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ASCII codewords stand for value + 1: 66 is "A". Digit pairs are offset by 130: 142 is "12".
// Upper Shift adds 128 modulo 256: 200 gives 199 + 128 - 256 = 71, or 0x47. EDIFACT packs four
// 6-bit values in three codewords: 04 20 C4 splits into 1, 2, 3, 4, "ABCD", while 7C begins with
// 31, the unlatch.
TEST(DmData, DecodesEachScheme) {
    struct Case {
        const char* What;
        // In Base 256 cases the length codeword follows the latch, so it sits at position 2 when
        // the latch is first. A length of 0 means that the data run to the end of the symbol.
        std::vector<std::uint8_t> Codewords;
        int Result;
        // With Result 0 this is the text decoded before the refused codeword, which must be kept.
        std::string Text;
    } cases[] = {
        {"ASCII letter", {66}, 1, "A"},
        {"ASCII digit pair", {142}, 1, "12"},
        {"ASCII digits 00 and 99", {130, 229}, 1, "0099"},
        {"Upper Shift", {235, 66}, 1, "\xC1"},
        {"Upper Shift wraps", {235, 200}, 1, std::string(1, '\x47')},
        {"C40 then unlatch", {230, 89, 233, 254, 66}, 1, "ABCA"},
        {"C40 lone last codeword is ASCII", Join({{230}, Pair(14, 15, 16), {67}}), 1, "ABCB"},
        {"C40 shift 1 and shift 3", Join({{230}, Pair(0, 13, 2), Pair(1, 3, 3)}), 1, "\ra  "},
        {"C40 shift across pairs", Join({{230}, Pair(4, 5, 1), Pair(6, 3, 3)}), 1, "01'  "},
        {"C40 Upper Shift", Join({{230}, Pair(1, 30, 14)}), 1, "\xC1"},
        {"C40 trailing shift outputs nothing", Join({{230}, Pair(14, 3, 0)}), 1, "A "},
        {"C40 FNC1 after data separates", Join({{230}, Pair(14, 1, 27)}), 1, "A\x1D"},
        {"C40 Upper Shift before FNC1", Join({{66}, {230}, Pair(1, 30, 1), Pair(27, 3, 3)}), 0, "A"},
        {"FNC1 after data separates", {66, 232, 67}, 1, "A\x1D" "B"},
        {"C40 invalid shift 1 value", Join({{66}, {230}, Pair(0, 35, 3)}), 0, "A"},
        {"C40 pair value 64000", {66, 230, 250, 1}, 0, "A"},
        {"Text", Join({{239}, Pair(14, 15, 16), Pair(2, 1, 3)}), 1, "abcA "},
        {"X12", Join({{238}, Pair(0, 1, 2), Pair(3, 4, 39), {254}, {66}}), 1, "\r*> 0ZA"},
        {"EDIFACT then ASCII tail", {240, 0x04, 0x20, 0xC4, 66, 67}, 1, "ABCDAB"},
        {"EDIFACT unlatch in a triple", {240, 0x04, 0x20, 0xC4, 0x7C, 66, 67}, 1, "ABCDAB"},
        {"EDIFACT unlatch as third value", {240, 0x04, 0x27, 0xC0, 66}, 1, "AB" "A"},
        {"Base 256 with length", {231, Randomise255(2, 2), Randomise255(0xE9, 3), Randomise255(0, 4), 66}, 1,
         std::string("\xE9\0A", 3)},
        {"Base 256 to the end", {231, Randomise255(0, 2), Randomise255(1, 3), Randomise255(255, 4)}, 1,
         std::string("\x01\xFF", 2)},
        {"Base 256 length past the data", {66, 231, Randomise255(5, 3), Randomise255(1, 4)}, 0, "A"},
        {"Base 256 missing length", {231}, 0, ""},
        {"pads", {66, 129, Pad253(3), Pad253(4), Pad253(5)}, 1, "A"},
        {"last pad is examined too", {66, 129, Pad253(3), 7}, 0, "A"},
        {"data after the pads", {66, 129, Pad253(3), 66, Pad253(5)}, 0, "A"},
        {"wrong pad", {66, 129, 129, Pad253(4)}, 0, "A"},
        {"Upper Shift without codeword", {66, 235}, 0, "A"},
        {"late structured append", {66, 233, 1, 1, 1}, 0, "A"},
        {"reader programming", {234}, 0, ""},
        {"late macro 05", {66, 236}, 0, "A"},
        {"ECI", {241, 1}, 0, ""},
        {"codeword 0", {0}, 0, ""},
        {"codeword 255", {66, 255}, 0, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Decoded d = Decode(c.Codewords);
        EXPECT_EQ(d.Result, c.Result);
        EXPECT_EQ(d.Text, c.Text);
        // Holds for refused cases as well: a structured append codeword that is not first must
        // leave no flag behind.
        EXPECT_EQ(d.Node.MessageFlags, 0);
    }
}

TEST(DmData, Base256TwoByteLength) {
    // d >= 250: length 250 (d - 249) + d2 = 300.
    std::vector<std::uint8_t> codewords{231, Randomise255(250, 2), Randomise255(50, 3)};
    // The latch and two length codewords take positions 1 to 3, so data start at 4.
    for (int i = 0; i < 300; ++i) codewords.push_back(Randomise255(i % 256, 4 + i));
    const Decoded d = Decode(codewords);
    EXPECT_EQ(d.Result, 1);
    // Must stop the test on failure, since index 299 is read next.
    ASSERT_EQ(d.Text.size(), 300u);
    EXPECT_EQ(static_cast<unsigned char>(d.Text[299]), 299 % 256);
    codewords.pop_back();
    EXPECT_EQ(Decode(codewords).Result, 0);  // one byte short
}

// The high nibble of the second codeword is the position less 1, the low nibble is 17 less the
// total: 0x21 gives 3 of 16. The two codewords after it form the file id.
TEST(DmData, StructuredAppendHeader) {
    const Decoded d = Decode({233, 0x21, 1, 1, 66});
    EXPECT_EQ(d.Result, 1);
    EXPECT_EQ(d.Text, "A");
    EXPECT_EQ(d.Node.MessageFlags, kStructuredAppendFlag);
    EXPECT_EQ(d.Node.MessageWords[kWordSymbolPosition], 3);
    EXPECT_EQ(d.Node.MessageWords[kWordSymbolTotal], 16);
    EXPECT_EQ(d.Node.MessageWords[kWordFileId], 0);
    EXPECT_EQ(d.Node.Auxiliary, nullptr);

    const Decoded file = Decode({233, 0x1E, 5, 9, 66});  // position 2 of 3
    EXPECT_EQ(file.Node.MessageWords[kWordSymbolPosition], 2);
    EXPECT_EQ(file.Node.MessageWords[kWordSymbolTotal], 3);
    // 1270 + 9 - 255 = 1024; the lowest pair, 1 and 1, gives 0 as above.
    EXPECT_EQ(file.Node.MessageWords[kWordFileId], 254 * 5 + 9 - 255);

    // The header needs three codewords and at least one after them.
    EXPECT_EQ(Decode({233, 0x21, 1, 1}).Result, 0);
    EXPECT_EQ(Decode({233, 0x21}).Result, 0);
}

// FNC1 first marks a GS1 symbol and adds no text, also after a structured
// append header and as the first value of a C40 segment; a later FNC1 is
// the group separator.
TEST(DmData, Gs1Fnc1) {
    struct Case {
        const char* What;
        std::vector<std::uint8_t> Codewords;
        std::string Text;
        // Compared as a whole, so an unexpected extra flag fails the case too.
        std::intptr_t Flags;
    } cases[] = {
        {"FNC1 first", {232, 142, 66}, "12A", kGs1Flag},
        {"variable field then FNC1", {232, 140, 66, 67, 232, 131}, "10AB\x1D" "01", kGs1Flag},
        {"after structured append", {233, 0x21, 1, 1, 232, 66}, "A", kGs1Flag | kStructuredAppendFlag},
        {"C40 FNC1 first", Join({{230}, Pair(1, 27, 14)}), "A", kGs1Flag},
        {"C40 FNC1 later", Join({{230}, Pair(14, 1, 27), Pair(1, 27, 15)}), "A\x1D\x1D" "B", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Decoded d = Decode(c.Codewords);
        EXPECT_EQ(d.Result, 1);
        EXPECT_EQ(d.Text, c.Text);
        EXPECT_EQ(d.Node.MessageFlags, c.Flags);
    }
}

// A macro first in the data stands for the header and trailer of a message
// in the 05 or 06 format; also after a structured append header.
TEST(DmData, MacroHeaderAndTrailer) {
    struct Case {
        const char* What;
        std::vector<std::uint8_t> Codewords;
        // The literals are split after hex escapes because an escape takes in every hex digit that
        // follows: "\x1E06" would be one character. The trailer comes after the data, even when
        // there are none or pads end them.
        std::string Text;
    } cases[] = {
        {"macro 06", {237, 66, 67}, "[)>\x1E" "06\x1D" "AB\x1E\x04"},
        {"macro 05 alone", {236}, "[)>\x1E" "05\x1D\x1E\x04"},
        {"after structured append", {233, 0x21, 1, 1, 237, 66}, "[)>\x1E" "06\x1D" "A\x1E\x04"},
        {"macro then pads", {237, 66, 129, Pad253(4)}, "[)>\x1E" "06\x1D" "A\x1E\x04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const Decoded d = Decode(c.Codewords);
        EXPECT_EQ(d.Result, 1);
        EXPECT_EQ(d.Text, c.Text);
    }
}

// Every scheme stays within the text block.
TEST(DmData, OutputNeverExceedsTwiceTheCodewords) {
    // Digit pairs are the densest input here: 50 codewords make 100 characters. The C40 case makes
    // 9 from 7.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        std::vector<std::uint8_t>(50, 229),                                 // digit pairs
        Join({{230}, Pair(4, 4, 4), Pair(4, 4, 4), Pair(4, 4, 4)}),        // C40
        Join({{240}, {0x04, 0x20, 0xC4}, {0x04, 0x20, 0xC4}}),             // EDIFACT
        Join({{230}, Pair(1, 30, 0), Pair(13, 1, 30)}),                     // shifts
    };
    for (const auto& codewords : inputs) {
        const Decoded d = Decode(codewords);
        EXPECT_EQ(d.Result, 1);
        EXPECT_LE(d.Text.size(), static_cast<std::size_t>(TextBlockBytes(static_cast<int>(codewords.size()))));
    }
}

}  // namespace
}  // namespace talv::datamatrix

namespace talv::datamatrix {
namespace {

// Codewords straight from a damaged symbol: any sequence decodes within its
// text block, however it ends.
TEST(DmData, RandomCodewordsStayInBounds) {
    // The fixed seed gives the same sequences on each run, so a failing trial can be repeated.
    std::uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so higher ones are taken.
        return static_cast<std::uint8_t>(state >> 16);
    };
    for (int trial = 0; trial < 3000; ++trial) {
        // Lengths run from 1 to 200; never 0, as the first codeword is accessed below.
        std::vector<std::uint8_t> codewords(static_cast<std::size_t>(1 + trial % 200));
        for (auto& c : codewords) c = next();
        // Steer some sequences into each latch.
        const std::uint8_t latches[] = {230, 231, 238, 239, 240, 233, 235, 237};
        // Every third trial starts with a latch or header codeword. As 3 and 8 share no factor,
        // all eight come up once in 24 trials.
        codewords[0] = trial % 3 == 0 ? latches[trial % 8] : codewords[0];
        const Decoded d = Decode(codewords);
        ASSERT_LE(d.Text.size(), static_cast<std::size_t>(TextBlockBytes(static_cast<int>(codewords.size()))));
        ASSERT_TRUE(d.Result == 0 || d.Result == 1);
    }
}

// A value pair of two 0 codewords stands for no triple (it would be -1):
// each triple scheme refuses it instead of reading outside its character set.
TEST(DmData, ZeroValuePairIsRefusedByEveryTripleScheme) {
    for (std::uint8_t latch : {230, 239, 238}) {  // C40, Text, X12
        const Decoded d = Decode({latch, 0, 0, 129});
        // The cast prints the latch as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(d.Result, kDataInvalid) << int(latch);
        EXPECT_TRUE(d.Text.empty()) << int(latch);
    }
}

}  // namespace
}  // namespace talv::datamatrix
