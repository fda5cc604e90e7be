// The QR Code and Micro QR Code symbol tables of ISO/IEC 18004: error
// correction blocks per version and level, alignment pattern centres, and
// the Micro QR symbol numbers.
#pragma once

#include <cstdint>

namespace talv::qrcode {

// Error correction levels in table order.  The two format bits of a QR
// symbol name them differently (see LevelFromFormatBits).
enum QrLevel : std::uint8_t { kLevelL = 0, kLevelM = 1, kLevelQ = 2, kLevelH = 3 };

// The blocks of one version at one level: Blocks1 blocks of Data1 data
// codewords, then Blocks2 blocks of Data2 (= Data1 + 1), each followed by
// EcPerBlock check codewords.
struct QrBlockLayout {
    std::uint8_t EcPerBlock;
    std::uint8_t Blocks1;
    std::uint8_t Data1;
    std::uint8_t Blocks2;
    std::uint8_t Data2;
};

inline constexpr int kMaxVersion = 40;
inline constexpr int kMaxSize = 17 + 4 * kMaxVersion;

// Versions 1 to 40, levels L, M, Q, H.
inline constexpr QrBlockLayout kBlockTable[kMaxVersion][4] = {
    {{7, 1, 19, 0, 0}, {10, 1, 16, 0, 0}, {13, 1, 13, 0, 0}, {17, 1, 9, 0, 0}},
    {{10, 1, 34, 0, 0}, {16, 1, 28, 0, 0}, {22, 1, 22, 0, 0}, {28, 1, 16, 0, 0}},
    {{15, 1, 55, 0, 0}, {26, 1, 44, 0, 0}, {18, 2, 17, 0, 0}, {22, 2, 13, 0, 0}},
    {{20, 1, 80, 0, 0}, {18, 2, 32, 0, 0}, {26, 2, 24, 0, 0}, {16, 4, 9, 0, 0}},
    {{26, 1, 108, 0, 0}, {24, 2, 43, 0, 0}, {18, 2, 15, 2, 16}, {22, 2, 11, 2, 12}},
    {{18, 2, 68, 0, 0}, {16, 4, 27, 0, 0}, {24, 4, 19, 0, 0}, {28, 4, 15, 0, 0}},
    {{20, 2, 78, 0, 0}, {18, 4, 31, 0, 0}, {18, 2, 14, 4, 15}, {26, 4, 13, 1, 14}},
    {{24, 2, 97, 0, 0}, {22, 2, 38, 2, 39}, {22, 4, 18, 2, 19}, {26, 4, 14, 2, 15}},
    {{30, 2, 116, 0, 0}, {22, 3, 36, 2, 37}, {20, 4, 16, 4, 17}, {24, 4, 12, 4, 13}},
    {{18, 2, 68, 2, 69}, {26, 4, 43, 1, 44}, {24, 6, 19, 2, 20}, {28, 6, 15, 2, 16}},
    {{20, 4, 81, 0, 0}, {30, 1, 50, 4, 51}, {28, 4, 22, 4, 23}, {24, 3, 12, 8, 13}},
    {{24, 2, 92, 2, 93}, {22, 6, 36, 2, 37}, {26, 4, 20, 6, 21}, {28, 7, 14, 4, 15}},
    {{26, 4, 107, 0, 0}, {22, 8, 37, 1, 38}, {24, 8, 20, 4, 21}, {22, 12, 11, 4, 12}},
    {{30, 3, 115, 1, 116}, {24, 4, 40, 5, 41}, {20, 11, 16, 5, 17}, {24, 11, 12, 5, 13}},
    {{22, 5, 87, 1, 88}, {24, 5, 41, 5, 42}, {30, 5, 24, 7, 25}, {24, 11, 12, 7, 13}},
    {{24, 5, 98, 1, 99}, {28, 7, 45, 3, 46}, {24, 15, 19, 2, 20}, {30, 3, 15, 13, 16}},
    {{28, 1, 107, 5, 108}, {28, 10, 46, 1, 47}, {28, 1, 22, 15, 23}, {28, 2, 14, 17, 15}},
    {{30, 5, 120, 1, 121}, {26, 9, 43, 4, 44}, {28, 17, 22, 1, 23}, {28, 2, 14, 19, 15}},
    {{28, 3, 113, 4, 114}, {26, 3, 44, 11, 45}, {26, 17, 21, 4, 22}, {26, 9, 13, 16, 14}},
    {{28, 3, 107, 5, 108}, {26, 3, 41, 13, 42}, {30, 15, 24, 5, 25}, {28, 15, 15, 10, 16}},
    {{28, 4, 116, 4, 117}, {26, 17, 42, 0, 0}, {28, 17, 22, 6, 23}, {30, 19, 16, 6, 17}},
    {{28, 2, 111, 7, 112}, {28, 17, 46, 0, 0}, {30, 7, 24, 16, 25}, {24, 34, 13, 0, 0}},
    {{30, 4, 121, 5, 122}, {28, 4, 47, 14, 48}, {30, 11, 24, 14, 25}, {30, 16, 15, 14, 16}},
    {{30, 6, 117, 4, 118}, {28, 6, 45, 14, 46}, {30, 11, 24, 16, 25}, {30, 30, 16, 2, 17}},
    {{26, 8, 106, 4, 107}, {28, 8, 47, 13, 48}, {30, 7, 24, 22, 25}, {30, 22, 15, 13, 16}},
    {{28, 10, 114, 2, 115}, {28, 19, 46, 4, 47}, {28, 28, 22, 6, 23}, {30, 33, 16, 4, 17}},
    {{30, 8, 122, 4, 123}, {28, 22, 45, 3, 46}, {30, 8, 23, 26, 24}, {30, 12, 15, 28, 16}},
    {{30, 3, 117, 10, 118}, {28, 3, 45, 23, 46}, {30, 4, 24, 31, 25}, {30, 11, 15, 31, 16}},
    {{30, 7, 116, 7, 117}, {28, 21, 45, 7, 46}, {30, 1, 23, 37, 24}, {30, 19, 15, 26, 16}},
    {{30, 5, 115, 10, 116}, {28, 19, 47, 10, 48}, {30, 15, 24, 25, 25}, {30, 23, 15, 25, 16}},
    {{30, 13, 115, 3, 116}, {28, 2, 46, 29, 47}, {30, 42, 24, 1, 25}, {30, 23, 15, 28, 16}},
    {{30, 17, 115, 0, 0}, {28, 10, 46, 23, 47}, {30, 10, 24, 35, 25}, {30, 19, 15, 35, 16}},
    {{30, 17, 115, 1, 116}, {28, 14, 46, 21, 47}, {30, 29, 24, 19, 25}, {30, 11, 15, 46, 16}},
    {{30, 13, 115, 6, 116}, {28, 14, 46, 23, 47}, {30, 44, 24, 7, 25}, {30, 59, 16, 1, 17}},
    {{30, 12, 121, 7, 122}, {28, 12, 47, 26, 48}, {30, 39, 24, 14, 25}, {30, 22, 15, 41, 16}},
    {{30, 6, 121, 14, 122}, {28, 6, 47, 34, 48}, {30, 46, 24, 10, 25}, {30, 2, 15, 64, 16}},
    {{30, 17, 122, 4, 123}, {28, 29, 46, 14, 47}, {30, 49, 24, 10, 25}, {30, 24, 15, 46, 16}},
    {{30, 4, 122, 18, 123}, {28, 13, 46, 32, 47}, {30, 48, 24, 14, 25}, {30, 42, 15, 32, 16}},
    {{30, 20, 117, 4, 118}, {28, 40, 47, 7, 48}, {30, 43, 24, 22, 25}, {30, 10, 15, 67, 16}},
    {{30, 19, 118, 6, 119}, {28, 18, 47, 31, 48}, {30, 34, 24, 34, 25}, {30, 20, 15, 61, 16}},
};

// Codeword capacity of a version from the areas of its function patterns.
constexpr int TotalCodewords(int version) {
    int modules = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int aligned = version / 7 + 2;
        modules -= (25 * aligned - 10) * aligned - 55;
        if (version >= 7) modules -= 36;
    }
    return modules / 8;
}

constexpr bool BlockTableConsistent() {
    for (int v = 1; v <= kMaxVersion; ++v) {
        for (int level = 0; level < 4; ++level) {
            const QrBlockLayout& s = kBlockTable[v - 1][level];
            const int total = s.Blocks1 * (s.Data1 + s.EcPerBlock) + s.Blocks2 * (s.Data2 + s.EcPerBlock);
            if (total != TotalCodewords(v)) return false;
            if (s.Blocks2 != 0 && s.Data2 != s.Data1 + 1) return false;
        }
    }
    return true;
}
static_assert(BlockTableConsistent(), "every level of every version fills the symbol");

// Alignment pattern centre coordinates (the same list for rows and columns),
// versions 1 to 40; unused entries are 0.
struct QrAlignmentRow {
    std::uint8_t Count;
    std::uint8_t Centres[7];
};

inline constexpr QrAlignmentRow kAlignmentTable[kMaxVersion] = {
    {0, {}},
    {2, {6, 18}},
    {2, {6, 22}},
    {2, {6, 26}},
    {2, {6, 30}},
    {2, {6, 34}},
    {3, {6, 22, 38}},
    {3, {6, 24, 42}},
    {3, {6, 26, 46}},
    {3, {6, 28, 50}},
    {3, {6, 30, 54}},
    {3, {6, 32, 58}},
    {3, {6, 34, 62}},
    {4, {6, 26, 46, 66}},
    {4, {6, 26, 48, 70}},
    {4, {6, 26, 50, 74}},
    {4, {6, 30, 54, 78}},
    {4, {6, 30, 56, 82}},
    {4, {6, 30, 58, 86}},
    {4, {6, 34, 62, 90}},
    {5, {6, 28, 50, 72, 94}},
    {5, {6, 26, 50, 74, 98}},
    {5, {6, 30, 54, 78, 102}},
    {5, {6, 28, 54, 80, 106}},
    {5, {6, 32, 58, 84, 110}},
    {5, {6, 30, 58, 86, 114}},
    {5, {6, 34, 62, 90, 118}},
    {6, {6, 26, 50, 74, 98, 122}},
    {6, {6, 30, 54, 78, 102, 126}},
    {6, {6, 26, 52, 78, 104, 130}},
    {6, {6, 30, 56, 82, 108, 134}},
    {6, {6, 34, 60, 86, 112, 138}},
    {6, {6, 30, 58, 86, 114, 142}},
    {6, {6, 34, 62, 90, 118, 146}},
    {7, {6, 30, 54, 78, 102, 126, 150}},
    {7, {6, 24, 50, 76, 102, 128, 154}},
    {7, {6, 28, 54, 80, 106, 132, 158}},
    {7, {6, 32, 58, 84, 110, 136, 162}},
    {7, {6, 26, 54, 82, 110, 138, 166}},
    {7, {6, 30, 58, 86, 114, 142, 170}},
};

constexpr bool AlignmentTableConsistent() {
    for (int v = 2; v <= kMaxVersion; ++v) {
        const QrAlignmentRow& row = kAlignmentTable[v - 1];
        if (row.Count != v / 7 + 2 || row.Centres[row.Count - 1] != 17 + 4 * v - 7) return false;
        for (int i = 2; i < row.Count; ++i) {
            if (row.Centres[i] - row.Centres[i - 1] != row.Centres[row.Count - 1] - row.Centres[row.Count - 2]) {
                return false;
            }
        }
    }
    return true;
}
static_assert(AlignmentTableConsistent(), "alignment rows end at the last centre, evenly spaced");

// Codewords a version's layout sets aside against misdecoding: they are not
// spent on correction (versions 1 to 3 at some levels).
constexpr int ProtectionCodewords(int version, int level) {
    if (version == 1) return level == kLevelL ? 3 : level == kLevelM ? 2 : 1;
    if (version == 2 && level == kLevelL) return 2;
    if (version == 3 && level == kLevelL) return 1;
    return 0;
}

// Micro QR symbols M1..M4 by symbol number (format bits 14..12).
struct QrMicroSymbol {
    std::uint8_t Version;     // 1..4 for M1..M4
    std::uint8_t Level;       // QrLevel; M1 has detection only (stored as L)
    std::uint8_t DataBits;    // data capacity in bits
    std::uint8_t Codewords;   // data codewords (the last has 4 bits in M1, M3)
    std::uint8_t EcCodewords;
    std::uint8_t Correctable; // errors repaired at most
};

inline constexpr QrMicroSymbol kMicroSymbols[8] = {
    {1, kLevelL, 20, 3, 2, 0},  {2, kLevelL, 40, 5, 5, 2},  {2, kLevelM, 32, 4, 6, 3},
    {3, kLevelL, 84, 11, 6, 2}, {3, kLevelM, 68, 9, 8, 4},  {4, kLevelL, 128, 16, 8, 3},
    {4, kLevelM, 112, 14, 10, 5}, {4, kLevelQ, 80, 10, 14, 7},
};

constexpr int MicroSize(int version) { return 9 + 2 * version; }

}  // namespace talv::qrcode
