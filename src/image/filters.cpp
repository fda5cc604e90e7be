#include "image/filters.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "runtime/settings.h"
#include "runtime/tracked_alloc.h"
#include "tiff/tiff_writer.h"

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

// The pixel left of each pixel: the last bit of the previous byte.
Byte WithLeft(Byte previous, Byte current) {
    return static_cast<Byte>((current >> 1) | (previous << 7));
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

int PatternFilter(ImgHnd* image, std::uint32_t patternA, std::uint32_t patternB, std::uint32_t mask) {
    const Raster r = RasterOf(image);
    if (r.Rows == 0) return 0;
    // The row above the first row and below the last: outside counts black.
    auto* zeroRow = static_cast<Byte*>(runtime::TrackedAlloc(r.BytesPerLine));
    if (zeroRow == nullptr) return 0;

    // Window position k = 3 * row + column (row 0 above, 1 target, 2 below;
    // column 0 left, 1 centre, 2 right) is bit 7 - column of byte 3 - row.
    // A pixel matches a pattern where every compared position, flipped when
    // the pattern wants black there, is set.
    Byte flipA[9];
    Byte flipB[9];
    Byte ignored[9];
    for (int k = 0; k < 9; ++k) {
        const std::uint32_t bit = 1u << (8 * (3 - k / 3) + 7 - k % 3);
        flipA[k] = (patternA & bit) != 0 ? 0x00 : 0xFF;
        flipB[k] = (patternB & bit) != 0 ? 0x00 : 0xFF;
        ignored[k] = (mask & bit) != 0 ? 0x00 : 0xFF;
    }

    // Where all three rows are one colour around a byte, the window is the
    // same for its eight pixels: the outcome is known beforehand.
    auto uniformOutcome = [&](Byte colour, Byte target) {
        Byte matchA = 0xFF;
        Byte matchB = 0xFF;
        for (int k = 0; k < 9; ++k) {
            matchA = static_cast<Byte>(matchA & ((colour ^ flipA[k]) | ignored[k]));
            matchB = static_cast<Byte>(matchB & ((colour ^ flipB[k]) | ignored[k]));
        }
        return static_cast<Byte>((target | matchA) & ~matchB);
    };
    const Byte allWhite = uniformOutcome(0xFF, 0xFF);
    const Byte allBlack = uniformOutcome(0x00, 0x00);

    const std::size_t n = r.BytesPerLine;
    for (std::int32_t y = 0; y < r.Rows; ++y) {
        const Byte* above = y > 0 ? r.Row(y - 1) : zeroRow;
        const Byte* below = y + 1 < r.Rows ? r.Row(y + 1) : zeroRow;
        Byte* target = r.Row(y);
        Byte previousTarget = 0;  // the target row's byte i - 1 as it was
        for (std::size_t i = 0; i < n; ++i) {
            const Byte current = target[i];
            const Byte aboveLeft = i == 0 ? 0 : above[i - 1];
            const Byte belowLeft = i == 0 ? 0 : below[i - 1];
            const Byte aboveRight = i + 1 < n ? above[i + 1] : 0;
            const Byte targetRight = i + 1 < n ? target[i + 1] : 0;
            const Byte belowRight = i + 1 < n ? below[i + 1] : 0;
            // Only the neighbouring bit of each side byte enters the window.
            const Byte lefts = static_cast<Byte>((aboveLeft & previousTarget & belowLeft) | 0xFE);
            const Byte leftsOr = static_cast<Byte>((aboveLeft | previousTarget | belowLeft) & 0x01);
            const Byte rights = static_cast<Byte>((aboveRight & targetRight & belowRight) | 0x7F);
            const Byte rightsOr = static_cast<Byte>((aboveRight | targetRight | belowRight) & 0x80);
            Byte result;
            if ((above[i] & current & below[i] & lefts & rights) == 0xFF) {
                result = allWhite;
            } else if ((above[i] | current | below[i] | leftsOr | rightsOr) == 0x00) {
                result = allBlack;
            } else {
                const Byte window[9] = {WithLeft(aboveLeft, above[i]),         above[i],
                                        WithRight(above[i], aboveRight),       WithLeft(previousTarget, current),
                                        current,                               WithRight(current, targetRight),
                                        WithLeft(belowLeft, below[i]),         below[i],
                                        WithRight(below[i], belowRight)};
                Byte matchA = 0xFF;
                Byte matchB = 0xFF;
                for (int k = 0; k < 9; ++k) {
                    matchA = static_cast<Byte>(matchA & ((window[k] ^ flipA[k]) | ignored[k]));
                    matchB = static_cast<Byte>(matchB & ((window[k] ^ flipB[k]) | ignored[k]));
                }
                result = static_cast<Byte>((current | matchA) & ~matchB);
            }
            previousTarget = current;
            target[i] = result;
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

int ApplyImageFilters(ImgHnd* image, std::uint32_t mask) {
    RunImageFilters(image, mask);
    if (image != nullptr && mask != 0 && (runtime::GlobalSettings().OptionWord & runtime::kOptionDumpImages) != 0) {
        tiff::WriteTiffPlain("c:\\filter.tif", image);
    }
    return 0;
}

}  // namespace talv::image
