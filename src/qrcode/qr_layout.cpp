/*
 * Reads a symbol's format, version and codeword bits out of a sampled module matrix. The bit
 * readers gather both copies of a field into integers, and the decoders match these against tables
 * of valid codewords, so a few misread modules are tolerated. Codeword reading needs two earlier
 * results: the mask of function modules, which it skips, and the data mask pattern, which it
 * undoes bit by bit. Apart from the constant tables there is no shared state; callers supply the
 * output buffers.
 */
#include "qrcode/qr_layout.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

namespace talv::qrcode {

namespace {

int Distance(std::uint32_t a, std::uint32_t b) { return std::popcount(a ^ b); }

// Every format and version codeword, made once: the readers compare each
// reading with all of them.
constexpr std::array<std::uint32_t, 32> kFormatCodewords = [] {
    std::array<std::uint32_t, 32> table{};
    for (std::uint32_t data = 0; data < 32; ++data) table[data] = FormatCodeword(data);
    return table;
}();
// Entries 0 to 6 stay zero, as version codewords start at 7; DecodeVersion starts there too and
// never compares a reading with them.
constexpr std::array<std::uint32_t, kMaxVersion + 1> kVersionCodewords = [] {
    std::array<std::uint32_t, kMaxVersion + 1> table{};
    for (int version = 7; version <= kMaxVersion; ++version) {
        table[version] = VersionCodeword(static_cast<std::uint32_t>(version));
    }
    return table;
}();

}  // namespace

// Visits only the modules above the diagonal, so that a pair is swapped once and not swapped back.
// The unsure marks move with their modules.
void Transpose(QrMatrix& matrix) {
    const int n = matrix.Size;
    for (int r = 0; r < n; ++r) {
        for (int c = r + 1; c < n; ++c) {
            std::swap(matrix.Dark[r * n + c], matrix.Dark[c * n + r]);
            std::swap(matrix.Unsure[r * n + c], matrix.Unsure[c * n + r]);
        }
    }
}

int DecodeFormat(std::uint32_t first, std::uint32_t second, std::uint32_t xorMask, int* distance) {
    int best = -1;
    // Starting at 4 rejects anything more than 3 bits away. Format codewords differ in at least 7
    // bits, so one reading can be that close to one codeword at most. On failure the caller's
    // distance is 4.
    int bestDistance = 4;
    for (std::uint32_t data = 0; data < 32; ++data) {
        const std::uint32_t codeword = kFormatCodewords[data] ^ xorMask;
        // The copies are compared separately, so a ruined one does not spoil the other: distances
        // 6 and 1 count as 1.
        const int d = std::min(Distance(codeword, first), Distance(codeword, second));
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(data);
        }
    }
    if (distance != nullptr) *distance = bestDistance;
    return best;
}

int DecodeVersion(std::uint32_t first, std::uint32_t second) {
    int best = -1;
    int bestDistance = 4;
    for (int version = 7; version <= kMaxVersion; ++version) {
        const std::uint32_t codeword = kVersionCodewords[version];
        const int d = std::min(Distance(codeword, first), Distance(codeword, second));
        if (d < bestDistance) {
            bestDistance = d;
            best = version;
        }
    }
    return best;
}

bool MaskBit(int pattern, int i, int j) {
    switch (pattern) {
        case 0: return (i + j) % 2 == 0;
        case 1: return i % 2 == 0;
        case 2: return j % 3 == 0;
        case 3: return (i + j) % 3 == 0;
        case 4: return (i / 2 + j / 3) % 2 == 0;
        // The sum is zero only when i * j is a multiple of 6: row 2, column 3 is inverted, row 1,
        // column 2 (0 + 2) is not.
        case 5: return (i * j) % 2 + (i * j) % 3 == 0;
        case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
        case 7: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
        default: return false;
    }
}

bool MicroMaskBit(int pattern, int i, int j) {
    constexpr int kQrPatterns[4] = {1, 4, 6, 7};
    return pattern >= 0 && pattern < 4 && MaskBit(kQrPatterns[pattern], i, j);
}

void ReadFormatBits(const QrMatrix& m, std::uint32_t& first, std::uint32_t& second) {
    const int n = m.Size;
    auto bit = [&](int row, int col) { return m.At(row, col) ? 1u : 0u; };
    first = 0;
    second = 0;
    // Bit i of the codeword (bit 0 the last) at its place in each copy.
    for (int i = 0; i < 15; ++i) {
        int row = 0;
        int col = 0;
        // The first copy runs down column 8 and then left along row 8, stepping over the timing
        // patterns at row 6 and column 6: bit 5 is in row 5, bit 6 in row 7, bit 8 in column 7 and
        // bit 9 in column 5.
        if (i < 6) {
            row = i, col = 8;
        } else if (i < 8) {
            row = i + 1, col = 8;
        } else if (i == 8) {
            row = 8, col = 7;
        } else {
            row = 8, col = 14 - i;
        }
        first |= bit(row, col) << i;
        // The second copy is split: bits 0 to 7 run left from the right edge, bits 8 to 14 down to
        // the bottom edge. At size 21 the latter are rows 14 to 20.
        if (i < 8) {
            row = 8, col = n - 1 - i;
        } else {
            row = n - 15 + i, col = 8;
        }
        second |= bit(row, col) << i;
    }
}

std::uint32_t ReadMicroFormatBits(const QrMatrix& m) {
    std::uint32_t bits = 0;
    // Row 8 from column 1 carries bits 14 .. 7, column 8 from row 7 up bits 6 .. 0.
    for (int col = 1; col <= 8; ++col) bits = (bits << 1) | (m.At(8, col) ? 1u : 0u);
    for (int row = 7; row >= 1; --row) bits = (bits << 1) | (m.At(row, 8) ? 1u : 0u);
    return bits;
}

void ReadVersionBits(const QrMatrix& m, std::uint32_t& first, std::uint32_t& second) {
    const int n = m.Size;
    first = 0;
    second = 0;
    for (int i = 0; i < 18; ++i) {
        // The blocks are transposes of each other, so one index pair serves both: bit 4 is at row
        // 1, column n - 10 and at row n - 10, column 1.
        const int a = n - 11 + i % 3;
        const int b = i / 3;
        first |= (m.At(b, a) ? 1u : 0u) << i;   // above the upper-right finder
        second |= (m.At(a, b) ? 1u : 0u) << i;  // left of the lower-left finder
    }
}

void MarkFunctionModules(int version, bool micro, std::uint8_t* mask) {
    const int n = micro ? MicroSize(version) : 17 + 4 * version;
    std::memset(mask, 0, static_cast<std::size_t>(n) * n);
    auto fill = [&](int row0, int col0, int rows, int cols) {
        for (int r = row0; r < row0 + rows; ++r) {
            for (int c = col0; c < col0 + cols; ++c) {
                if (r >= 0 && c >= 0 && r < n && c < n) mask[r * n + c] = 1;
            }
        }
    };
    if (micro) {
        fill(0, 0, 9, 9);  // finder, separator and format
        fill(0, 0, 1, n);  // timing
        fill(0, 0, n, 1);
        return;
    }
    fill(0, 0, 9, 9);
    fill(0, n - 8, 9, 8);
    fill(n - 8, 0, 8, 9);
    fill(6, 0, 1, n);
    fill(0, 6, n, 1);
    const QrAlignmentRow& align = kAlignmentTable[version - 1];
    for (int a = 0; a < align.Count; ++a) {
        for (int b = 0; b < align.Count; ++b) {
            // These three would overlap the finders. Marking the upper-right one would also claim
            // data modules in column n - 9, and every later codeword bit would shift.
            const bool finderCorner = (a == 0 && b == 0) || (a == 0 && b == align.Count - 1) ||
                                      (a == align.Count - 1 && b == 0);
            if (!finderCorner) fill(align.Centres[a] - 2, align.Centres[b] - 2, 5, 5);
        }
    }
    if (version >= 7) {
        fill(0, n - 11, 6, 3);
        fill(n - 11, 0, 3, 6);
    }
}

int ReadCodewords(const QrMatrix& m, const std::uint8_t* functionMask, bool micro, int pattern, int count,
                  int shortIndex, std::uint8_t* codewords, std::uint8_t* unsure) {
    const int n = m.Size;
    int index = 0;
    int bitsInWord = 0;
    int word = 0;
    int wordUnsure = 0;
    bool upward = true;
    for (int right = n - 1; right >= 1 && index < count; right -= 2) {
        // Column 6 is all timing in a QR symbol, so the pairs to its left are 5-4, 3-2 and 1-0.
        if (!micro && right == 6) right = 5;
        for (int step = 0; step < n && index < count; ++step) {
            const int row = upward ? n - 1 - step : step;
            for (int k = 0; k < 2 && index < count; ++k) {
                const int col = right - k;
                // A skipped module adds no bit, so a codeword can continue past a pattern or into
                // the next column pair.
                if (functionMask[row * n + col] != 0) continue;
                bool dark = m.At(row, col);
                if (micro ? MicroMaskBit(pattern, row, col) : MaskBit(pattern, row, col)) dark = !dark;
                word = (word << 1) | (dark ? 1 : 0);
                wordUnsure += m.Unsure[row * n + col] != 0 ? 1 : 0;
                ++bitsInWord;
                const int width = index == shortIndex ? 4 : 8;
                if (bitsInWord == width) {
                    // A short codeword's bits 1011 are stored as 0xB0.
                    codewords[index] = static_cast<std::uint8_t>(width == 4 ? word << 4 : word);
                    unsure[index] = static_cast<std::uint8_t>(wordUnsure);
                    ++index;
                    bitsInWord = 0;
                    word = 0;
                    wordUnsure = 0;
                }
            }
        }
        upward = !upward;
    }
    // Less than count when the modules run out first; bits of an incomplete codeword are dropped.
    return index;
}

}  // namespace talv::qrcode
