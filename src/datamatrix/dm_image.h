// The image as the DataMatrix reader sees it, and one located symbol.
#pragma once

#include <cstdint>

#include "datamatrix/dm_symbol_sizes.h"
#include "image/geometry.h"

namespace talv::datamatrix {

using image::Direction;
using image::Point;

// The last straight run through ink walked down (or up) one column of the
// view: from Start to Last; Flags 1 when set, 2 when Last is not ink.
struct DmColumnRun {
    std::int32_t Start = 0;
    std::int32_t Last = 0;
    std::int32_t Flags = 0;
};

// A 1-bit image, most significant bit first.  Pixels outside count as
// background.  A mirrored view reads pixel (Width - 1 - x, y) for (x, y).
struct DmImage {
    const std::uint8_t* Pixels = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BytesPerLine = 0;
    std::int32_t InkValue = 1;  // bit value of a dark module
    bool Mirrored = false;
    // Work buffer of the search, 2 * Width entries (downward runs first) for
    // this view, or null: a walk from a pixel on a run already walked ends
    // where that run ended.
    DmColumnRun* Runs = nullptr;

    bool Inside(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    bool Inside(Point p) const { return Inside(p.x, p.y); }
    bool IsInk(std::int32_t x, std::int32_t y) const { return Inside(x, y) && IsInkInside(x, y); }
    // For a pixel already known to be inside.
    bool IsInkInside(std::int32_t x, std::int32_t y) const {
        if (Mirrored) x = Width - 1 - x;
        const int bit = (Pixels[static_cast<std::int64_t>(y) * BytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1;
        return bit == InkValue;
    }
    bool IsInk(Point p) const { return IsInk(p.x, p.y); }
};

// One located symbol.  Corners are named in the symbol's own frame: BL where
// the two finder legs meet, TL and BR at their far ends, TR where the two
// timing patterns meet.
struct DmGeometry {
    std::int32_t Columns = 0;
    std::int32_t Rows = 0;
    Point TL;
    Point TR;
    Point BR;
    Point BL;
    Direction HorizontalAxis;
    const DmSizeRow* Size = nullptr;
    std::int32_t* Placement = nullptr;  // tracked block, PlacementEntries(*Size)
};

}  // namespace talv::datamatrix
