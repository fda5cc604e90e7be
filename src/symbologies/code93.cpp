#include "symbologies/code93.h"

#include <array>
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

}  // namespace talv::symbologies
