#include "symbologies/code39.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "symbologies/decoder.h"
#include "symbologies/locators.h"
#include "symbologies/width_trie.h"

namespace talv::symbologies {

namespace {

// The Code 39 characters of ISO/IEC 16388 with their check values.  The
// start/stop character "*" is handled by the locator.
constexpr std::array<SymbolEntry, 43> kCode39 = {{
    {"000110100", "0", 0},  {"100100001", "1", 1},  {"001100001", "2", 2},  {"101100000", "3", 3},
    {"000110001", "4", 4},  {"100110000", "5", 5},  {"001110000", "6", 6},  {"000100101", "7", 7},
    {"100100100", "8", 8},  {"001100100", "9", 9},  {"100001001", "A", 10}, {"001001001", "B", 11},
    {"101001000", "C", 12}, {"000011001", "D", 13}, {"100011000", "E", 14}, {"001011000", "F", 15},
    {"000001101", "G", 16}, {"100001100", "H", 17}, {"001001100", "I", 18}, {"000011100", "J", 19},
    {"100000011", "K", 20}, {"001000011", "L", 21}, {"101000010", "M", 22}, {"000010011", "N", 23},
    {"100010010", "O", 24}, {"001010010", "P", 25}, {"000000111", "Q", 26}, {"100000110", "R", 27},
    {"001000110", "S", 28}, {"000010110", "T", 29}, {"110000001", "U", 30}, {"011000001", "V", 31},
    {"111000000", "W", 32}, {"010010001", "X", 33}, {"110010000", "Y", 34}, {"011010000", "Z", 35},
    {"010000101", "-", 36}, {"110000100", ".", 37}, {"011000100", " ", 38}, {"010101000", "$", 39},
    {"010100010", "/", 40}, {"010001010", "+", 41}, {"000101010", "%", 42},
}};

// The Codabar characters; A to D are also the start/stop characters.
constexpr std::array<SymbolEntry, 20> kCodabar = {{
    {"0000011", "0", 0},  {"0000110", "1", 1},  {"0001001", "2", 2},  {"1100000", "3", 3},  {"0010010", "4", 4},
    {"1000010", "5", 5},  {"0100001", "6", 6},  {"0100100", "7", 7},  {"0110000", "8", 8},  {"1001000", "9", 9},
    {"0001100", "-", 10}, {"0011000", "$", 11}, {"1000101", ":", 12}, {"1010001", "/", 13}, {"1010100", ".", 14},
    {"0010101", "+", 15}, {"0011010", "A", 16}, {"0101001", "B", 17}, {"0001011", "C", 18}, {"0001110", "D", 19},
}};

template <std::size_t N>
constexpr std::array<std::string_view, N> PatternsOf(const std::array<SymbolEntry, N>& table) {
    std::array<std::string_view, N> patterns{};
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].Value != i) return {};  // an out-of-order table fails the checks below
        patterns[i] = table[i].Pattern;
    }
    return patterns;
}

constexpr auto kCode39Patterns = PatternsOf(kCode39);
constexpr auto kCodabarPatterns = PatternsOf(kCodabar);
constexpr auto kCode39Storage = BuildTrie<2, 9>(kCode39Patterns, '0');
constexpr auto kCodabarStorage = BuildTrie<2, 7>(kCodabarPatterns, '0');
constexpr WidthTrie kCode39Trie = kCode39Storage.View();
constexpr WidthTrie kCodabarTrie = kCodabarStorage.View();
static_assert(TrieMatchesTable(kCode39Trie, kCode39Patterns, '0'));
static_assert(TrieMatchesTable(kCodabarTrie, kCodabarPatterns, '0'));
// The start/stop characters as width digits, as the locators compare them.
static_assert(WalkTrie(kCodabarTrie, "1122121") == 16 + 1 && WalkTrie(kCodabarTrie, "1112221") == 19 + 1);
static_assert(WalkTrie(kCode39Trie, "121121211") == 0);

constexpr std::string_view kCode39StartStop = "121121211";

// Code 32 writes its nine digits in base 32 with these characters.
constexpr std::string_view kCode32Alphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";

template <std::size_t N>
int DecodeAlphanumeric(const std::array<SymbolEntry, N>& table, const WidthTrie& trie, const char* widths,
                       char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                       unsigned denominatorPerCharacter, std::uint16_t* values, std::size_t* count,
                       const DecodeOptions& options) {
    TextWriter writer(text);
    const std::size_t depth = trie.Depth;
    const std::size_t n = CharacterCount(std::strlen(widths), depth, depth + 1);
    if (n == 0) return kDecodeNone;
    unsigned corrections = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = k * (depth + 1);
        const CharResult r = DecodeChar(widths + at, trie, AltAt(alternatives, at), options.Correcting);
        if (r.Status >= kNoCharacter || r.Value >= N) return kDecodeNone;
        values[k] = r.Value;
        corrections += r.Status;
        writer.Append(table[r.Value].Text);
    }
    *confidence = CorrectedConfidence(corrections, static_cast<unsigned>(denominatorPerCharacter * n));
    *count = n;
    return kDecodeOk;
}

}  // namespace

// Six Code 32 characters are a base-32 number of nine digits whose last
// digit checks the first eight: digits in odd places count once, digits in
// even places doubled with their two digits added.
bool Code32CheckDigitValid(std::string_view text) {
    if (text.size() != 6) return false;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t digit = kCode32Alphabet.find(text[i]);
        if (digit == std::string_view::npos) return false;
        value = value * 32 + static_cast<std::uint32_t>(digit);
    }
    if (value > 999999999u) return false;
    unsigned digits[9];
    for (int i = 8; i >= 0; --i) {
        digits[i] = value % 10;
        value /= 10;
    }
    unsigned sum = 0;
    for (int i = 0; i < 8; ++i) {
        const unsigned d = i % 2 == 0 ? digits[i] : 2 * digits[i];
        sum += d / 10 + d % 10;
    }
    return sum % 10 == digits[8];
}

LocateResult LocateCode39(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    const std::string_view view(widths);
    const long length = static_cast<long>(view.size());
    LocateResult result{0, 0};
    if (length < 29) return result;
    const long twiceSlack = 2L * options.StartSlack;
    long start = -1;
    for (long i = 0; i <= twiceSlack; i += 2) {
        if (MatchPattern(kCode39StartStop, view, static_cast<std::size_t>(i)) > 0.0) {
            start = i;
            break;
        }
    }
    if (start < 0) return result;
    result.Start = static_cast<std::uint16_t>(start);
    const long rest = length - start;
    if (rest < 29) return result;
    const long trailing = (rest - 19) % 10;
    if (trailing > twiceSlack) return result;
    if (MatchPattern(kCode39StartStop, view, static_cast<std::size_t>(start + rest - trailing - 9)) > 0.0) {
        result.Status = 100;
        return result;
    }
    // An early stop character at a character boundary: cut the string
    // behind it so that trailing clutter is not read as data.
    for (long j = 10; j < rest; j += 10) {
        if (MatchPattern(kCode39StartStop, view, static_cast<std::size_t>(start + j)) > 0.0) {
            widths[start + j + 9] = '\0';
            result.Status = 100;
            return result;
        }
    }
    return result;
}

int DecodeCode39(const char* widths, char* text, const std::uint8_t* alternatives,
                 std::uint16_t* confidence, const DecodeOptions& options) {
    std::uint16_t values[kMaxSymbolValues];
    std::size_t n = 0;
    const int r = DecodeAlphanumeric(kCode39, kCode39Trie, widths, text, alternatives, confidence, 10, values, &n, options);
    if (r != kDecodeOk) return r;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) sum += values[i];
    return sum % 43 == values[n - 1] ? kDecodeOk : kDecodeWrongCheck;
}

int DecodeCodabar(const char* widths, char* text, const std::uint8_t* alternatives,
                  std::uint16_t* confidence, const DecodeOptions& options) {
    std::uint16_t values[kMaxSymbolValues];
    std::size_t n = 0;
    return DecodeAlphanumeric(kCodabar, kCodabarTrie, widths, text, alternatives, confidence, 7, values, &n, options);
}

namespace {

// Each Code 39 character has three wide elements of nine.  Under
// perspective a narrow element at one end of a symbol of two-pixel modules
// rounds to as many pixels as a wide one at the other; within a character
// the three widest still stand apart from the other six.  The third widest
// must clearly exceed the fourth, the wide mean the narrow one by what
// ink spread leaves of a width ratio of at least two, and the three wide
// ones be alike: noise that merges and splits elements makes one of them
// far wider than the others.
constexpr double kSplitLead = 1.25;
constexpr double kWideToNarrow = 1.5;
constexpr double kWideSpread = 1.5;
// The module must change along the line by at least this much (the start
// and stop characters, alike as printed, tell): a line of one module is
// read by the classes of the whole line, which a single character cannot
// throw.
constexpr double kModuleChange = 1.12;
// How much one character's width may differ from its neighbour's.
constexpr double kNeighbourRatio = 1.33;
// The widest gap between characters, in the character's wide elements.
constexpr double kGapToWide = 2.0;

struct CharacterSplit {
    double Width = 0.0;     // of the nine elements
    double WideMean = 0.0;  // of the three wide ones
};

// Writes the nine elements of the character at w as '2' wide and '1'
// narrow; false when its three widest do not stand apart.
bool SplitCharacter(const std::uint16_t* w, char* out, CharacterSplit* split) {
    std::array<std::uint16_t, 9> sorted{};
    std::copy(w, w + 9, sorted.begin());
    std::sort(sorted.begin(), sorted.end(), [](std::uint16_t a, std::uint16_t b) { return a > b; });
    const double third = sorted[2], fourth = sorted[3];
    double wide = 0.0, narrow = 0.0;
    for (int i = 0; i < 9; ++i) (i < 3 ? wide : narrow) += sorted[static_cast<std::size_t>(i)];
    split->Width = wide + narrow;
    split->WideMean = wide / 3.0;
    if (!(fourth > 0.0) || third < kSplitLead * fourth || wide / 3.0 < kWideToNarrow * (narrow / 6.0) ||
        sorted[0] > kWideSpread * third) {
        return false;
    }
    for (int i = 0; i < 9; ++i) out[i] = w[i] >= third ? '2' : '1';
    return true;
}

double CharacterWidth(const std::uint16_t* w) {
    double width = 0.0;
    for (int i = 0; i < 9; ++i) width += w[i];
    return width;
}

bool SplitCharacters(const std::uint16_t* runs, std::size_t from, std::size_t characters, char* out) {
    const double start = CharacterWidth(runs + from), stop = CharacterWidth(runs + from + 10 * (characters - 1));
    if (start < kModuleChange * stop && stop < kModuleChange * start) return false;
    double previous = 0.0;
    for (std::size_t k = 0; k < characters; ++k) {
        const std::size_t at = from + 10 * k;
        CharacterSplit split;
        if (!SplitCharacter(runs + at, out + at, &split)) return false;
        const double width = split.Width;
        if (k > 0 && (width > kNeighbourRatio * previous || previous > kNeighbourRatio * width)) return false;
        // The gap between characters: narrow as printed, and not much wider
        // than a wide element however it spread.
        if (k + 1 < characters) {
            if (runs[at + 9] > kGapToWide * split.WideMean) return false;
            out[at + 9] = '1';
        }
        previous = width;
    }
    return true;
}

}  // namespace

bool FitCode39Runs(const std::uint16_t* runs, std::size_t count, char* out, std::size_t capacity) {
    if (runs == nullptr || out == nullptr || count >= capacity) return false;
    return FitWithStrays(count, out, [&](std::size_t lead, std::size_t inner) {
        return inner >= 29 && (inner + 1) % 10 == 0 && (inner + 1) / 10 <= kMaxSymbolValues &&
               SplitCharacters(runs, lead, (inner + 1) / 10, out);
    });
}

}  // namespace talv::symbologies
