#include "datamatrix/dm_data.h"

#include <array>

#include "runtime/tracked_alloc.h"

namespace talv::datamatrix {

namespace {

constexpr std::uint8_t kInvalid = 255;
constexpr std::uint8_t kFnc1 = 232;
constexpr std::uint8_t kUpperShift = 235;
constexpr std::uint8_t kMacro05 = 236;
constexpr std::uint8_t kMacro06 = 237;
constexpr std::uint8_t kEdifactUnlatch = 254;

// Basic sets; values 0, 1, 2 are the shifts and never reach these tables.
constexpr char kC40Basic[41] = "\0\0\0 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kTextBasic[41] = "\0\0\0 0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kX12Set[41] = "\r*> 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

using ShiftSets = std::array<std::array<std::uint8_t, 40>, 3>;

constexpr ShiftSets MakeShiftSets(bool text) {
    ShiftSets sets{};
    for (auto& set : sets) set.fill(kInvalid);
    for (int v = 0; v < 32; ++v) sets[0][v] = static_cast<std::uint8_t>(v);  // controls 0..31
    constexpr char kShift2[] = "!\"#$%&'()*+,-./:;<=>?@[\\]^_";
    for (int v = 0; v < 27; ++v) sets[1][v] = static_cast<std::uint8_t>(kShift2[v]);
    sets[1][27] = kFnc1;
    sets[1][30] = kUpperShift;
    for (int v = 0; v < 32; ++v) sets[2][v] = static_cast<std::uint8_t>(96 + v);  // ` a..z { | } ~ DEL
    if (text) {
        for (int v = 1; v <= 26; ++v) sets[2][v] = static_cast<std::uint8_t>('A' + v - 1);
    }
    return sets;
}

constexpr ShiftSets kC40Shifts = MakeShiftSets(false);
constexpr ShiftSets kTextShifts = MakeShiftSets(true);

constexpr std::array<std::uint8_t, 64> MakeEdifactSet() {
    std::array<std::uint8_t, 64> set{};
    for (int v = 0; v < 64; ++v) set[v] = static_cast<std::uint8_t>(v < 32 ? v + 64 : v);
    set[31] = kEdifactUnlatch;
    return set;
}

constexpr std::array<std::uint8_t, 64> kEdifactSet = MakeEdifactSet();
static_assert(kEdifactSet[0] == '@' && kEdifactSet[1] == 'A' && kEdifactSet[32] == ' ');
static_assert(kTextShifts[2][1] == 'A' && kC40Shifts[2][1] == 'a');

// Three values per two codewords: enough for the data of the largest symbol.
using TripleValues = std::array<std::uint8_t, 3 * 1558 / 2 + 3>;

class Decoder {
public:
    Decoder(const std::uint8_t* codewords, int n, std::uint8_t* text, int capacity)
        : cw_(codewords), n_(n), text_(text), capacity_(capacity) {}

    int Run(image::SymbolNode* node);
    int Length() const { return length_; }
    bool Gs1() const { return gs1_; }
    // The trailer of a macro message, once its data have ended.
    void EndMacro() {
        if (!macro_) return;
        Put(0x1E);
        Put(0x04);
    }

private:
    bool Left() const { return pos_ < n_; }
    void Put(int byte) {
        if (length_ < capacity_) text_[length_++] = static_cast<std::uint8_t>(byte);
    }
    int Ascii();
    int C40Text(bool text);
    int X12();
    int Edifact();
    int Base256();
    int Pads();
    // FNC1 first in the data marks a GS1 symbol and adds no text; later it
    // ends a variable-length field: the group separator.
    void Fnc1(bool first) {
        if (first) {
            gs1_ = true;
        } else {
            Put(kGroupSeparator);
        }
    }
    // Reads the values of C40 / Text / X12 pairs; false on a value >= 64000.
    bool ReadTriples(TripleValues& values, int& count);

    const std::uint8_t* cw_;
    int n_;
    int pos_ = 0;
    std::uint8_t* text_;
    int capacity_;
    int length_ = 0;
    int dataStart_ = 0;  // the first codeword after a structured append header
    bool gs1_ = false;
    bool macro_ = false;
};

int Decoder::Run(image::SymbolNode* node) {
    if (n_ > 0 && cw_[0] == 233) {
        if (n_ < 5) return kDataInvalid;
        const int s = cw_[1];
        const int f1 = cw_[2];
        const int f2 = cw_[3];
        node->MessageFlags |= kStructuredAppendFlag;
        node->MessageWords[kWordSymbolPosition] = (s >> 4) + 1;
        node->MessageWords[kWordSymbolTotal] = 17 - (s & 15);
        node->MessageWords[kWordFileId] = 254 * f1 + f2 - 255;
        pos_ = 4;
        dataStart_ = 4;
    }
    while (Left()) {
        const int result = Ascii();
        if (result != kDataComplete) return result;
    }
    return kDataComplete;
}

// One ASCII codeword, or the segment it latches to.  kDataComplete to go on.
int Decoder::Ascii() {
    const int c = cw_[pos_++];
    if (c >= 1 && c <= 128) {
        Put(c - 1);
    } else if (c >= 130 && c <= 229) {
        Put('0' + (c - 130) / 10);
        Put('0' + (c - 130) % 10);
    } else if (c == kUpperShift) {
        if (!Left()) return kDataInvalid;
        Put((cw_[pos_++] + 127) % 256);
    } else if (c == kFnc1) {
        Fnc1(pos_ - 1 == dataStart_);
    } else if ((c == kMacro05 || c == kMacro06) && pos_ - 1 == dataStart_) {
        // First in the data: the header of a message in the format of ISO/IEC
        // 15434, "[)>" RS "05" (or "06") GS; the trailer RS EOT ends the data.
        for (const char ch : {'[', ')', '>', '\x1E', '0'}) Put(ch);
        Put(c == kMacro05 ? '5' : '6');
        Put(kGroupSeparator);
        macro_ = true;
    } else if (c == 129) {
        return Pads();
    } else if (c == 230) {
        return C40Text(false);
    } else if (c == 239) {
        return C40Text(true);
    } else if (c == 238) {
        return X12();
    } else if (c == 240) {
        return Edifact();
    } else if (c == 231) {
        return Base256();
    } else {
        return kDataInvalid;  // 0, late 233, 234, late macros, ECI, 242..255
    }
    return kDataComplete;
}

bool Decoder::ReadTriples(TripleValues& values, int& count) {
    count = 0;
    while (pos_ < n_) {
        if (cw_[pos_] == 254) {
            ++pos_;
            break;
        }
        if (pos_ + 1 >= n_) break;  // a lone last codeword is ASCII
        const int v = 256 * cw_[pos_] + cw_[pos_ + 1] - 1;
        pos_ += 2;
        // A pair of 0 codewords gives -1: no triple encodes to it.
        if (v < 0 || v >= 64000 || count + 3 > static_cast<int>(values.size())) return false;
        values[count++] = static_cast<std::uint8_t>(v / 1600);
        values[count++] = static_cast<std::uint8_t>((v % 1600) / 40);
        values[count++] = static_cast<std::uint8_t>(v % 40);
    }
    return true;
}

int Decoder::C40Text(bool text) {
    const bool atStart = pos_ - 1 == dataStart_;
    TripleValues values;
    int count = 0;
    if (!ReadTriples(values, count)) return kDataInvalid;
    const char* basic = text ? kTextBasic : kC40Basic;
    const ShiftSets& shifts = text ? kTextShifts : kC40Shifts;
    int shift = 0;
    int upper = 0;
    for (int i = 0; i < count; ++i) {
        const int v = values[i];
        int character;
        if (shift == 0) {
            if (v < 3) {
                shift = v + 1;
                continue;
            }
            character = static_cast<unsigned char>(basic[v]);
        } else {
            character = shifts[shift - 1][v];
            shift = 0;
            if (character == kInvalid) return kDataInvalid;
            if (character == kFnc1) {
                // A value pair is three values: FNC1 may be the segment's first.
                if (upper != 0) return kDataInvalid;
                Fnc1(atStart && i == 1);
                continue;
            }
            if (character == kUpperShift) {
                upper = 128;
                continue;
            }
        }
        Put((character + upper) % 256);
        upper = 0;
    }
    return kDataComplete;
}

int Decoder::X12() {
    TripleValues values;
    int count = 0;
    if (!ReadTriples(values, count)) return kDataInvalid;
    for (int i = 0; i < count; ++i) Put(kX12Set[values[i]]);
    return kDataComplete;
}

int Decoder::Edifact() {
    while (n_ - pos_ >= 3) {
        const std::uint32_t bits = (std::uint32_t{cw_[pos_]} << 16) | (std::uint32_t{cw_[pos_ + 1]} << 8) | cw_[pos_ + 2];
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t c = kEdifactSet[(bits >> (18 - 6 * i)) & 63];
            if (c == kEdifactUnlatch) {
                // The bits after the unlatch only fill up its codeword: ASCII
                // goes on with the next codeword, which may lie in this triple.
                pos_ += (6 * (i + 1) + 7) / 8;
                return kDataComplete;
            }
            Put(c);
        }
        pos_ += 3;
    }
    return kDataComplete;
}

// Unrandomises the codeword at 0-based index i (255-state rule).
int Unrandomise255(int c, int i) {
    const int v = c - (149 * (i + 1)) % 255 - 1;
    return v < 0 ? v + 256 : v;
}

int Decoder::Base256() {
    if (!Left()) return kDataInvalid;
    const int d = Unrandomise255(cw_[pos_], pos_);
    ++pos_;
    int length;
    if (d == 0) {
        length = n_ - pos_;
    } else if (d >= 250) {
        if (!Left()) return kDataInvalid;
        const int d2 = Unrandomise255(cw_[pos_], pos_);
        ++pos_;
        length = 250 * (d - 249) + d2;
    } else {
        length = d;
    }
    if (length > n_ - pos_) return kDataInvalid;
    for (int i = 0; i < length; ++i, ++pos_) Put(Unrandomise255(cw_[pos_], pos_));
    return kDataComplete;
}

// After the first pad nothing is output; every codeword after it must be a
// pad under the 253-state rule, the last one included, or the symbol holds
// something else than its encoder wrote.
int Decoder::Pads() {
    for (int i = pos_; i < n_; ++i) {
        int v = cw_[i] - (149 * (i + 1)) % 253 - 1;
        if (v < 0) v += 254;
        if (v != 129) return kDataInvalid;
    }
    pos_ = n_;
    return kDataComplete;
}

}  // namespace

int DecodeData(const std::uint8_t* codewords, int n, image::SymbolNode* node) {
    node->MessageFlags = 0;
    for (auto& word : node->MessageWords) word = 0;
    node->TextLength = 0;
    if (node->Text != nullptr) {
        runtime::TrackedFree(node->Text);
        node->Text = nullptr;
    }
    if (n <= 0) return kDataComplete;
    auto* text = static_cast<std::uint8_t*>(runtime::TrackedAlloc(static_cast<std::size_t>(TextBlockBytes(n))));
    if (text == nullptr) return kDataInvalid;
    node->Text = text;
    Decoder decoder(codewords, n, text, TextBlockBytes(n));
    const int result = decoder.Run(node);
    if (result == kDataComplete) decoder.EndMacro();
    node->TextLength = decoder.Length();
    if (decoder.Gs1()) node->MessageFlags |= kGs1Flag;
    return result;
}

}  // namespace talv::datamatrix
