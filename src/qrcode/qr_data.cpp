/*
 * Turns the data bits of a QR symbol into text bytes and message fields on a node. DecodeStream
 * allocates the text and starts a StreamDecoder, whose Run loop reads a mode, then a character
 * count and the segment's characters, until the data ends or something is invalid. The segment
 * methods share one bit position and one output length, and they check that enough bits are left
 * before reading, because BitReader does not. Flags and message words are written to the node as
 * they are met, so they can be set even when a later segment fails; the text is attached only on
 * success.
 */
#include "qrcode/qr_data.h"

#include "runtime/tracked_buffer.h"

namespace talv::qrcode {

namespace {

// A character's index is its code value, 0 to 44; the 46th element is the terminating zero.
constexpr char kAlphanumeric[46] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
constexpr std::uint8_t kGroupSeparator = 0x1D;

// Takes bits from the highest of each byte down: position 10 is in byte 1, shifted right by 5.
class BitReader {
public:
    BitReader(const std::uint8_t* data, int bitCount) : data_(data), bits_(bitCount) {}
    int Left() const { return bits_ - pos_; }
    // count <= 24 bits, which the caller made sure are there.
    std::uint32_t Read(int count) {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i, ++pos_) {
            value = (value << 1) | ((data_[pos_ >> 3] >> (7 - (pos_ & 7))) & 1u);
        }
        return value;
    }
    // Reads ahead without moving, so that a failed terminator test leaves the mode bits in place.
    std::uint32_t Peek(int count) const {
        std::uint32_t value = 0;
        for (int i = 0, p = pos_; i < count; ++i, ++p) value = (value << 1) | ((data_[p >> 3] >> (7 - (p & 7))) & 1u);
        return value;
    }

private:
    const std::uint8_t* data_;
    int bits_;
    int pos_ = 0;
};

enum class Mode { Numeric, Alphanumeric, Byte, Kanji, Eci, Fnc1First, Fnc1Second, StructuredAppend, End, Invalid };

// Serves a single pass over one stream. It writes into the caller's text buffer, which it does not
// own, and Put refuses bytes beyond its capacity.
class StreamDecoder {
public:
    StreamDecoder(const std::uint8_t* data, int bitCount, int version, bool micro, std::uint8_t* text, int capacity)
        : in_(data, bitCount), version_(version), micro_(micro), text_(text), capacity_(capacity) {}

    int Run(image::SymbolNode* node);
    int Length() const { return length_; }

private:
    Mode NextMode();
    int CountBits(Mode mode) const;
    bool Put(std::uint32_t byte) {
        if (length_ >= capacity_) return false;
        text_[length_++] = static_cast<std::uint8_t>(byte);
        return true;
    }
    bool Numeric(int count);
    bool Alphanumeric(int count);
    bool Bytes(int count);
    bool Kanji(int count);
    bool Eci(image::SymbolNode* node);

    BitReader in_;
    int version_;
    bool micro_;
    std::uint8_t* text_;
    int capacity_;
    int length_ = 0;
    // Once set, it stays set and changes how the alphanumeric segments that follow treat '%'.
    bool gs1_ = false;
    // Set after the first data segment, even one with a count of zero; an FNC1 after that is
    // rejected.
    bool dataSeen_ = false;
};

Mode StreamDecoder::NextMode() {
    if (micro_) {
        // The terminator is 2 v + 1 zero bits; it may be cut short where the
        // symbol is full.
        const int terminator = 2 * version_ + 1;
        // The zero bits equal a numeric mode and a numeric count of zero, (v - 1) + (v + 2) bits,
        // so they cannot hide a segment with characters. Nor does one fit in what is left
        // otherwise: in M2 a single digit takes 1 + 4 + 4 = 9 bits against a terminator of 5.
        if (in_.Left() <= terminator || in_.Peek(terminator) == 0) return Mode::End;
        // M1 has no mode indicator: every segment is numeric.
        constexpr Mode kModes[4] = {Mode::Numeric, Mode::Alphanumeric, Mode::Byte, Mode::Kanji};
        // The indicator is version - 1 bits wide, so M1 reads nothing and gets 0. The three bits
        // of M4 can also yield 4 to 7, which have no mode.
        const std::uint32_t value = in_.Read(version_ - 1);
        return value < 4 ? kModes[value] : Mode::Invalid;
    }
    // The terminator may be cut short at the end of the data, so fewer than four bits are an end
    // and not an error.
    if (in_.Left() < 4) return Mode::End;
    switch (in_.Read(4)) {
        case 0: return Mode::End;
        case 1: return Mode::Numeric;
        case 2: return Mode::Alphanumeric;
        case 3: return Mode::StructuredAppend;
        case 4: return Mode::Byte;
        case 5: return Mode::Fnc1First;
        case 7: return Mode::Eci;
        case 8: return Mode::Kanji;
        case 9: return Mode::Fnc1Second;
        default: return Mode::Invalid;  // 6, 10 .. 15 and the GB 2312 mode 13
    }
}

// Expects one of the four data modes; others would be given the Kanji width. Widths grow with the
// version: a byte count takes 8 bits in version 9 and 16 in version 10, a numeric count 3 bits in
// M1 and 6 in M4.
int StreamDecoder::CountBits(Mode mode) const {
    const int index = mode == Mode::Numeric ? 0 : mode == Mode::Alphanumeric ? 1 : mode == Mode::Byte ? 2 : 3;
    if (micro_) {
        constexpr int kMicroBase[4] = {2, 1, 1, 0};
        return kMicroBase[index] + version_;
    }
    constexpr int kBits[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
    const int group = version_ <= 9 ? 0 : version_ <= 26 ? 1 : 2;
    return kBits[group][index];
}

bool StreamDecoder::Numeric(int count) {
    // Three digits take 10 bits, a remaining pair 7 and a single digit 4: eight digits need 2 * 10
    // + 7 = 27.
    const int need = (count / 3) * 10 + (count % 3 == 2 ? 7 : count % 3 == 1 ? 4 : 0);
    if (in_.Left() < need) return false;
    while (count > 0) {
        const int digits = count >= 3 ? 3 : count;
        const std::uint32_t value = in_.Read(digits == 3 ? 10 : digits == 2 ? 7 : 4);
        const std::uint32_t limit = digits == 3 ? 1000 : digits == 2 ? 100 : 10;
        // Ten bits can hold up to 1023, so 1000 to 1023 are no digit group. Leading zeros are
        // kept: 7 in a full group becomes 007.
        if (value >= limit) return false;
        if (digits == 3 && !Put('0' + value / 100)) return false;
        if (digits >= 2 && !Put('0' + value / 10 % 10)) return false;
        if (!Put('0' + value % 10)) return false;
        count -= digits;
    }
    return true;
}

bool StreamDecoder::Alphanumeric(int count) {
    const int need = (count / 2) * 11 + (count % 2) * 6;
    if (in_.Left() < need) return false;
    const int start = length_;
    while (count > 0) {
        if (count >= 2) {
            const std::uint32_t value = in_.Read(11);
            // A pair is first * 45 + second: 462 is 10 * 45 + 12, giving "AC". The values 2025 to
            // 2047 fit the 11 bits but stand for no pair.
            if (value >= 45 * 45) return false;
            if (!Put(static_cast<std::uint8_t>(kAlphanumeric[value / 45])) ||
                !Put(static_cast<std::uint8_t>(kAlphanumeric[value % 45]))) {
                return false;
            }
            count -= 2;
        } else {
            const std::uint32_t value = in_.Read(6);
            if (value >= 45 || !Put(static_cast<std::uint8_t>(kAlphanumeric[value]))) return false;
            count -= 1;
        }
    }
    if (gs1_) {
        // Under FNC1 a lone '%' is the separator and "%%" a percent sign.
        int out = start;
        // Rewrites in place, which works because out never gets ahead of i. Starting at this
        // segment's first character leaves a '%' from earlier segments alone. Pairs are matched
        // from the left, so "%%%" becomes a percent sign and a separator.
        for (int i = start; i < length_; ++i) {
            if (text_[i] == '%') {
                if (i + 1 < length_ && text_[i + 1] == '%') {
                    text_[out++] = '%';
                    ++i;
                } else {
                    text_[out++] = kGroupSeparator;
                }
            } else {
                text_[out++] = text_[i];
            }
        }
        length_ = out;
    }
    return true;
}

bool StreamDecoder::Bytes(int count) {
    if (in_.Left() < 8 * count) return false;
    for (int i = 0; i < count; ++i) {
        if (!Put(in_.Read(8))) return false;
    }
    return true;
}

bool StreamDecoder::Kanji(int count) {
    if (in_.Left() < 13 * count) return false;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t value = in_.Read(13);
        // Undoes the packing of a double-byte code into 13 bits: 3487 is 18 * 192 + 31, so code is
        // 0x121F, and adding 0x8140 gives 0x935F. From 0x1F00 on the codes belong to the upper
        // range, which starts at 0x1F00 + 0xC140 = 0xE040.
        std::uint32_t code = (value / 0xC0) << 8 | (value % 0xC0);
        code += code < 0x1F00 ? 0x8140 : 0xC140;
        // Shift JIS double-byte ranges the mode can carry.
        const std::uint32_t second = code & 0xFF;
        const bool firstRange = code >= 0x8140 && code <= 0x9FFC;
        const bool secondRange = code >= 0xE040 && code <= 0xEBBF;
        // Some 13-bit values land between valid codes: a remainder of 0x3F gives the second byte
        // 0x7F.
        if ((!firstRange && !secondRange) || second < 0x40 || second > 0xFC || second == 0x7F) return false;
        if (!Put(code >> 8) || !Put(second)) return false;
    }
    return true;
}

// The leading bits of the first byte tell the length: 0 for one byte, 10 for two, 110 for three.
// The bytes 0x81 0x02 give 1 * 256 + 2 = 258.
bool StreamDecoder::Eci(image::SymbolNode* node) {
    if (in_.Left() < 8) return false;
    const std::uint32_t first = in_.Read(8);
    std::uint32_t value = 0;
    if ((first & 0x80) == 0) {
        value = first;
    } else if ((first & 0xC0) == 0x80) {
        if (in_.Left() < 8) return false;
        value = (first & 0x3F) << 8 | in_.Read(8);
    } else if ((first & 0xE0) == 0xC0) {
        if (in_.Left() < 16) return false;
        value = (first & 0x1F) << 16 | in_.Read(16);
        if (value > 999999) return false;
    } else {
        return false;
    }
    // Tested before the flag is set, so the first designator's value stays; later ones are checked
    // and consumed but not recorded.
    if ((node->MessageFlags & kEciFlag) == 0) node->MessageWords[kWordEci] = static_cast<std::intptr_t>(value);
    node->MessageFlags |= kEciFlag;
    return true;
}

int StreamDecoder::Run(image::SymbolNode* node) {
    bool first = true;
    for (;;) {
        const Mode mode = NextMode();
        switch (mode) {
            case Mode::End: return kStreamComplete;
            case Mode::Invalid: return kStreamInvalid;
            case Mode::StructuredAppend: {
                // The header has to open the stream; even an ECI designator before it makes it
                // invalid.
                if (!first || in_.Left() < 16) return kStreamInvalid;
                const std::uint32_t index = in_.Read(4);
                // The total is stored less one: the byte 0x23 means index 2 and total 4, recorded
                // as position 3 of 4. A total of one is refused.
                const std::uint32_t total = in_.Read(4) + 1;
                const std::uint32_t parity = in_.Read(8);
                if (total < 2 || index >= total) return kStreamInvalid;
                node->MessageFlags |= kStructuredAppendFlag;
                node->MessageWords[kWordSymbolPosition] = static_cast<std::intptr_t>(index + 1);
                node->MessageWords[kWordSymbolTotal] = static_cast<std::intptr_t>(total);
                node->MessageWords[kWordParity] = static_cast<std::intptr_t>(parity);
                break;
            }
            case Mode::Eci:
                if (!Eci(node)) return kStreamInvalid;
                break;
            case Mode::Fnc1First:
                // The flags on the node also bar a second FNC1 of either kind, so the node must
                // arrive with both bits clear.
                if (dataSeen_ || (node->MessageFlags & (kGs1Flag | kAimFlag)) != 0) return kStreamInvalid;
                gs1_ = true;
                node->MessageFlags |= kGs1Flag;
                break;
            case Mode::Fnc1Second: {
                if (dataSeen_ || (node->MessageFlags & (kGs1Flag | kAimFlag)) != 0 || in_.Left() < 8) {
                    return kStreamInvalid;
                }
                const std::uint32_t indicator = in_.Read(8);
                // Below 100 the indicator is a two-digit number; the other ranges are the ASCII
                // letters plus 100, 'A' being 165 and 'a' 197. It is recorded as read, without
                // conversion.
                const bool valid = indicator < 100 || (indicator >= 165 && indicator <= 190) ||
                                   (indicator >= 197 && indicator <= 222);
                if (!valid) return kStreamInvalid;
                gs1_ = true;  // '%' stands for the separator here too
                node->MessageFlags |= kAimFlag;
                node->MessageWords[kWordApplicationIndicator] = static_cast<std::intptr_t>(indicator);
                break;
            }
            default: {
                const int bits = CountBits(mode);
                if (in_.Left() < bits) return kStreamInvalid;
                const int count = static_cast<int>(in_.Read(bits));
                bool ok = false;
                if (mode == Mode::Numeric) ok = Numeric(count);
                if (mode == Mode::Alphanumeric) ok = Alphanumeric(count);
                if (mode == Mode::Byte) ok = Bytes(count);
                if (mode == Mode::Kanji) ok = Kanji(count);
                if (!ok) return kStreamInvalid;
                dataSeen_ = true;
                break;
            }
        }
        first = false;
    }
}

}  // namespace

int DecodeStream(const std::uint8_t* data, int byteCount, int bitCount, int version, bool micro,
                 image::SymbolNode* node) {
    // BitReader relies on this comparison: Left() counts bits from bitCount and knows nothing of
    // the buffer's real size.
    if (data == nullptr || node == nullptr || bitCount < 0 || bitCount > 8 * byteCount) return kStreamInvalid;
    // Numeric digits are the densest: 3 per 10 bits.
    const int capacity = bitCount * 3 / 10 + 8;
    runtime::TrackedArray<std::uint8_t> text(static_cast<std::size_t>(capacity));
    if (!text) return kStreamInvalid;
    StreamDecoder decoder(data, bitCount, version, micro, text.get(), capacity);
    // A symbol that holds nothing is not one a person printed.
    if (decoder.Run(node) != kStreamComplete || decoder.Length() == 0) return kStreamInvalid;
    node->TextLength = decoder.Length();
    // The node takes over the buffer. No terminating zero is appended, so readers must go by
    // TextLength.
    node->Text = text.release();
    return kStreamComplete;
}

}  // namespace talv::qrcode
