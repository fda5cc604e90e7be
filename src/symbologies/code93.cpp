#include "symbologies/code93.h"

#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "symbologies/decoder.h"
#include "symbologies/width_trie.h"

namespace talv::symbologies {

namespace {

// The Code 93 characters (six elements, nine modules) with their check
// values; the four shift characters read as a space.
struct Code93Character {
    std::string_view Pattern;
    std::string_view Text;
};

constexpr std::array<Code93Character, 47> kCode93 = {{
    {"131112", "0"}, {"111213", "1"}, {"111312", "2"}, {"111411", "3"}, {"121113", "4"}, {"121212", "5"},
    {"121311", "6"}, {"111114", "7"}, {"131211", "8"}, {"141111", "9"}, {"211113", "A"}, {"211212", "B"},
    {"211311", "C"}, {"221112", "D"}, {"221211", "E"}, {"231111", "F"}, {"112113", "G"}, {"112212", "H"},
    {"112311", "I"}, {"122112", "J"}, {"132111", "K"}, {"111123", "L"}, {"111222", "M"}, {"111321", "N"},
    {"121122", "O"}, {"131121", "P"}, {"212112", "Q"}, {"212211", "R"}, {"211122", "S"}, {"211221", "T"},
    {"221121", "U"}, {"222111", "V"}, {"112122", "W"}, {"112221", "X"}, {"122121", "Y"}, {"123111", "Z"},
    {"121131", "-"}, {"311112", "."}, {"311211", " "}, {"321111", "$"}, {"112131", "/"}, {"113121", "+"},
    {"211131", "%"}, {"121221", " "}, {"312111", " "}, {"311121", " "}, {"122211", " "},
}};

constexpr std::array<std::string_view, 47> Patterns() {
    std::array<std::string_view, 47> patterns{};
    for (std::size_t i = 0; i < kCode93.size(); ++i) patterns[i] = kCode93[i].Pattern;
    return patterns;
}

constexpr auto kCode93Patterns = Patterns();
constexpr auto kCode93Storage = BuildTrie<4, 6>(kCode93Patterns);
constexpr WidthTrie kCode93Trie = kCode93Storage.View();
static_assert(TrieMatchesTable(kCode93Trie, kCode93Patterns));
constexpr bool NineModules() {
    for (std::string_view p : kCode93Patterns) {
        int modules = 0;
        for (char c : p) modules += c - '0';
        if (modules != 9) return false;
    }
    return true;
}
static_assert(NineModules());

// Edge-to-similar-edge distances of a character: bar plus space and
// space plus bar, in modules.  With the character's own nine modules they
// tell every character apart.
using EdgeDistances = std::array<int, 4>;

constexpr EdgeDistances EdgesOf(std::string_view pattern) {
    EdgeDistances e{};
    for (std::size_t i = 0; i < 4; ++i) e[i] = (pattern[i] - '0') + (pattern[i + 1] - '0');
    return e;
}

constexpr std::string_view kStartStop = "111141";
constexpr int kStartStopValue = 47;

constexpr std::array<EdgeDistances, 48> Edges() {
    std::array<EdgeDistances, 48> edges{};
    for (std::size_t i = 0; i < kCode93Patterns.size(); ++i) edges[i] = EdgesOf(kCode93Patterns[i]);
    edges[kStartStopValue] = EdgesOf(kStartStop);
    return edges;
}

constexpr auto kCode93Edges = Edges();

constexpr bool EdgesTellApart() {
    for (std::size_t i = 0; i < kCode93Edges.size(); ++i) {
        for (std::size_t j = i + 1; j < kCode93Edges.size(); ++j) {
            if (kCode93Edges[i] == kCode93Edges[j]) return false;
        }
    }
    return true;
}
static_assert(EdgesTellApart());

// How far a measured distance may lie from whole modules: one near half
// way could be either.
constexpr double kEdgeTolerance = 0.42;
// How much one character's width may differ from its neighbour's: the
// module changes little over a character, even under strong perspective.
constexpr double kNeighbourRatio = 1.33;

// The value of the six runs at w, kStartStopValue for the start/stop
// character, or -1.
int CharacterByEdges(const std::uint16_t* w, double* width) {
    double total = 0.0;
    for (int i = 0; i < 6; ++i) total += w[i];
    *width = total;
    if (total <= 0.0) return -1;
    EdgeDistances got{};
    for (std::size_t i = 0; i < 4; ++i) {
        const double modules = (w[i] + w[i + 1]) * 9.0 / total;
        got[i] = static_cast<int>(modules + 0.5);
        if (std::fabs(modules - got[i]) > kEdgeTolerance) return -1;
    }
    for (std::size_t c = 0; c < kCode93Edges.size(); ++c) {
        if (kCode93Edges[c] == got) return static_cast<int>(c);
    }
    return -1;
}

// Writes the characters of runs [from, from + 6 * characters) and the
// termination bar behind them, or false when one does not measure as a
// character or its width breaks from its neighbour's.
bool FitCharacters(const std::uint16_t* runs, std::size_t from, std::size_t characters, char* out) {
    double previous = 0.0;
    for (std::size_t k = 0; k < characters; ++k) {
        double width = 0.0;
        const int value = CharacterByEdges(runs + from + 6 * k, &width);
        const bool frame = k == 0 || k + 1 == characters;
        if (value < 0 || (value == kStartStopValue) != frame) return false;
        if (k > 0 && (width > kNeighbourRatio * previous || previous > kNeighbourRatio * width)) return false;
        previous = width;
        const std::string_view pattern = value == kStartStopValue ? kStartStop : kCode93Patterns[value];
        std::memcpy(out + from + 6 * k, pattern.data(), 6);
    }
    // The termination bar is one module of the stop character's nine.
    const double bar = runs[from + 6 * characters] * 9.0 / previous;
    if (bar < 0.4 || bar > 2.0) return false;
    out[from + 6 * characters] = '1';
    return true;
}

constexpr int kModulus = 47;

int Mod47(long value) {
    const long r = value % kModulus;
    return static_cast<int>(r < 0 ? r + kModulus : r);
}

struct Sums {
    long C;  // over the data characters, weights 1..20 from the last one
    long K;  // over the data characters and C, weights 1..15 from C
};

Sums WeightedSums(const int* values, std::size_t n) {
    Sums sums{0, 0};
    const std::size_t data = n - 2;
    for (std::size_t i = 0; i < data; ++i) sums.C += values[i] * static_cast<long>((data - 1 - i) % 20 + 1);
    for (std::size_t i = 0; i + 1 < n; ++i) sums.K += values[i] * static_cast<long>((n - 2 - i) % 15 + 1);
    return sums;
}

bool ChecksHold(const int* values, std::size_t n) {
    const Sums sums = WeightedSums(values, n);
    return Mod47(sums.C) == values[n - 2] && Mod47(sums.K) == values[n - 1];
}

// Fills in the one character the line could not read, at its known place:
// the value for which C and K both verify, when there is exactly one.  An
// unreadable K is not filled in: only C would stand behind the result.
bool FillErasure(int* values, std::size_t n, std::size_t erased) {
    if (erased + 1 >= n) return false;
    int found = -1;
    for (int v = 0; v < kModulus; ++v) {
        values[erased] = v;
        if (!ChecksHold(values, n)) continue;
        if (found >= 0) return false;
        found = v;
    }
    values[erased] = found < 0 ? 0 : found;
    return found >= 0;
}

}  // namespace

int DecodeCode93(const char* widths, char* text, const std::uint8_t* alternatives,
                 std::uint16_t* confidence, const DecodeOptions& options) {
    TextWriter writer(text);
    const std::size_t n = CharacterCount(std::strlen(widths), 7, 6);
    // C and K at least; a shorter part has no check characters to compare.
    if (n < 2) return kDecodeNone;

    int values[kMaxSymbolValues];
    unsigned corrections = 0;
    bool erased = false;
    std::size_t erasedAt = 0;
    for (std::size_t i = 0; i < n; ++i) {
        CharResult r = DecodeChar(widths + 6 * i, kCode93Trie, AltAt(alternatives, 6 * i), options.Correcting);
        if (r.Status >= kNoCharacter) {
            if (erased) return kDecodeNone;
            erased = true;
            erasedAt = i;
            r = CharResult{0, 6};
        }
        values[i] = r.Value;
        corrections += r.Status;
    }

    // The checks may confirm a character the line could not read; they
    // never replace one that was read.
    const bool valid = erased ? FillErasure(values, n, erasedAt) : ChecksHold(values, n);
    if (erased && !valid) return kDecodeNone;

    for (std::size_t i = 0; i < n; ++i) writer.Append(kCode93[static_cast<std::size_t>(values[i])].Text);
    *confidence = CorrectedConfidence(corrections, static_cast<unsigned>(6 * n));
    return valid ? kDecodeOk : kDecodeWrongCheck;
}

bool FitCode93Runs(const std::uint16_t* runs, std::size_t count, char* out, std::size_t capacity) {
    if (runs == nullptr || out == nullptr || count >= capacity) return false;
    // Start, C, K and stop at least, and the termination bar.
    return FitWithStrays(count, out, [&](std::size_t lead, std::size_t inner) {
        return inner >= 25 && (inner - 1) % 6 == 0 && (inner - 1) / 6 <= kMaxSymbolValues &&
               FitCharacters(runs, lead, (inner - 1) / 6, out);
    });
}

}  // namespace talv::symbologies
