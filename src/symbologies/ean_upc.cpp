#include "symbologies/ean_upc.h"

#include <array>
#include <cstring>
#include <string_view>

#include "symbologies/decoder.h"
#include "symbologies/retail_patterns.h"
#include "symbologies/upce_expansion.h"
#include "symbologies/width_trie.h"

namespace talv::symbologies {

namespace {

// Parity of the six left digits of EAN 13 ('1' set A, '2' set B) by
// leading digit.
constexpr std::array<std::string_view, 10> kEan13Parity = {
    "111111", "112122", "112212", "112221", "121122", "122112", "122211", "121212", "121221", "122121",
};

// UPC-E parity for number system 0 by implied check digit, kept both as the
// trie's digits and as set letters.
constexpr std::array<std::string_view, 10> kUpcEParity = {
    "222111", "221211", "221121", "221112", "212211", "211221", "211122", "212121", "212112", "211212",
};
constexpr std::array<std::string_view, 10> kUpcEParityLetters = {
    "BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA", "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB",
};

constexpr auto kSetAStorage = BuildTrie<4, 4>(kSetA);
constexpr auto kSetBStorage = BuildTrie<4, 4>(kSetB);
constexpr auto kEan13ParityStorage = BuildTrie<2, 6>(kEan13Parity);
constexpr auto kUpcEParityStorage = BuildTrie<2, 6>(kUpcEParity);
constexpr WidthTrie kSetATrie = kSetAStorage.View();
constexpr WidthTrie kSetBTrie = kSetBStorage.View();
constexpr WidthTrie kEan13ParityTrie = kEan13ParityStorage.View();
constexpr WidthTrie kUpcEParityTrie = kUpcEParityStorage.View();
static_assert(TrieMatchesTable(kSetATrie, kSetA));
static_assert(TrieMatchesTable(kSetBTrie, kSetB));
static_assert(TrieMatchesTable(kEan13ParityTrie, kEan13Parity));
static_assert(TrieMatchesTable(kUpcEParityTrie, kUpcEParity));

constexpr bool LettersMatchDigits() {
    for (std::size_t v = 0; v < 10; ++v) {
        for (std::size_t i = 0; i < 6; ++i) {
            if ((kUpcEParityLetters[v][i] == 'A') != (kUpcEParity[v][i] == '1')) return false;
        }
    }
    return true;
}
static_assert(LettersMatchDigits());

// Element counts the decoders read, from the first data element.
constexpr std::size_t kEan13Elements = 53;
constexpr std::size_t kEan8Elements = 37;
constexpr std::size_t kUpcEElements = 24;
constexpr std::size_t kAddOn5Elements = 28;
constexpr std::size_t kAddOn2Elements = 10;

enum class Tie { SetB, SetA };

// A digit read in both sets.  Parity '1' for A, '2' for B; a tie taken as B
// keeps its A value and marks its parity position as possibly A.
struct Digit {
    std::uint16_t Value;
    std::uint16_t AValue;
    std::uint16_t Status;
    char Parity;
    std::uint8_t ParityAlt;
};

// A digit of one set through the selected walker.  A reading that needed
// corrections is refused when the same or fewer corrections of the marked
// elements also make another digit of the set: the line cannot tell which
// one was printed, and the check digit may be beaten when the same width
// error repeats (four 3s read as 7s keep an EAN 13 check).
CharResult ReadDigit(const char* widths, const WidthTrie& trie, const std::uint8_t* alternatives, bool correcting) {
    const CharResult r = DecodeChar(widths, trie, alternatives, correcting);
    if (r.Status == 0 || r.Status >= kNoCharacter || alternatives == nullptr) return r;
    for (unsigned subset = 1; subset < 16; ++subset) {
        char changed[5] = {widths[0], widths[1], widths[2], widths[3], '\0'};
        unsigned switched = 0;
        bool usable = true;
        for (unsigned e = 0; e < 4 && usable; ++e) {
            if ((subset & (1u << e)) == 0) continue;
            ++switched;
            if (alternatives[e] == kAltNarrower) {
                --changed[e];
            } else if (alternatives[e] == kAltWider) {
                ++changed[e];
            } else {
                usable = false;
            }
            usable = usable && changed[e] >= '1' && changed[e] <= '4';
        }
        if (!usable || switched > r.Status) continue;
        const CharResult other = DecodeCharExact(changed, trie, nullptr);
        if (other.Status < kNoCharacter && other.Value != r.Value) return CharResult{0, kNoCharacter};
    }
    return r;
}

bool ReadBothSets(const char* widths, const std::uint8_t* alternatives, Tie tie, Digit* digit, bool correcting) {
    const CharResult a = ReadDigit(widths, kSetATrie, alternatives, correcting);
    const CharResult b = ReadDigit(widths, kSetBTrie, alternatives, correcting);
    if (a.Status >= kNoCharacter && b.Status >= kNoCharacter) return false;
    const bool takeA = a.Status < b.Status || (a.Status == b.Status && tie == Tie::SetA);
    if (takeA) {
        *digit = Digit{a.Value, a.Value, a.Status, '1', kAltNone};
    } else {
        const bool tied = a.Status == b.Status;
        *digit = Digit{b.Value, a.Value, b.Status, '2', tied ? kAltNarrower : kAltNone};
    }
    return true;
}

// Set A only.  In the second pass an unreadable digit is retried three times
// from its own alternatives, marking its elements of width 3, then 2, then 1
// as possibly one class wider.  An element marked as possibly narrower is
// marked wider in its retry all the same: the digit failed as marked, and
// leaving that element out lets the retry of a narrower width widen the
// wrong element.
CharResult ReadSetA(const char* widths, const std::uint8_t* alternatives, bool correcting) {
    CharResult r = ReadDigit(widths, kSetATrie, alternatives, correcting);
    if (r.Status < kNoCharacter || alternatives == nullptr) return r;
    for (char width : {'3', '2', '1'}) {
        std::uint8_t codes[4];
        for (int e = 0; e < 4; ++e) {
            codes[e] = alternatives[e];
            if (codes[e] != kAltWider && widths[e] == width) codes[e] = kAltWider;
        }
        r = ReadDigit(widths, kSetATrie, codes, correcting);
        if (r.Status < kNoCharacter) return r;
    }
    return r;
}

void WriteDigits(TextWriter& writer, const std::uint16_t* values, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) writer.Append(static_cast<char>('0' + values[i]));
}

// The check digit of the UPC-A number (number system 0) that six UPC-E
// digits stand for.
unsigned UpcECheckDigit(const char* six) {
    char expanded[11] = {};
    if (!ExpandUpcEToUpcA(six, expanded, nullptr)) return 10;
    unsigned sum = 0;  // the number system 0 stands first, at weight 3
    for (std::size_t i = 0; i < 10; ++i) sum += static_cast<unsigned>(expanded[i] - '0') * (i % 2 == 0 ? 1 : 3);
    return (10 - sum % 10) % 10;
}

std::uint16_t TruncatedConfidence(double value) { return value <= 0.0 ? 0 : static_cast<std::uint16_t>(value); }

}  // namespace

int DecodeEan13(const char* widths, char* text, const std::uint8_t* alternatives,
                std::uint16_t* confidence, const DecodeOptions& options) {
    TextWriter writer(text);
    if (strnlen(widths, kEan13Elements) < kEan13Elements) return kDecodeNone;
    unsigned k = 0;
    std::uint16_t d[12];  // the six left and six right digits
    std::uint16_t aValue[6] = {};
    char parity[7] = "111111";
    std::uint8_t parityAlt[6] = {kAltNone, kAltNone, kAltNone, kAltNone, kAltNone, kAltNone};

    // Every leading-digit pattern starts with set A.
    CharResult first = ReadSetA(widths, AltAt(alternatives, 0), options.Correcting);
    if (first.Status >= kNoCharacter) return kDecodeNone;
    d[0] = first.Value;
    aValue[0] = first.Value;
    k += first.Status;
    for (std::size_t i = 1; i < 6; ++i) {
        Digit digit;
        if (!ReadBothSets(widths + 4 * i, AltAt(alternatives, 4 * i), Tie::SetB, &digit, options.Correcting)) return kDecodeNone;
        d[i] = digit.Value;
        aValue[i] = digit.AValue;
        parity[i] = digit.Parity;
        parityAlt[i] = digit.ParityAlt;
        k += digit.Status;
    }
    // This walk only gates: the leading digit comes from the tie search.
    const CharResult gate = DecodeChar(parity, kEan13ParityTrie, parityAlt, options.Correcting);
    if (gate.Status >= kNoCharacter) return kDecodeNone;
    k += gate.Status;
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = 29 + 4 * i;  // behind the centre guard
        const CharResult r = ReadSetA(widths + at, AltAt(alternatives, at), options.Correcting);
        if (r.Status >= kNoCharacter) return kDecodeNone;
        d[6 + i] = r.Value;
        k += r.Status;
    }

    auto weight = [](std::size_t i) { return i % 2 == 0 ? 3 : 1; };
    int sum = 0;
    for (std::size_t i = 0; i < 11; ++i) sum += weight(i) * d[i];

    // Every combination of the tied digits, the latest changing fastest,
    // until one gives a leading digit and a valid check digit.
    bool success = false;
    std::uint16_t leading = gate.Value;
    for (std::size_t p = 5;;) {
        if (p == 5) {
            const CharResult lead = DecodeCharExact(parity, kEan13ParityTrie, nullptr);
            if (lead.Status < kNoCharacter) {
                const int check = (10 - (lead.Value + sum) % 10) % 10;
                if (check == d[11]) {
                    leading = lead.Value;
                    success = true;
                    break;
                }
            }
        }
        const int change = weight(p) * (aValue[p] - d[p]);
        if (parityAlt[p] == kAltNarrower) {
            parity[p] = '1';
            parityAlt[p] = kAltNarrowerInUse;
            sum += change;
            p = 5;
            continue;
        }
        if (parityAlt[p] == kAltNarrowerInUse) {
            parity[p] = '2';
            parityAlt[p] = kAltNarrower;
            sum -= change;
        }
        if (--p == 0) break;
    }
    if (success) {
        for (std::size_t i = 1; i < 6; ++i) {
            if (parityAlt[i] == kAltNarrowerInUse) d[i] = aValue[i];
        }
    }
    writer.Append(static_cast<char>('0' + leading % 10));
    WriteDigits(writer, d, 12);
    *confidence = TruncatedConfidence(100.5 - k * 100.0 / 54.0);
    return success ? kDecodeOk : kDecodeWrongCheck;
}

int DecodeEan8(const char* widths, char* text, const std::uint8_t* alternatives,
               std::uint16_t* confidence, const DecodeOptions& options) {
    TextWriter writer(text);
    if (strnlen(widths, kEan8Elements) < kEan8Elements) return kDecodeNone;
    static constexpr std::size_t kOffsets[8] = {0, 4, 8, 12, 21, 25, 29, 33};
    std::uint16_t d[8];
    unsigned k = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const CharResult r = ReadDigit(widths + kOffsets[i], kSetATrie, AltAt(alternatives, kOffsets[i]), options.Correcting);
        if (r.Status >= kNoCharacter) return kDecodeNone;
        d[i] = r.Value;
        k += r.Status;
    }
    const unsigned sum = 3u * d[0] + d[1] + 3u * d[2] + d[3] + 3u * d[4] + d[5] + 3u * d[6];
    const unsigned check = (10 - sum % 10) % 10;
    WriteDigits(writer, d, 8);
    *confidence = TruncatedConfidence(100.5 - 3.125 * k);
    return check == d[7] ? kDecodeOk : kDecodeWrongCheck;
}

int DecodeUpcE(const char* widths, char* text, const std::uint8_t* alternatives,
               std::uint16_t* confidence, const DecodeOptions& options) {
    TextWriter writer(text);
    if (strnlen(widths, kUpcEElements) < kUpcEElements) return kDecodeNone;
    Digit digits[6];
    char parity[7] = {};
    std::uint8_t parityAlt[6];
    unsigned k = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        if (!ReadBothSets(widths + 4 * i, AltAt(alternatives, 4 * i), Tie::SetB, &digits[i], options.Correcting)) return kDecodeNone;
        parity[i] = digits[i].Parity;
        parityAlt[i] = digits[i].ParityAlt;
        k += digits[i].Status;
    }
    // The parity carries the implied check digit.
    const CharResult check = DecodeChar(parity, kUpcEParityTrie, parityAlt, options.Correcting);
    if (check.Status >= kNoCharacter || check.Value >= kUpcEParityLetters.size()) return kDecodeNone;
    k += check.Status;
    const std::string_view row = kUpcEParityLetters[check.Value];
    char six[7] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        // A tied digit whose parity the walk switched to A takes its A value.
        const bool switched = parity[i] == '2' && digits[i].ParityAlt == kAltNarrower && row[i] == 'A';
        if (switched) digits[i].Value = digits[i].AValue;
        six[i] = static_cast<char>('0' + digits[i].Value);
    }
    // The parity stands for the check digit of the UPC-A number the six
    // digits expand to; digits that do not give that check digit are a
    // misread and refused.
    if (UpcECheckDigit(six) != check.Value) return kDecodeNone;
    writer.Append(std::string_view(six, 6));
    *confidence = TruncatedConfidence(100.5 - k * 100.0 / 30.0);
    return kDecodeOk;
}

namespace {

// Parity ('1' set A, '2' set B) the add-ons of ISO/IEC 15420 must show: the
// 5-digit add-on by its check value 3 (d1 + d3 + d5) + 9 (d2 + d4) mod 10,
// the 2-digit add-on by its value mod 4.
constexpr std::array<std::string_view, 10> kAddOn5Parity = {
    "22111", "21211", "21121", "21112", "12211", "11221", "11122", "12121", "12112", "11212",
};
constexpr std::array<std::string_view, 4> kAddOn2Parity = {"11", "12", "21", "22"};

bool AddOnParityHolds(const std::uint16_t* values, const char* parity, std::size_t count) {
    if (count == 5) {
        const unsigned check = (3u * (values[0] + values[2] + values[4]) + 9u * (values[1] + values[3])) % 10;
        return kAddOn5Parity[check] == std::string_view(parity, 5);
    }
    return kAddOn2Parity[(10u * values[0] + values[1]) % 4] == std::string_view(parity, 2);
}

// The add-on digits stand 6 elements apart (a 2-element separator after
// each).  Their parity pattern is the add-on's only check: a decode whose
// digits do not give the parity it shows is a misread and refused.  A digit
// read equally well in both sets is taken in set A first, then in set B.
int DecodeAddOn(const char* widths, char* text, const std::uint8_t* alternatives, std::size_t count,
                std::size_t elements, unsigned* corrections, const DecodeOptions& options) {
    TextWriter writer(text);
    if (strnlen(widths, elements) < elements) return kDecodeNone;
    Digit digits[5];
    std::uint16_t bValues[5] = {};
    for (std::size_t i = 0; i < count; ++i) {
        if (!ReadBothSets(widths + 6 * i, AltAt(alternatives, 6 * i), Tie::SetB, &digits[i], options.Correcting)) return kDecodeNone;
        bValues[i] = digits[i].Value;
        *corrections += digits[i].Status;
    }
    std::size_t tied[5];
    std::size_t tieCount = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (digits[i].ParityAlt == kAltNarrower) tied[tieCount++] = i;
    }
    // Combination c takes tied digit t in set B when bit t is set.
    for (unsigned c = 0; c < (1u << tieCount); ++c) {
        std::uint16_t values[5];
        char parity[5];
        for (std::size_t i = 0; i < count; ++i) {
            values[i] = digits[i].Value;
            parity[i] = digits[i].Parity;
        }
        for (std::size_t t = 0; t < tieCount; ++t) {
            const std::size_t i = tied[t];
            const bool inB = (c >> t & 1u) != 0;
            values[i] = inB ? bValues[i] : digits[i].AValue;
            parity[i] = inB ? '2' : '1';
        }
        if (!AddOnParityHolds(values, parity, count)) continue;
        for (std::size_t i = 0; i < count; ++i) writer.Append(static_cast<char>('0' + values[i]));
        return kDecodeOk;
    }
    return kDecodeNone;
}

}  // namespace

int DecodeAddOn5(const char* widths, char* text, const std::uint8_t* alternatives,
                 std::uint16_t* confidence, const DecodeOptions& options) {
    unsigned k = 0;
    const int r = DecodeAddOn(widths, text, alternatives, 5, kAddOn5Elements, &k, options);
    if (r != kDecodeOk) return r;
    *confidence = static_cast<std::uint16_t>(k >= 20 ? 0 : 100 - 5 * k);
    return kDecodeOk;
}

int DecodeAddOn2(const char* widths, char* text, const std::uint8_t* alternatives,
                 std::uint16_t* confidence, const DecodeOptions& options) {
    unsigned k = 0;
    const int r = DecodeAddOn(widths, text, alternatives, 2, kAddOn2Elements, &k, options);
    if (r != kDecodeOk) return r;
    *confidence = TruncatedConfidence(100.5 - 12.5 * k);
    return kDecodeOk;
}

}  // namespace talv::symbologies
