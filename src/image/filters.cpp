#include "image/filters.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "runtime/tracked_alloc.h"

namespace talv::image {
namespace {

using Byte = std::uint8_t;

// The rows a filter may touch: no more than Height, BufferRows and the rows
// the buffer really holds.
struct Raster {
    Byte* Pixels = nullptr;
    std::size_t BytesPerLine = 0;
    std::int32_t Rows = 0;

    Byte* Row(std::int32_t y) const { return Pixels + static_cast<std::size_t>(y) * BytesPerLine; }
};

Raster RasterOf(const ImgHnd* image) {
    Raster raster;
    if (image == nullptr || image->Pixels == nullptr || image->BytesPerLine <= 0) return raster;
    const auto bytesPerLine = static_cast<std::uint32_t>(image->BytesPerLine);
    const auto held = static_cast<std::int32_t>(std::min<std::uint32_t>(image->BufferSize / bytesPerLine, 0x7FFFFFFF));
    raster.Pixels = image->Pixels;
    raster.BytesPerLine = bytesPerLine;
    raster.Rows = std::max(0, std::min({image->Height, image->BufferRows, held}));
    return raster;
}

// The byte that holds pixel W - 1 and the mask of the bits in it that have
// a right neighbour inside the width (all valid bits but the last).
struct WidthEdge {
    std::size_t LastByte = 0;
    Byte Inner = 0;
    bool Valid = false;
};

WidthEdge EdgeOf(const ImgHnd* image, const Raster& raster) {
    WidthEdge edge;
    if (image == nullptr || raster.Rows == 0) return edge;
    const long long bits = static_cast<long long>(raster.BytesPerLine) * 8;
    const long long width = std::min<long long>(image->Width, bits);
    if (width <= 0) return edge;
    edge.LastByte = static_cast<std::size_t>((width - 1) / 8);
    const int valid = static_cast<int>(width - 8 * static_cast<long long>(edge.LastByte));  // 1..8
    const auto validMask = static_cast<Byte>(0xFF00u >> valid);
    edge.Inner = static_cast<Byte>(validMask << 1);
    edge.Valid = true;
    return edge;
}

// Each pixel with its right neighbour: the bit to the right of a byte's
// last bit is the first bit of the next byte (0, black, past the row end).
Byte WithRight(Byte current, Byte next) {
    return static_cast<Byte>((current << 1) | (next >> 7));
}

// OR of each pixel with its right neighbour up to pixel W - 1, whose value
// and the bits beyond it stay; row holds the already combined bytes.
void OrRightWithinWidth(Byte* row, const WidthEdge& edge) {
    for (std::size_t i = 0; i < edge.LastByte; ++i) row[i] = static_cast<Byte>(row[i] | WithRight(row[i], row[i + 1]));
    row[edge.LastByte] = static_cast<Byte>(row[edge.LastByte] | ((row[edge.LastByte] << 1) & edge.Inner));
}

}  // namespace

int ThinVertical(ImgHnd* image) {
    const Raster r = RasterOf(image);
    for (std::int32_t y = 0; y + 1 < r.Rows; ++y) {
        Byte* row = r.Row(y);
        const Byte* below = r.Row(y + 1);
        for (std::size_t i = 0; i < r.BytesPerLine; ++i) row[i] = static_cast<Byte>(row[i] | below[i]);
    }
    return 0;
}

int ThinHorizontal(ImgHnd* image) {
    const Raster r = RasterOf(image);
    const WidthEdge edge = EdgeOf(image, r);
    if (!edge.Valid) return 0;
    for (std::int32_t y = 0; y < r.Rows; ++y) OrRightWithinWidth(r.Row(y), edge);
    return 0;
}

int ThinDiagonal(ImgHnd* image) {
    const Raster r = RasterOf(image);
    for (std::int32_t y = 0; y + 1 < r.Rows; ++y) {
        Byte* row = r.Row(y);
        const Byte* below = r.Row(y + 1);
        for (std::size_t i = 0; i < r.BytesPerLine; ++i) {
            const Byte next = i + 1 < r.BytesPerLine ? below[i + 1] : 0;
            row[i] = static_cast<Byte>(row[i] | WithRight(below[i], next));
        }
    }
    return 0;
}

int Thin2x2(ImgHnd* image) {
    const Raster r = RasterOf(image);
    const WidthEdge edge = EdgeOf(image, r);
    if (!edge.Valid) return 0;
    for (std::int32_t y = 0; y < r.Rows; ++y) {
        Byte* row = r.Row(y);
        if (y + 1 < r.Rows) {
            // Fold the row below into this one (up to the byte of pixel
            // W - 1, padding bits of that byte included), then OR rightwards.
            const Byte* below = r.Row(y + 1);
            for (std::size_t i = 0; i <= edge.LastByte; ++i) row[i] = static_cast<Byte>(row[i] | below[i]);
        }
        OrRightWithinWidth(row, edge);
    }
    return 0;
}

int ThickenHorizontal(ImgHnd* image) {
    const Raster r = RasterOf(image);
    for (std::int32_t y = 0; y < r.Rows; ++y) {
        Byte* row = r.Row(y);
        for (std::size_t i = 0; i < r.BytesPerLine; ++i) {
            const Byte next = i + 1 < r.BytesPerLine ? row[i + 1] : 0;
            row[i] = static_cast<Byte>(row[i] & WithRight(row[i], next));
        }
    }
    return 0;
}

int ThickenVertical(ImgHnd* image) {
    const Raster r = RasterOf(image);
    for (std::int32_t y = 0; y + 1 < r.Rows; ++y) {
        Byte* row = r.Row(y);
        const Byte* below = r.Row(y + 1);
        for (std::size_t i = 0; i < r.BytesPerLine; ++i) row[i] = static_cast<Byte>(row[i] & below[i]);
    }
    return 0;
}

int ThickenDiagonal(ImgHnd* image) {
    const Raster r = RasterOf(image);
    for (std::int32_t y = 0; y + 1 < r.Rows; ++y) {
        Byte* row = r.Row(y);
        const Byte* below = r.Row(y + 1);
        for (std::size_t i = 0; i < r.BytesPerLine; ++i) {
            const Byte next = i + 1 < r.BytesPerLine ? below[i + 1] : 0;
            row[i] = static_cast<Byte>(row[i] & WithRight(below[i], next));
        }
    }
    return 0;
}

int Thicken2x2(ImgHnd* image) {
    const Raster r = RasterOf(image);
    for (std::int32_t y = 0; y < r.Rows; ++y) {
        Byte* row = r.Row(y);
        const Byte* below = y + 1 < r.Rows ? r.Row(y + 1) : nullptr;
        // Each byte folded with the one below it; byte i + 1 is still
        // unchanged when byte i is done.
        auto folded = [&](std::size_t i) {
            return below != nullptr ? static_cast<Byte>(row[i] & below[i]) : row[i];
        };
        for (std::size_t i = 0; i < r.BytesPerLine; ++i) {
            const Byte current = folded(i);
            const Byte next = i + 1 < r.BytesPerLine ? folded(i + 1) : 0;
            row[i] = static_cast<Byte>(current & WithRight(current, next));
        }
    }
    return 0;
}

namespace {

using Word = std::uint64_t;

// Eight bytes of a row from byte 8 * j on, first byte in the top bits; bytes
// past the row end read as 0 (black).
Word LoadWord(const Byte* row, std::size_t j, std::size_t n) {
    const std::size_t start = 8 * j;
    if (start + 8 <= n) {
        const Byte* p = row + start;
        return Word{p[0]} << 56 | Word{p[1]} << 48 | Word{p[2]} << 40 | Word{p[3]} << 32 | Word{p[4]} << 24 |
               Word{p[5]} << 16 | Word{p[6]} << 8 | Word{p[7]};
    }
    Word word = 0;
    for (std::size_t b = 0; b < 8; ++b) {
        word = (word << 8) | (start + b < n ? row[start + b] : 0u);
    }
    return word;
}

void StoreWord(Byte* row, std::size_t j, std::size_t n, Word word) {
    const std::size_t start = 8 * j;
    if (start + 8 <= n) {
        for (int b = 0; b < 8; ++b) row[start + static_cast<std::size_t>(b)] = static_cast<Byte>(word >> (56 - 8 * b));
        return;
    }
    for (std::size_t b = 0; b < 8 && start + b < n; ++b) row[start + b] = static_cast<Byte>(word >> (56 - 8 * b));
}

// One row's three window columns around the 64 pixels of word j.
struct Columns {
    Word Left;
    Word Centre;
    Word Right;
};

Columns ColumnsOf(Word previous, Word current, Word next) {
    return {(current >> 1) | (previous << 63), current, (current << 1) | (next >> 63)};
}

}  // namespace

int PatternFilter(ImgHnd* image, std::uint32_t patternA, std::uint32_t patternB, std::uint32_t mask) {
    const Raster r = RasterOf(image);
    if (r.Rows == 0) return 0;
    // The row above the first row and below the last: outside counts black.
    auto* zeroRow = static_cast<Byte*>(runtime::TrackedAlloc(r.BytesPerLine));
    if (zeroRow == nullptr) return 0;

    // Window position k = 3 * row + column (row 0 above, 1 target, 2 below;
    // column 0 left, 1 centre, 2 right) is bit 7 - column of byte 3 - row.
    // A pixel matches a pattern where every compared position, flipped when
    // the pattern wants black there, is set; ignored positions are all set.
    Word flipA[9];
    Word flipB[9];
    Word ignored[9];
    for (int k = 0; k < 9; ++k) {
        const std::uint32_t bit = 1u << (8 * (3 - k / 3) + 7 - k % 3);
        flipA[k] = (patternA & bit) != 0 ? 0 : ~Word{0};
        flipB[k] = (patternB & bit) != 0 ? 0 : ~Word{0};
        ignored[k] = (mask & bit) != 0 ? 0 : ~Word{0};
    }

    const std::size_t n = r.BytesPerLine;
    const std::size_t words = (n + 7) / 8;
    for (std::int32_t y = 0; y < r.Rows; ++y) {
        // The row above is already filtered; the target row and the row
        // below are read before they are changed: word j + 1 of the target
        // row is loaded before word j is stored.
        const Byte* rows[3] = {y > 0 ? r.Row(y - 1) : zeroRow, r.Row(y), y + 1 < r.Rows ? r.Row(y + 1) : zeroRow};
        Byte* target = r.Row(y);
        Word previous[3] = {0, 0, 0};
        Word current[3];
        for (int row = 0; row < 3; ++row) current[row] = LoadWord(rows[row], 0, n);
        for (std::size_t j = 0; j < words; ++j) {
            Word next[3];
            Word matchA = ~Word{0};
            Word matchB = ~Word{0};
            for (int row = 0; row < 3; ++row) {
                next[row] = j + 1 < words ? LoadWord(rows[row], j + 1, n) : 0;
                const Columns c = ColumnsOf(previous[row], current[row], next[row]);
                const Word window[3] = {c.Left, c.Centre, c.Right};
                for (int column = 0; column < 3; ++column) {
                    const int k = 3 * row + column;
                    matchA &= (window[column] ^ flipA[k]) | ignored[k];
                    matchB &= (window[column] ^ flipB[k]) | ignored[k];
                }
            }
            StoreWord(target, j, n, (current[1] | matchA) & ~matchB);
            for (int row = 0; row < 3; ++row) {
                previous[row] = current[row];
                current[row] = next[row];
            }
        }
    }
    runtime::TrackedFree(zeroRow);
    return 0;
}

int SmoothTopEdges(ImgHnd* image) {
    return PatternFilter(image, 0xE0A00000u, 0x00400000u, 0xE0E00000u);
}

int SmoothLeftEdges(ImgHnd* image) {
    return PatternFilter(image, 0xC080C000u, 0x00400000u, 0xC0C0C000u);
}

namespace {

struct FilterStep {
    std::uint32_t Bit;
    int (*Run)(ImgHnd*);
};

constexpr std::array<FilterStep, 10> kFilterOrder = {{
    {kFilterThinVertical, &ThinVertical},
    {kFilterThinHorizontal, &ThinHorizontal},
    {kFilterThinDiagonal, &ThinDiagonal},
    {kFilterThin2x2, &Thin2x2},
    {kFilterThickenHorizontal, &ThickenHorizontal},
    {kFilterThickenVertical, &ThickenVertical},
    {kFilterThickenDiagonal, &ThickenDiagonal},
    {kFilterThicken2x2, &Thicken2x2},
    {kFilterSmoothTopEdges, &SmoothTopEdges},
    {kFilterSmoothLeftEdges, &SmoothLeftEdges},
}};

}  // namespace

int RunImageFilters(ImgHnd* image, std::uint32_t mask) {
    if (image == nullptr) return 0;
    for (const FilterStep& step : kFilterOrder) {
        if ((mask & step.Bit) != 0) step.Run(image);
    }
    return 0;
}

}  // namespace talv::image
