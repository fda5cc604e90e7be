#include "pdf417/pdf417_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/tracked_alloc.h"

namespace talv::pdf417 {
namespace {

using image::SymbolNode;

struct Decoded {
    int Ok = 0;
    std::string Text;
    SymbolNode Node{};
};

// Decodes data codewords (without the descriptor, which is added) followed
// by two stand-in error-correction codewords.
Decoded Decode(const std::vector<std::int32_t>& data, SymbolNode* keep = nullptr) {
    std::vector<std::int32_t> c;
    c.push_back(static_cast<std::int32_t>(data.size()) + 1);
    c.insert(c.end(), data.begin(), data.end());
    c.push_back(17);
    c.push_back(18);
    const auto before = c;
    Decoded d;
    d.Ok = DecodeCodewords(c.data(), static_cast<std::int32_t>(c.size()), &d.Node);
    EXPECT_EQ(c, before);  // the end marker is taken out again
    if (d.Node.Text != nullptr) d.Text.assign(reinterpret_cast<char*>(d.Node.Text), d.Node.TextLength);
    if (keep != nullptr) {
        *keep = d.Node;
    } else {
        std::free(d.Node.Text);
        std::free(d.Node.Auxiliary);
    }
    return d;
}

TEST(Pdf417Data, CompactionModes) {
    struct Case {
        const char* Name;
        std::vector<std::int32_t> Data;
        std::string Text;
    } const cases[] = {
        {"alpha pair", {1}, "AB"},
        // ISO/IEC 15438 text example "PDF417": P D, F latch-mixed, 4 1, 7 pad.
        {"text with latch", {453, 178, 121, 239}, "PDF417"},
        {"lower latch and alpha shift", {27 * 30 + 0, 27 * 30 + 0, 1 * 30 + 26}, "aAb "},
        {"punctuation shift is undone", {29 * 30 + 10, 0}, "!AA"},
        {"punctuation latch stays", {28 * 30 + 25, 10 * 30 + 0, 29 * 30 + 0}, "!;A"},
        {"mixed space and digits", {28 * 30 + 1, 26 * 30 + 2}, "1 2"},
        {"numeric drops the leading 1", {902, 123}, "23"},
        // 1 000 213 298 174 000 as base 900: 1, 624, 434, 632, 282, 200
        {"numeric group", {902, 1, 624, 434, 632, 282, 200}, "000213298174000"},
        {"numeric then text", {902, 123, 900, 1}, "23AB"},
        // 1 2 3 4 5 in base 900 is 0x009919A7F3C5.
        {"six bytes", {924, 1, 2, 3, 4, 5}, std::string("\x00\x99\x19\xA7\xF3\xC5", 6)},
        {"four leftover bytes", {901, 97, 98, 233, 99}, "ab\xE9" "c"},
        // After 901 a final run of five codewords is five bytes.
        {"five leftover bytes", {901, 233, 232, 231, 230, 229, 900}, "\xE9\xE8\xE7\xE6\xE5"},
        {"group and tail", {901, 1, 2, 3, 4, 5, 65}, std::string("\x00\x99\x19\xA7\xF3\xC5" "A", 7)},
        {"byte shift", {0 * 30 + 1, 913, 200, 2 * 30 + 3}, "AB\xC8" "CD"},
        {"two byte shifts", {913, 65, 913, 66}, "AB"},
        {"eci 0 is skipped", {927, 0, 1}, "AB"},
        {"utf-8 bytes pass", {927, 26, 901, 0xC3, 0xA9}, "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.Data);
        EXPECT_EQ(d.Ok, 1) << c.Name;
        EXPECT_EQ(d.Text, c.Text) << c.Name;
    }
}

// With ECI designators the text is UTF-8, each part translated from the
// character set named before it.
TEST(Pdf417Data, EciDesignatorsGiveUtf8) {
    struct Case {
        const char* Name;
        std::vector<std::int32_t> Data;
        std::string Text;
    } const cases[] = {
        {"latin-1", {927, 3, 901, 0xE9}, "\xC3\xA9"},
        {"code page 437 by eci 0", {927, 0, 901, 0x82}, "\xC3\xA9"},
        {"greek", {927, 9, 901, 0xE1}, "\xCE\xB1"},
        {"windows 1252 euro sign", {927, 23, 901, 0x80}, "\xE2\x82\xAC"},
        {"utf-8 as it is after ascii text", {1, 927, 26, 901, 0xC3, 0xA9}, "AB\xC3\xA9"},
        // Cyrillic A in ISO 8859-5, then Latin Z with acute in ISO 8859-2
        // by a byte shift from text.
        {"sets in turn", {927, 7, 901, 0xB0, 927, 4, 900, 913, 0xAC}, "\xD0\x90\xC5\xB9"},
        // Six bytes in five codewords run on across the designator.
        {"byte group before a designator", {927, 3, 901, 391, 893, 537, 426, 108, 927, 9, 0xE1},
         "\xC3\xA9\xC3\xA8\xC3\xA7\xC3\xA6\xC3\xA5\xC3\xA4\xCE\xB1"},
        {"unknown set without data", {927, 28, 927, 3, 901, 0xE9}, "\xC3\xA9"},
        {"shift jis two bytes and a half-width kana", {927, 20, 901, 0x93, 0x5F, 0xB1}, "\xE7\x82\xB9\xEF\xBD\xB1"},
        {"gb 2312", {927, 29, 901, 0xB0, 0xA1}, "\xE5\x95\x8A"},
        // A designator inside the control block leaves the data as it is.
        {"designator in the control block", {901, 0xE9, 928, 111, 100, 7, 923, 0, 927, 3, 1}, "\xE9"},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.Data);
        EXPECT_EQ(d.Ok, 1) << c.Name;
        EXPECT_EQ(d.Text, c.Text) << c.Name;
    }
    // Bytes that no named set translates fail.
    EXPECT_EQ(Decode({901, 0xE9, 927, 3, 901, 0xE9}).Ok, 0);  // beyond ASCII before the designator
    EXPECT_EQ(Decode({927, 27, 901, 0xE9}).Ok, 0);            // beyond ASCII
    EXPECT_EQ(Decode({927, 5, 901, 0xA5}).Ok, 0);             // undefined in ISO 8859-3
    EXPECT_EQ(Decode({927, 28, 901, 0xA4, 0x40}).Ok, 0);      // Big5, not translated
    EXPECT_EQ(Decode({927, 20, 901, 0x93, 927, 3, 1}).Ok, 0); // half a Shift JIS character
    EXPECT_EQ(Decode({927, 29, 901, 0xB0, 0x41}).Ok, 0);      // no GB 2312 pair
    EXPECT_EQ(Decode({926, 5, 5, 1}).Ok, 0);                  // a general-purpose set
    // Five codewords that could each be a byte, before a designator.
    EXPECT_EQ(Decode({927, 3, 901, 65, 66, 67, 68, 69, 927, 9, 0xE1}).Ok, 0);
}

TEST(Pdf417Data, Failures) {
    // What no encoder writes fails rather than give text not printed.
    EXPECT_EQ(Decode({927, 30, 1}).Ok, 0);            // a character set not translated
    EXPECT_EQ(Decode({925, 1, 1}).Ok, 0);             // a user-defined character set
    EXPECT_EQ(Decode({1, 922, 2}).Ok, 0);             // a macro terminator outside a control block
    EXPECT_EQ(Decode({1, 923, 2}).Ok, 0);
    EXPECT_EQ(Decode({1, 910, 2}).Ok, 0);             // reserved
    EXPECT_EQ(Decode({1, 921}).Ok, 0);                // reader initialisation after the start
    EXPECT_EQ(Decode({902, 200}).Ok, 0);              // numeric group without its leading 1
    EXPECT_EQ(Decode({901, 256}).Ok, 0);              // a single byte above 255
    EXPECT_EQ(Decode({924, 899, 899, 899, 899, 899}).Ok, 0);  // five codewords beyond six bytes
    EXPECT_EQ(Decode({901, 65, 913, 66}).Ok, 0);      // a byte shift outside text
    EXPECT_EQ(Decode({1, 913, 300}).Ok, 0);           // a shifted byte above 255
    EXPECT_EQ(Decode({921, 1}).Ok, 0);                // reader initialisation
    EXPECT_EQ(Decode({928, 111, 100}).Ok, 0);         // control block of two codewords
    // A descriptor beyond the codewords read.
    std::vector<std::int32_t> c = {40, 1, 2, 3};
    SymbolNode node{};
    EXPECT_EQ(DecodeCodewords(c.data(), 4, &node), 0);
    c[0] = 4;
    EXPECT_EQ(DecodeCodewords(c.data(), 4, &node), 0);
    c[0] = 3;
    EXPECT_EQ(DecodeCodewords(c.data(), 4, &node), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(node.Text), node.TextLength), "ABAC");
    std::free(node.Text);
}

TEST(Pdf417Data, FullNumericGroupOfFifteen) {
    // 1 followed by 44 nines, the largest group of fifteen, in base 900;
    // then one more codeword (123) as a group of its own.
    std::vector<std::int32_t> group(15, 0);
    {
        // Long division of the decimal digits by 900, most significant first.
        std::string digits = "1" + std::string(44, '9');
        for (int k = 14; k >= 0; --k) {
            std::string quotient;
            int remainder = 0;
            for (char ch : digits) {
                remainder = remainder * 10 + (ch - '0');
                quotient += static_cast<char>('0' + remainder / 900);
                remainder %= 900;
            }
            group[static_cast<std::size_t>(k)] = remainder;
            digits = quotient;
        }
    }
    std::vector<std::int32_t> data = {902};
    data.insert(data.end(), group.begin(), group.end());
    data.push_back(123);
    const Decoded d = Decode(data);
    EXPECT_EQ(d.Ok, 1);
    EXPECT_EQ(d.Text, std::string(44, '9') + "23");
    // 900^15 - 1 starts with a 2: no encoder makes it.
    EXPECT_EQ(Decode(std::vector<std::int32_t>(16, 899)).Ok, 1);  // text mode: fine
    std::vector<std::int32_t> wild = {902};
    for (int i = 0; i < 15; ++i) wild.push_back(899);
    EXPECT_EQ(Decode(wild).Ok, 0);
}

TEST(Pdf417Data, MacroBlockWithEveryField) {
    // Text "AB", then 928, segment index 00001 (111 101), file id 123 456,
    // file name "AB", segment count 00003, time stamp, sender, addressee,
    // file size, checksum, an unknown designator, and the last-segment mark.
    const std::vector<std::int32_t> data = {
        1, 928, 111, 101, 123, 456,
        923, 0, 1,
        923, 1, 111, 103,
        923, 2, 1, 2, 3, 4, 5, 6,
        923, 3, 2,
        923, 4, 3,
        923, 5, 0, 0, 1, 5,
        923, 6, 111, 105,
        923, 9, 7, 8,
        922};
    SymbolNode node{};
    const Decoded d = Decode(data, &node);
    ASSERT_EQ(d.Ok, 1);
    EXPECT_EQ(d.Text, "AB");
    EXPECT_EQ(node.MessageFlags, 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000);
    ASSERT_NE(node.Auxiliary, nullptr);
    EXPECT_EQ(node.MessageWords[kSegmentIndex], 1);
    ASSERT_EQ(node.MessageWords[kFileIdLength], 2);
    const auto* id = reinterpret_cast<const std::int32_t*>(node.MessageWords[kFileId]);
    EXPECT_EQ(id[0], 123);
    EXPECT_EQ(id[1], 456);
    EXPECT_STREQ(reinterpret_cast<const char*>(node.MessageWords[kFileName]), "AB");
    EXPECT_EQ(node.MessageWords[kSegmentCount], 3);
    // 1, 2, 3, 4, 5, 6 in base 900 without its leading digit.
    EXPECT_EQ(static_cast<long long>(node.MessageWords[kTimeStamp]),
              sizeof(std::intptr_t) >= 8 ? 91804390244506LL : 0x7FFFFFFFLL);  // saturates in 32 bits
    EXPECT_STREQ(reinterpret_cast<const char*>(node.MessageWords[kSender]), "AC");
    EXPECT_STREQ(reinterpret_cast<const char*>(node.MessageWords[kAddressee]), "AD");
    EXPECT_EQ(node.MessageWords[kFileSize], 5);        // 0 0 1 5 is 905 -> "05"
    EXPECT_EQ(node.MessageWords[kChecksum], 5);        // 100005
    std::free(node.Text);
    std::free(node.Auxiliary);
}

TEST(Pdf417Data, ShortAndMalformedMacroBlocks) {
    struct Case {
        std::vector<std::int32_t> Data;
        int Ok;
        std::intptr_t Flags;
    } const cases[] = {
        {{928, 111, 100, 7}, 1, 0x100},              // middle segment, file id only
        {{928, 111, 100, 7, 922}, 1, 0x20100},
        {{928, 111, 100, 922}, 1, 0x20100},
        {{928, 111}, 0, 0},                           // too short
        {{928, 111, 900, 7}, 0, 0},                   // segment index not numeric
        {{928, 111, 100, 7, 923, 1}, 0, 0},           // numeric field without codewords
        {{928, 111, 100, 7, 923, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 0, 0},
        {{928, 111, 100, 7, 923}, 1, 0x10100},       // designator missing
        {{928, 111, 100, 7, 923, 0, 927, 5}, 0, 0},   // text field fails
        {{928, 111, 100, 7, 923, 0, 1, 928, 3}, 1, 0x10300},
    };
    int index = 0;
    for (const Case& c : cases) {
        SymbolNode node{};
        const Decoded d = Decode(c.Data, &node);
        EXPECT_EQ(d.Ok, c.Ok) << index;
        if (c.Ok) {
            EXPECT_EQ(node.MessageFlags, c.Flags) << index;
        }
        std::free(node.Text);
        std::free(node.Auxiliary);
        ++index;
    }
}

TEST(Pdf417Data, RepeatedDecodingReplacesTextAndBlock) {
    std::vector<std::int32_t> c = {6, 1, 928, 111, 100, 7, 0, 0};
    SymbolNode node{};
    ASSERT_EQ(DecodeCodewords(c.data(), 8, &node), 1);
    ASSERT_NE(node.Auxiliary, nullptr);
    c = {2, 2, 0};
    ASSERT_EQ(DecodeCodewords(c.data(), 3, &node), 1);  // releases the old text and block
    EXPECT_EQ(node.Auxiliary, nullptr);
    EXPECT_EQ(node.MessageFlags, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(node.Text), node.TextLength), "AC");
    std::free(node.Text);
}

}  // namespace
}  // namespace talv::pdf417
