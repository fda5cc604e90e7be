// Format and version information and the data stream, from bits made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qrcode/qr_data.h"
#include "qrcode/qr_layout.h"
#include "runtime/tracked_alloc.h"

namespace talv::qrcode {
namespace {

// Runs through all 32 values of the five format bits. Two codewords differ in at least seven bits,
// so at most one can lie within three bits of what was read.
TEST(QrFormat, NearestCodewordWithinThreeBits) {
    for (std::uint32_t data = 0; data < 32; ++data) {
        const std::uint32_t codeword = FormatCodeword(data) ^ kFormatMask;
        EXPECT_EQ(DecodeFormat(codeword, codeword, kFormatMask), static_cast<int>(data));
        // Three flipped bits; two in one copy and four in the other.
        EXPECT_EQ(DecodeFormat(codeword ^ 0x4101, codeword ^ 0x4101, kFormatMask), static_cast<int>(data));
        // One good copy is enough: the first is two bits off and decides, although the second is
        // too far away.
        EXPECT_EQ(DecodeFormat(codeword ^ 0x0101, codeword ^ 0xF000, kFormatMask), static_cast<int>(data));
        // With both copies four bits off, the answer is -1 and not a guess at the nearest value.
        EXPECT_EQ(DecodeFormat(codeword ^ 0x0F00, codeword ^ 0xF000, kFormatMask), -1);
        // Micro QR uses the same codewords under another mask, so the mask passed in must match
        // the symbol type. Such a symbol has only one copy, which is therefore given twice.
        const std::uint32_t micro = FormatCodeword(data) ^ kMicroFormatMask;
        EXPECT_EQ(DecodeFormat(micro ^ 0x0003, micro ^ 0x0003, kMicroFormatMask), static_cast<int>(data));
    }
    // Levels: format bits 01 L, 00 M, 11 Q, 10 H.
    EXPECT_EQ(LevelFromFormatBits(1), kLevelL);
    EXPECT_EQ(LevelFromFormatBits(0), kLevelM);
    EXPECT_EQ(LevelFromFormatBits(3), kLevelQ);
    EXPECT_EQ(LevelFromFormatBits(2), kLevelH);
}

TEST(QrFormat, VersionInformation) {
    // Codewords of ISO/IEC 18004 Annex D.
    EXPECT_EQ(VersionCodeword(7), 0x07C94u);
    EXPECT_EQ(VersionCodeword(21), 0x15683u);
    EXPECT_EQ(VersionCodeword(40), 0x28C69u);
    // Symbols below version 7 carry no version information.
    for (int v = 7; v <= 40; ++v) {
        const std::uint32_t codeword = VersionCodeword(static_cast<std::uint32_t>(v));
        // Three flipped bits in the first copy. The second copy is 0, which the last check shows
        // to be too far from every codeword, so the first has to decide alone.
        EXPECT_EQ(DecodeVersion(codeword ^ 0x20401, 0), v);
    }
    EXPECT_EQ(DecodeVersion(0, 0), -1);  // too far from every codeword
}

TEST(QrTables, CapacitiesMatchTheStandard) {
    EXPECT_EQ(TotalCodewords(1), 26);
    EXPECT_EQ(TotalCodewords(7), 196);
    EXPECT_EQ(TotalCodewords(40), 3706);
    // The table starts at version 1, so index 31 is version 32.
    EXPECT_EQ(kAlignmentTable[31].Centres[5], 138);
}

// Bits written most significant first.
class Bits {
public:
    // Takes the lowest count bits of value, so Put(1, 4) appends 0001. Returning *this lets a
    // stream be written as one chain of mode, count, data and terminator.
    Bits& Put(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1) != 0);
        return *this;
    }
    // Fills up with zero bits to the given size and drops bits beyond it. Bit 9, for example,
    // lands in byte 1 as 0x80 >> 1 = 0x40.
    std::vector<std::uint8_t> Bytes(int size) const {
        std::vector<std::uint8_t> bytes(size, 0);
        for (std::size_t i = 0; i < bits_.size() && i / 8 < bytes.size(); ++i) {
            if (bits_[i]) bytes[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        }
        return bytes;
    }

private:
    std::vector<bool> bits_;
};

struct Decoded {
    bool Ok = false;
    std::string Text;
    // Only the flags and message words may be read here after DecodeBits: its Text pointer has
    // already been freed, and the content lives on in the string above.
    image::SymbolNode Node{};
};

// A bitCount of -1 stands for the whole buffer. Micro QR tests pass it themselves, because their
// data may end inside a byte.
Decoded DecodeBits(const Bits& bits, int version, bool micro = false, int byteCount = 40, int bitCount = -1) {
    Decoded out;
    const auto bytes = bits.Bytes(byteCount);
    out.Ok = DecodeStream(bytes.data(), byteCount, bitCount < 0 ? 8 * byteCount : bitCount, version, micro,
                          &out.Node) == kStreamComplete;
    if (out.Ok) {
        // Copied by length, since decoded bytes may include zeros.
        out.Text.assign(reinterpret_cast<const char*>(out.Node.Text), static_cast<std::size_t>(out.Node.TextLength));
        runtime::TrackedFree(out.Node.Text);
    }
    return out;
}

TEST(QrStream, ModesDecode) {
    // "01234567" numeric, version 1 (10-bit count).
    Decoded d = DecodeBits(Bits().Put(1, 4).Put(8, 10).Put(12, 10).Put(345, 10).Put(67, 7).Put(0, 4), 1);
    // Digits are packed in threes into 10 bits, so 012 is stored as 12; the two left over, 67,
    // take 7 bits.
    EXPECT_TRUE(d.Ok);
    EXPECT_EQ(d.Text, "01234567");
    // "AC-42" alphanumeric.
    d = DecodeBits(Bits().Put(2, 4).Put(5, 9).Put(10 * 45 + 12, 11).Put(41 * 45 + 4, 11).Put(2, 6).Put(0, 4), 1);
    // A pair is stored as first * 45 + second: A is 10 and C is 12, giving 462. The odd last
    // character takes 6 bits.
    EXPECT_EQ(d.Text, "AC-42");
    // Bytes with a 16-bit count from version 10.
    d = DecodeBits(Bits().Put(4, 4).Put(2, 16).Put(0xE9, 8).Put(0x00, 8).Put(0, 4), 10);
    // The explicit length keeps the zero byte, where a plain literal would end.
    EXPECT_EQ(d.Text, std::string("\xE9\0", 2));
    // Kanji 0x935F and 0xE4AA as Shift JIS bytes.
    d = DecodeBits(Bits().Put(8, 4).Put(2, 8).Put(0x0D9F, 13).Put(0x1AAA, 13).Put(0, 4), 1);
    // 0x935F less 0x8140 is 0x121F, and 0x12 * 0xC0 + 0x1F = 0x0D9F. The second character lies in
    // the upper range, where 0xC140 is subtracted instead.
    EXPECT_EQ(d.Text, "\x93\x5F\xE4\xAA");
    // Micro QR M2: numeric (mode bit 0), 4-bit count, terminator of 5 zeros.
    d = DecodeBits(Bits().Put(0, 1).Put(3, 4).Put(123, 10).Put(0, 5), 2, true, 5, 40);
    EXPECT_EQ(d.Text, "123");
    // M1 has no mode indicator.
    d = DecodeBits(Bits().Put(2, 3).Put(42, 7).Put(0, 3), 1, true, 3, 20);
    // M1 has 20 data bits, so only half of the third byte belongs to the stream.
    EXPECT_EQ(d.Text, "42");
}

TEST(QrStream, HeadersAndFnc1) {
    // Structured append 2 of 3 (parity 0x5A), ECI 26, then "A".
    Decoded d = DecodeBits(Bits().Put(3, 4).Put(1, 4).Put(2, 4).Put(0x5A, 8).Put(7, 4).Put(26, 8).Put(2, 4).Put(1, 9)
                        .Put(10, 6).Put(0, 4),
                    1);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.Text, "A");
    EXPECT_EQ(d.Node.MessageFlags, kStructuredAppendFlag | kEciFlag);
    // The stream holds the position counted from 0 and the total less one, 1 and 2 here; the node
    // gives them as 2 and 3.
    EXPECT_EQ(d.Node.MessageWords[kWordSymbolPosition], 2);
    EXPECT_EQ(d.Node.MessageWords[kWordSymbolTotal], 3);
    EXPECT_EQ(d.Node.MessageWords[kWordParity], 0x5A);
    EXPECT_EQ(d.Node.MessageWords[kWordEci], 26);
    // Two- and three-byte ECI designators.
    d = DecodeBits(Bits().Put(7, 4).Put(0x80 | 3, 8).Put(0x84, 8).Put(4, 4).Put(1, 8).Put('x', 8).Put(0, 4), 1);
    // The leading bits 10 announce two bytes, which leaves 3 * 256 + 0x84 = 900.
    EXPECT_EQ(d.Node.MessageWords[kWordEci], 900);
    d = DecodeBits(Bits().Put(7, 4).Put(0xC0 | 0x0F, 8).Put(0x423F, 16).Put(4, 4).Put(1, 8).Put('x', 8).Put(0, 4), 1);
    // The leading bits 110 announce three bytes; 0x0F423F is 999999, the largest value allowed.
    EXPECT_EQ(d.Node.MessageWords[kWordEci], 999999);
    // GS1: '%' in alphanumeric is the separator, "%%" a percent sign.
    d = DecodeBits(Bits().Put(5, 4).Put(2, 4).Put(5, 9).Put(1 * 45 + 38, 11).Put(2 * 45 + 38, 11).Put(38, 6).Put(0, 4), 1);
    ASSERT_TRUE(d.Ok);
    // The literal is split because \x1D would otherwise take the following 2 as another hex digit.
    EXPECT_EQ(d.Text, "1\x1D" "2%");
    EXPECT_EQ(d.Node.MessageFlags, kGs1Flag);
    // FNC1 in second position with application indicator 'a' (97 + 100).
    d = DecodeBits(Bits().Put(9, 4).Put(197, 8).Put(4, 4).Put(1, 8).Put('q', 8).Put(0, 4), 1);
    EXPECT_EQ(d.Node.MessageFlags, kAimFlag);
    // The indicator is stored as read, without taking off the 100.
    EXPECT_EQ(d.Node.MessageWords[kWordApplicationIndicator], 197);
}

TEST(QrStream, EveryValueFromTheImageIsChecked) {
    // Each stream breaks one rule at or near its limit where there is one: the largest valid pair
    // is 44 * 45 + 44 = 2024, so 2025 is the first bad one. Kanji value 189 gives 0x81FD, just
    // past the last trail byte 0xFC.
    const struct {
        const char* What;
        Bits Stream;
        int Version;
    } cases[] = {
        {"numeric count beyond the data", Bits().Put(1, 4).Put(1023, 10), 1},
        {"three digits of 1000 or more", Bits().Put(1, 4).Put(3, 10).Put(1000, 10), 1},
        {"two digits of 100 or more", Bits().Put(1, 4).Put(2, 10).Put(100, 7), 1},
        {"alphanumeric pair of 45 * 45", Bits().Put(2, 4).Put(2, 9).Put(2025, 11), 1},
        {"byte count beyond the data", Bits().Put(4, 4).Put(200, 8), 1},
        {"Kanji outside Shift JIS", Bits().Put(8, 4).Put(1, 8).Put(189, 13), 1},
        {"ECI designator 111xxxxx", Bits().Put(7, 4).Put(0xE0, 8), 1},
        {"ECI value above 999999", Bits().Put(7, 4).Put(0xDF, 8).Put(0xFFFF, 16), 1},
        {"structured append after data", Bits().Put(4, 4).Put(1, 8).Put('a', 8).Put(3, 4).Put(0x12, 8).Put(0, 8), 1},
        {"structured append index beyond total", Bits().Put(3, 4).Put(5, 4).Put(2, 4).Put(0, 8), 1},
        {"FNC1 after data", Bits().Put(4, 4).Put(1, 8).Put('a', 8).Put(5, 4), 1},
        {"application indicator 150", Bits().Put(9, 4).Put(150, 8), 1},
        {"mode 1101 (GB 2312)", Bits().Put(13, 4).Put(1, 4).Put(1, 8), 1},
        {"reserved mode 0110", Bits().Put(6, 4), 1},
        {"nothing but a terminator", Bits().Put(0, 4), 1},
    };
    // The streams are padded to 40 bytes, or 320 bits, so a count of 200 bytes cannot be met.
    for (const auto& c : cases) EXPECT_FALSE(DecodeBits(c.Stream, c.Version).Ok) << c.What;
    // Micro QR: mode 4..7 does not exist in M4; an M2 count beyond the data.
    EXPECT_FALSE(DecodeBits(Bits().Put(4, 3).Put(1, 5), 4, true, 16, 128).Ok);
    // Seven alphanumeric characters need 3 * 11 + 6 = 39 bits, but 36 remain after the mode bit
    // and the 3-bit count.
    EXPECT_FALSE(DecodeBits(Bits().Put(1, 1).Put(7, 3).Put(2025, 11).Put(0, 21), 2, true, 5, 40).Ok);
}

}  // namespace
}  // namespace talv::qrcode
