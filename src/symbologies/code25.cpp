#include "symbologies/code25.h"

#include <array>
#include <cstring>
#include <string_view>

#include "symbologies/decoder.h"
#include "symbologies/width_trie.h"

namespace talv::symbologies {

namespace {

// The 2-of-5 digit patterns (narrow 1, wide 2) of ISO/IEC 16390.
constexpr std::array<std::string_view, 10> kTwoOfFive = {
    "11221", "21112", "12112", "22111", "11212", "21211", "12211", "11122", "21121", "12121",
};

// Industry, Inverted and IATA: the pattern on the bars, each bar followed by
// a narrow space.
constexpr std::array<std::string_view, 10> kBarsOnly = {
    "1111212111", "2111111121", "1121111121", "2121111111", "1111211121",
    "2111211111", "1121211111", "1111112121", "2111112111", "1121112111",
};

// Datalogic: the pattern followed by a narrow gap.
constexpr std::array<std::string_view, 10> kWithGap = {
    "112211", "211121", "121121", "221111", "112121", "212111", "122111", "111221", "211211", "121211",
};

constexpr std::array<std::string_view, 10> kBcdMatrix = {
    "1122", "2111", "1211", "2211", "1121", "2121", "1221", "1112", "2112", "1212",
};

constexpr auto kBarsOnlyStorage = BuildTrie<2, 10>(kBarsOnly);
constexpr auto kTwoOfFiveStorage = BuildTrie<2, 5>(kTwoOfFive);
constexpr auto kWithGapStorage = BuildTrie<2, 6>(kWithGap);
constexpr auto kBcdMatrixStorage = BuildTrie<2, 4>(kBcdMatrix);
constexpr WidthTrie kBarsOnlyTrie = kBarsOnlyStorage.View();
constexpr WidthTrie kTwoOfFiveTrie = kTwoOfFiveStorage.View();
constexpr WidthTrie kWithGapTrie = kWithGapStorage.View();
constexpr WidthTrie kBcdMatrixTrie = kBcdMatrixStorage.View();
static_assert(TrieMatchesTable(kBarsOnlyTrie, kBarsOnly));
static_assert(TrieMatchesTable(kTwoOfFiveTrie, kTwoOfFive));
static_assert(TrieMatchesTable(kWithGapTrie, kWithGap));
static_assert(TrieMatchesTable(kBcdMatrixTrie, kBcdMatrix));

// The modulo-10 check of the 2/5 family: weights 3 and 1 alternating from
// the rightmost data digit (3 there), the check digit completing the sum to
// a multiple of 10.
bool StandardCheckValid(const std::uint16_t* values, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) sum += values[i] * ((n - 2 - i) % 2 == 0 ? 3u : 1u);
    return (10 - sum % 10) % 10 == values[n - 1];
}

// The postal Identcode (12 digits) and Leitcode (14 digits) printed as
// Interleaved 2/5: weights 4 and 9 alternating from the leftmost digit.
bool PostalCheckValid(const std::uint16_t* values, std::size_t n) {
    if (n != 12 && n != 14) return false;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) sum += values[i] * (i % 2 == 0 ? 4u : 9u);
    return (10 - sum % 10) % 10 == values[n - 1];
}

// Code BCD Matrix keeps its own weights: 3 on even and 1 on odd digits,
// counted from the left.
bool BcdCheckValid(const std::uint16_t* values, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) sum += values[i] * (i % 2 == 0 ? 3u : 1u);
    return (10 - sum % 10) % 10 == values[n - 1];
}

using CheckRule = bool (*)(const std::uint16_t* values, std::size_t n);

struct Layout {
    const WidthTrie* Trie;
    std::size_t Trailer;  // stop pattern length
    std::size_t Step;     // elements from one character to the next
    CheckRule Check;      // null: no check digit
};

int Finish(const std::uint16_t* values, std::size_t n, unsigned corrections, unsigned denominator, bool valid,
           char* text, std::uint16_t* confidence) {
    TextWriter writer(text);
    for (std::size_t k = 0; k < n; ++k) writer.Append(static_cast<char>('0' + values[k]));
    *confidence = CorrectedConfidence(corrections, denominator);
    return valid ? kDecodeOk : kDecodeWrongCheck;
}

int DecodeCommon(const Layout& layout, const char* widths, char* text, const std::uint8_t* alternatives,
                 std::uint16_t* confidence, const DecodeOptions& options) {
    text[0] = '\0';
    const std::size_t n = CharacterCount(std::strlen(widths), layout.Trailer, layout.Step);
    if (n == 0) return kDecodeNone;
    std::uint16_t values[kMaxSymbolValues];
    unsigned corrections = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = k * layout.Step;
        const CharResult r = DecodeChar(widths + at, *layout.Trie, AltAt(alternatives, at), options.Correcting);
        if (r.Status >= kNoCharacter) return kDecodeNone;
        values[k] = r.Value;
        corrections += r.Status;
    }
    const bool valid = layout.Check == nullptr || layout.Check(values, n);
    return Finish(values, n, corrections, static_cast<unsigned>(n * layout.Step), valid, text, confidence);
}

}  // namespace

int DecodeIndustry25(const char* widths, char* text, const std::uint8_t* alternatives,
                     std::uint16_t* confidence, const DecodeOptions& options) {
    return DecodeCommon(Layout{&kBarsOnlyTrie, 5, 10, StandardCheckValid}, widths, text, alternatives, confidence,
                        options);
}

int DecodeInverted25(const char* widths, char* text, const std::uint8_t* alternatives,
                     std::uint16_t* confidence, const DecodeOptions& options) {
    return DecodeCommon(Layout{&kBarsOnlyTrie, 6, 10, StandardCheckValid}, widths, text, alternatives, confidence,
                        options);
}

int DecodeIata25(const char* widths, char* text, const std::uint8_t* alternatives,
                 std::uint16_t* confidence, const DecodeOptions& options) {
    return DecodeCommon(Layout{&kBarsOnlyTrie, 3, 10, StandardCheckValid}, widths, text, alternatives, confidence,
                        options);
}

int DecodeMatrix25(const char* widths, char* text, const std::uint8_t* alternatives,
                   std::uint16_t* confidence, const DecodeOptions& options) {
    // Six elements per character; the sixth, the gap, is not read.
    return DecodeCommon(Layout{&kTwoOfFiveTrie, 5, 6, StandardCheckValid}, widths, text, alternatives, confidence,
                        options);
}

int DecodeDatalogic25(const char* widths, char* text, const std::uint8_t* alternatives,
                      std::uint16_t* confidence, const DecodeOptions& options) {
    return DecodeCommon(Layout{&kWithGapTrie, 3, 6, nullptr}, widths, text, alternatives, confidence,
                        options);
}

int DecodeBcdMatrix(const char* widths, char* text, const std::uint8_t* alternatives,
                    std::uint16_t* confidence, const DecodeOptions& options) {
    return DecodeCommon(Layout{&kBcdMatrixTrie, 5, 4, BcdCheckValid}, widths, text, alternatives, confidence,
                        options);
}

// A pair of digits in ten elements: the bars carry the first, the spaces
// the second.
int DecodeInterleaved25(const char* widths, char* text, const std::uint8_t* alternatives,
                        std::uint16_t* confidence, const DecodeOptions& options) {
    text[0] = '\0';
    const std::size_t pairs = CharacterCount(std::strlen(widths), 3, 10);
    if (pairs == 0 || 2 * pairs > kMaxSymbolValues) return kDecodeNone;
    const std::size_t n = 2 * pairs;
    std::uint16_t values[kMaxSymbolValues];
    unsigned corrections = 0;
    for (std::size_t j = 0; j < pairs; ++j) {
        const char* pair = widths + 10 * j;
        for (std::size_t colour = 0; colour < 2; ++colour) {
            char digits[5];
            std::uint8_t codes[5];
            for (std::size_t e = 0; e < 5; ++e) {
                digits[e] = pair[2 * e + colour];
                codes[e] = alternatives == nullptr ? kAltNone : alternatives[10 * j + 2 * e + colour];
            }
            const CharResult r =
                DecodeChar(digits, kTwoOfFiveTrie, alternatives == nullptr ? nullptr : codes, options.Correcting);
            if (r.Status >= kNoCharacter) return kDecodeNone;
            values[2 * j + colour] = r.Value;
            corrections += r.Status;
        }
    }
    // Either rule: the postal codes share the symbology with every other
    // Interleaved symbol.
    const bool valid = StandardCheckValid(values, n) || PostalCheckValid(values, n);
    return Finish(values, n, corrections, static_cast<unsigned>(5 * n), valid, text, confidence);
}

}  // namespace talv::symbologies
