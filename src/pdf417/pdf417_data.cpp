#include "pdf417/pdf417_data.h"

#include <array>
#include <cstring>

#include "pdf417/pdf417_charsets.h"
#include "runtime/tracked_alloc.h"

namespace talv::pdf417 {

using image::SymbolNode;
using runtime::TrackedAlloc;
using runtime::TrackedFree;

namespace {

// Text compaction sub-modes (ISO/IEC 15438 text compaction tables).  An entry
// up to 7 is a latch (bits 0-1 the target sub-mode) or, with bit value 4, a
// shift for one character; a greater entry is the character itself.
enum SubMode : std::uint8_t { kAlpha = 0, kLower = 1, kMixed = 2, kPunct = 3 };
constexpr std::uint8_t kShift = 4;
constexpr std::uint8_t kMaxCode = 7;

constexpr std::array<std::array<std::uint8_t, 30>, 4> kTextTable = {{
    {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
     'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', ' ', kLower, kMixed, kShift | kPunct},
    {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
     'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', ' ', kShift | kAlpha, kMixed, kShift | kPunct},
    {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '&', '\r', '\t', ',', ':',
     '#', '-', '.', '$', '/', '+', '%', '*', '=', '^', kPunct, ' ', kLower, kAlpha, kShift | kPunct},
    {';', '<', '>', '@', '[', '\\', ']', '_', '`', '~', '!', '\r', '\t', ',', ':',
     '\n', '-', '.', '$', '/', '"', '|', '*', '(', ')', '?', '{', '}', '\'', kAlpha},
}};

constexpr bool CodesAreSmallCharactersAreNot() {
    int codes = 0;
    for (const auto& row : kTextTable) {
        for (std::uint8_t e : row) codes += e <= kMaxCode ? 1 : 0;
    }
    return codes == 3 + 3 + 4 + 1;
}
static_assert(CodesAreSmallCharactersAreNot());

constexpr int kMaxNumericGroup = 15;
constexpr int kMaxDigits = 45;
constexpr int kByteGroup = 5;

// How the data's bytes reach the text: as they are, or, in a symbol whose
// ECI designators name its character sets, translated to UTF-8 from the set
// in force (Default: before the first designator, ASCII only).
enum class Charset : std::uint8_t { Raw, Default, Latin1, Table, ShiftJis, Gb2312, Utf8, Ascii, Unknown };

// The code point of a two-byte Shift JIS or GB 2312 character, 0 when the
// pair is none.
std::uint32_t DoubleByte(Charset set, std::uint32_t lead, std::uint32_t trail) {
    if (set == Charset::ShiftJis) {
        const std::uint32_t l = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
        if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return 0;
        const std::uint32_t t = trail < 0x7F ? trail - 0x40 : trail - 0x41;
        return detail::kShiftJis[l * 188 + t];
    }
    if (trail < 0xA1 || trail > 0xFE) return 0;
    return detail::kGb2312[(lead - 0xA1) * 94 + (trail - 0xA1)];
}

// Whether the byte begins a two-byte character of the set.
bool IsLeadByte(Charset set, std::uint32_t b) {
    if (set == Charset::ShiftJis) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
    return set == Charset::Gb2312 && b >= 0xA1 && b <= 0xF7;
}

// Bytes written into a bounded buffer; an overflow, or a byte the character
// set in force cannot translate, is remembered.
struct Sink {
    std::uint8_t* Bytes;
    std::int32_t Capacity;
    std::int32_t Length = 0;
    bool Overflow = false;
    Charset Set = Charset::Raw;
    const std::uint16_t* High = nullptr;  // Table: the code points of 0x80..0xFF
    std::uint32_t Lead = 0;               // a two-byte character's first byte, waiting
    bool Untranslatable = false;

    void PutCode(std::uint32_t code) {
        if (code == 0) {
            Untranslatable = true;
        } else if (code < 0x80) {
            Store(code);
        } else {
            if (code < 0x800) {
                Store(0xC0 | code >> 6);
            } else {
                Store(0xE0 | code >> 12);
                Store(0x80 | (code >> 6 & 0x3F));
            }
            Store(0x80 | (code & 0x3F));
        }
    }

    void Store(std::uint32_t b) {
        if (Length >= Capacity) {
            Overflow = true;
            return;
        }
        Bytes[Length++] = static_cast<std::uint8_t>(b);
    }
    void Put(std::uint8_t b) {
        if (Set == Charset::Raw || Set == Charset::Utf8) return Store(b);
        if (Set == Charset::Unknown) {
            Untranslatable = true;
            return;
        }
        if (Lead != 0) {
            PutCode(DoubleByte(Set, Lead, b));
            Lead = 0;
            return;
        }
        if (b < 0x80) return Store(b);
        if (IsLeadByte(Set, b)) {
            Lead = b;
            return;
        }
        // Shift JIS has the half-width katakana in single bytes.
        std::uint32_t code = 0;
        if (Set == Charset::Latin1) {
            code = b;
        } else if (Set == Charset::Table) {
            code = High[b - 0x80];
        } else if (Set == Charset::ShiftJis && b >= 0xA1 && b <= 0xDF) {
            code = 0xFF61 + (b - 0xA1);
        }
        PutCode(code);
    }
    // A two-byte character left half done is none.
    void EndPart() {
        if (Lead != 0) Untranslatable = true;
        Lead = 0;
    }
    // The character set an ECI designator names (-1: one this reader does
    // not know).
    void Designate(std::int32_t eci) {
        EndPart();
        High = nullptr;
        if (eci == 20) {
            Set = Charset::ShiftJis;
        } else if (eci == 29) {
            Set = Charset::Gb2312;
        } else if (eci == 1 || eci == 3) {
            Set = Charset::Latin1;
        } else if (eci == 26) {
            Set = Charset::Utf8;
        } else if (eci == 27) {
            Set = Charset::Ascii;
        } else {
            Set = Charset::Unknown;
            const std::int32_t named = eci == 0 ? 2 : eci;  // both name code page 437
            for (const detail::SingleByteSet& set : detail::kSingleByteSets) {
                if (set.Eci == named) {
                    Set = Charset::Table;
                    High = set.High.data();
                }
            }
        }
    }
};

constexpr bool IsEciDesignator(std::int32_t w) { return w == kEci || w == kEciGeneral || w == kEciUser; }

// The decimal digits of a base-900 number, leading digit dropped, in a
// 160-bit unsigned integer.  False when it overflows or has too many digits.
bool NumericGroupDigits(const std::int32_t* group, int count, char* digits, int* digitCount, bool leadingOne) {
    std::array<std::uint32_t, 5> n{};  // least significant word first
    for (int i = 0; i < count; ++i) {
        std::uint64_t carry = static_cast<std::uint32_t>(group[i]);
        for (std::uint32_t& word : n) {
            const std::uint64_t v = static_cast<std::uint64_t>(word) * 900u + carry;
            word = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry != 0) return false;
    }
    char reversed[kMaxDigits + 1];
    int produced = 0;
    for (;;) {
        bool zero = true;
        for (std::uint32_t w : n) zero = zero && w == 0;
        if (zero) break;
        if (produced == kMaxDigits) return false;
        std::uint64_t remainder = 0;
        for (int i = 4; i >= 0; --i) {
            const std::uint64_t v = (remainder << 32) | n[i];
            n[i] = static_cast<std::uint32_t>(v / 10);
            remainder = v % 10;
        }
        reversed[produced++] = static_cast<char>('0' + remainder);
    }
    // The encoder puts a 1 in front of the digits of the message: any other
    // leading digit is no group an encoder makes.
    if (leadingOne && (produced == 0 || reversed[produced - 1] != '1')) return false;
    *digitCount = produced > 0 ? produced - 1 : 0;
    for (int i = 0; i < *digitCount; ++i) digits[i] = reversed[produced - 2 - i];
    return true;
}

// False when the group is none an encoder makes.
bool OutputNumericGroup(const std::int32_t* group, int count, Sink& sink) {
    char digits[kMaxDigits];
    int digitCount = 0;
    if (count == 0) return true;
    if (!NumericGroupDigits(group, count, digits, &digitCount, true)) return false;
    for (int i = 0; i < digitCount; ++i) sink.Put(static_cast<std::uint8_t>(digits[i]));
    return true;
}

// Five byte-mode codewords as six bytes: base 900 to base 256.  False when
// the value does not fit in six bytes.
bool OutputByteGroup(const std::int32_t* group, Sink& sink) {
    std::uint64_t value = 0;
    for (int i = 0; i < kByteGroup; ++i) value = value * 900u + static_cast<std::uint32_t>(group[i]);
    if (value >> 48 != 0) return false;
    for (int shift = 40; shift >= 0; shift -= 8) sink.Put(static_cast<std::uint8_t>(value >> shift));
    return true;
}

// One byte a codeword; a codeword above 255 is no byte.
bool OutputSingles(const std::int32_t* group, int count, Sink& sink) {
    for (int i = 0; i < count; ++i) {
        if (group[i] > 0xFF) return false;
        sink.Put(static_cast<std::uint8_t>(group[i]));
    }
    return true;
}

// Character sets whose bytes are passed on as they are: the code page 437
// and Latin-1 defaults, UTF-8 and ASCII.  Others would need translating.
bool PassThroughEci(std::int32_t eci) { return (eci >= 0 && eci <= 3) || eci == 26 || eci == 27; }

enum class Mode { Text, Byte, Numeric };

// A numeric group read as a decimal integer (saturating).
bool NumericGroupValue(const std::int32_t* group, int count, std::intptr_t* value) {
    char digits[kMaxDigits];
    int digitCount = 0;
    if (!NumericGroupDigits(group, count, digits, &digitCount, false)) return false;
    std::uintmax_t v = 0;
    constexpr std::uintmax_t kLimit = static_cast<std::uintmax_t>(INTPTR_MAX);
    for (int i = 0; i < digitCount; ++i) {
        const unsigned d = static_cast<unsigned>(digits[i] - '0');
        v = v > (kLimit - d) / 10 ? kLimit : v * 10 + d;
    }
    *value = static_cast<std::intptr_t>(v);
    return true;
}

}  // namespace

namespace {

// As DecodeDataCodewords; *end receives the codeword that ended the data.
int DecodeData(const std::int32_t** cursor, std::int32_t firstMode, std::uint8_t* output, std::int32_t capacity,
               std::int32_t* length, std::int32_t* end, bool translate = false) {
    Sink sink{output, capacity};
    if (translate) sink.Set = Charset::Default;
    *end = kEndMarker;
    const std::int32_t* p = *cursor;
    Mode mode = Mode::Text;
    std::uint8_t current = kAlpha;
    std::uint8_t back = kAlpha;  // the return sub-mode
    std::int32_t byteMode = kLatchByte;
    std::int32_t group[kMaxNumericGroup];
    int grouped = 0;
    std::int32_t w = firstMode;
    bool fromCursor = false;  // the first mode codeword is not in the array
    bool ok = true;

    auto flush = [&]() {
        bool good = true;
        if (mode == Mode::Byte) {
            good = OutputSingles(group, grouped, sink);
        } else if (mode == Mode::Numeric) {
            good = OutputNumericGroup(group, grouped, sink);
        }
        grouped = 0;
        return good;
    };

    while (ok) {
        if (fromCursor) w = *p++;
        fromCursor = true;
        if (w < 0) {
            ok = false;
            break;
        }
        if (w >= 900) {
            if (!flush()) {
                ok = false;
                break;
            }
            if (w == kEndMarker) {
                --p;  // stays on the marker
                break;
            }
            if (w == kMacroTerminator || w == kMacroOptionalField || w == kMacroControlBlock) {
                *end = w;
                break;
            }
            if (w == kLatchText) {
                mode = Mode::Text;
                current = back = kAlpha;
            } else if (w == kLatchByte || w == kLatchByteSix) {
                mode = Mode::Byte;
                byteMode = w;
            } else if (w == kLatchNumeric) {
                mode = Mode::Numeric;
            } else if (w == kEci && sink.Set == Charset::Raw) {
                if (!PassThroughEci(*p)) {
                    ok = false;
                    break;
                }
                ++p;
            } else if (IsEciDesignator(w) && sink.Set != Charset::Raw) {
                const int words = w == kEciGeneral ? 2 : 1;
                if (p[0] >= 900 || (words == 2 && p[1] >= 900)) {
                    ok = false;
                    break;
                }
                sink.Designate(w == kEci ? *p : -1);
                p += words;
            } else if (w == kByteShift && mode == Mode::Text) {
                // The shifted codeword must be a byte.
                if (*p < 0 || *p > 0xFF) {
                    ok = false;
                    break;
                }
                sink.Put(static_cast<std::uint8_t>(*p++));
                current = back;
            } else {
                // Reserved codewords, other character-set designators, a
                // reader initialisation after the start, or a byte shift
                // outside text: no encoder writes them there.
                ok = false;
                break;
            }
            continue;
        }
        switch (mode) {
            case Mode::Text: {
                std::uint8_t e = kTextTable[current][w / 30];
                std::uint8_t low;
                if (e > kMaxCode) {
                    sink.Put(e);
                    low = back;
                } else if ((e & kShift) != 0) {
                    low = e & 3;
                    back = current;
                } else {
                    low = e & 3;
                    back = low;
                }
                e = kTextTable[low][w % 30];
                if (e > kMaxCode) {
                    sink.Put(e);
                    current = back;
                } else if ((e & kShift) != 0) {
                    current = e & 3;
                    back = low;
                } else {
                    current = back = e & 3;
                }
                break;
            }
            case Mode::Byte:
                group[grouped++] = w;
                // After 901 the last group before a mode codeword holds one
                // byte per codeword, even when it is five long.  Before an
                // ECI designator the bytes run on: five codewords are six
                // bytes, unless all five could be bytes themselves (which
                // the symbol does not tell).
                if (grouped == kByteGroup && byteMode == kLatchByte && IsEciDesignator(*p)) {
                    bool above = false;
                    for (int i = 0; i < kByteGroup; ++i) above = above || group[i] > 0xFF;
                    if (!above) {
                        ok = false;
                        break;
                    }
                }
                if (grouped == kByteGroup &&
                    (byteMode == kLatchByteSix || (*p >= 0 && *p < 900) || IsEciDesignator(*p))) {
                    ok = OutputByteGroup(group, sink);
                    grouped = 0;
                }
                break;
            case Mode::Numeric:
                group[grouped++] = w;
                if (grouped == kMaxNumericGroup) ok = flush();
                break;
        }
    }
    sink.EndPart();
    *cursor = p;
    *length = sink.Length;
    return ok && !sink.Overflow && !sink.Untranslatable ? 1 : 0;
}

}  // namespace

int DecodeDataCodewords(const std::int32_t** cursor, std::int32_t firstMode, std::uint8_t* output,
                        std::int32_t capacity, std::int32_t* length) {
    std::int32_t end = 0;
    return DecodeData(cursor, firstMode, output, capacity, length, &end);
}

int DecodeMacroBlock(const std::int32_t* codewords, SymbolNode* node) {
    std::intptr_t flags = kFlagControlBlock | kFlagParsing;
    int k = 0;
    while (codewords[k] != kEndMarker) ++k;
    if (k <= 2) return 0;
    // Room for the file identifier (4 bytes a codeword) and the texts (at most
    // three bytes a codeword and a terminator each).
    const std::int32_t capacity = 4 * k;
    auto* aux = static_cast<std::uint8_t*>(TrackedAlloc(static_cast<std::size_t>(capacity)));
    if (aux == nullptr) return 0;
    if (node->Auxiliary != nullptr) TrackedFree(node->Auxiliary);
    node->Auxiliary = aux;

    const std::int32_t* p = codewords;
    if (p[0] >= 900 || p[1] >= 900) return 0;
    if (!NumericGroupValue(p, 2, &node->MessageWords[kSegmentIndex])) return 0;
    p += 2;
    std::int32_t used = 0;
    std::int32_t idLength = 0;
    while (*p < 900) {
        std::memcpy(aux + used, p, sizeof(std::int32_t));
        used += static_cast<std::int32_t>(sizeof(std::int32_t));
        ++idLength;
        ++p;
    }
    node->MessageWords[kFileIdLength] = idLength;
    node->MessageWords[kFileId] = reinterpret_cast<std::intptr_t>(aux);

    while (*p != kEndMarker && *p != kMacroTerminator) {
        if (*p != kMacroOptionalField || p[1] >= 900) {
            // A stray codeword or an unknown designator and what follows it.
            flags |= kFlagSkipped;
            ++p;
            while (*p < 900) ++p;
            continue;
        }
        const std::int32_t designator = p[1];
        p += 2;
        switch (designator) {
            case 0:
            case 3:
            case 4: {
                char* text = reinterpret_cast<char*>(aux + used);
                std::int32_t length = 0;
                if (!DecodeDataCodewords(&p, kLatchText, aux + used, capacity - used - 1, &length)) return 0;
                used += length;
                aux[used++] = 0;
                if (*p != kEndMarker) --p;  // the end codeword belongs to the loop
                const int word = designator == 0 ? kFileName : designator == 3 ? kSender : kAddressee;
                flags |= designator == 0 ? kFlagFileName : designator == 3 ? kFlagSender : kFlagAddressee;
                node->MessageWords[word] = reinterpret_cast<std::intptr_t>(text);
                break;
            }
            case 1:
            case 2:
            case 5:
            case 6: {
                // A numeric group up to the next codeword of 900 or above.
                int count = 0;
                while (p[count] < 900) ++count;
                if (count == 0 || count > kMaxNumericGroup) return 0;
                const int word = designator == 1 ? kSegmentCount
                                 : designator == 2 ? kTimeStamp
                                 : designator == 5 ? kFileSize
                                                   : kChecksum;
                if (!NumericGroupValue(p, count, &node->MessageWords[word])) return 0;
                p += count;
                flags |= designator == 1 ? kFlagSegmentCount
                         : designator == 2 ? kFlagTimeStamp
                         : designator == 5 ? kFlagFileSize
                                           : kFlagChecksum;
                break;
            }
            default:
                flags |= kFlagSkipped;
                while (*p < 900) ++p;
                break;
        }
    }
    if (*p == kMacroTerminator) flags |= kFlagLastSegment;
    node->MessageFlags = flags & ~kFlagParsing;
    return 1;
}

int DecodeCodewords(std::int32_t* codewords, std::int32_t count, SymbolNode* node) {
    if (codewords == nullptr || count < 2) return 0;
    const std::int32_t n = codewords[0] <= 0 ? 1 : codewords[0];
    // The marker goes after the data: the descriptor must leave room for it.
    if (n >= count) return 0;
    // ECI designators ask for UTF-8: up to three bytes for each byte, six
    // bytes for five codewords.
    bool translate = false;
    for (std::int32_t i = 1; i < n && codewords[i] != kMacroControlBlock; ++i) {
        translate = translate || IsEciDesignator(codewords[i]);
    }
    const std::int32_t capacity = translate ? 4 * n : 3 * n;
    auto* text = static_cast<std::uint8_t*>(TrackedAlloc(static_cast<std::size_t>(capacity)));
    if (text == nullptr) return 0;
    if (node->Text != nullptr) TrackedFree(node->Text);
    node->Text = text;
    node->TextLength = 0;
    if (codewords[1] == kReaderInit) return 0;
    if (node->Auxiliary != nullptr) TrackedFree(node->Auxiliary);
    node->MessageFlags = 0;
    node->Auxiliary = nullptr;
    for (std::intptr_t& word : node->MessageWords) word = 0;

    const std::int32_t saved = codewords[n];
    codewords[n] = kEndMarker;
    const std::int32_t* cursor = codewords + 1;
    std::int32_t length = 0;
    std::int32_t end = 0;
    int ok = DecodeData(&cursor, kLatchText, text, capacity, &length, &end, translate);
    // A macro terminator or optional field belongs inside a control block.
    if (ok && (end == kMacroTerminator || end == kMacroOptionalField)) ok = 0;
    if (ok) {
        node->TextLength = length;
        // The control block is parsed while the marker still ends it.
        if (end == kMacroControlBlock) ok = DecodeMacroBlock(cursor, node);
    }
    if (!ok) node->TextLength = 0;
    codewords[n] = saved;
    return ok;
}

}  // namespace talv::pdf417
