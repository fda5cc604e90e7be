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

// A single wrong data character explains both sums when, over symbols of up
// to 16 characters, its K weight is its C weight plus one.  Searched from
// the last data character backwards; the value is corrected by -d or by
// 47 - d, whichever keeps it a character value.
void RepairDataCharacter(int* values, std::size_t n, Sums& sums) {
    const int c = values[n - 2];
    const int k = values[n - 1];
    const int e = Mod47(k - c);
    const int d = Mod47(sums.K - e - sums.C + kModulus);
    if (d == 0) return;
    long wC = 1;
    long wK = 2;
    for (std::size_t idx = n - 2; idx-- > 0; ++wC, ++wK) {
        if (Mod47(sums.C - d * wC) != c || Mod47(sums.K - d * wK) != k) continue;
        if (values[idx] >= d) {
            values[idx] -= d;
            sums.C -= d * wC;
            sums.K -= d * wK;
        } else {
            values[idx] += kModulus - d;
            sums.C += (kModulus - d) * wC;
            sums.K += (kModulus - d) * wK;
        }
        return;
    }
}

}  // namespace

int DecodeCode93(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence) {
    TextWriter writer(text);
    const std::size_t n = CharacterCount(std::strlen(widths), 7, 6);
    // C and K at least; a shorter part has no check characters to compare.
    if (n < 2) return kDecodeNone;

    int values[kMaxSymbolValues];
    unsigned corrections = 0;
    bool erased = false;
    for (std::size_t i = 0; i < n; ++i) {
        CharResult r = DecodeChar(widths + 6 * i, kCode93Trie, AltAt(alternatives, 6 * i));
        if (r.Status >= kNoCharacter) {
            if (erased) return kDecodeNone;
            erased = true;
            r = CharResult{0, 1};
        }
        values[i] = r.Value;
        corrections += r.Status;
    }

    Sums sums = WeightedSums(values, n);
    int& c = values[n - 2];
    int& k = values[n - 1];
    const int cC = Mod47(sums.C);
    if (cC == c) {
        if (Mod47(sums.K) != k) k = Mod47(sums.K);
    } else if (Mod47(cC - c + sums.K) == k) {
        sums.K += cC - c;
        c = cC;
    } else if (n <= 16) {
        RepairDataCharacter(values, n, sums);
    }

    for (std::size_t i = 0; i < n; ++i) {
        const int v = values[i];
        writer.Append(v >= 0 && v < kModulus ? kCode93[static_cast<std::size_t>(v)].Text : std::string_view("?"));
    }
    *confidence = CorrectedConfidence(corrections, static_cast<unsigned>(6 * n));
    return Mod47(sums.C) == values[n - 2] && Mod47(sums.K) == values[n - 1] ? kDecodeOk : kDecodeWrongCheck;
}

}  // namespace talv::symbologies
