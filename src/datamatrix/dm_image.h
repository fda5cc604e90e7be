// The image as the DataMatrix reader sees it.
#pragma once

#include <cstdint>

#include "image/geometry.h"

namespace talv::datamatrix {

using image::Point;

// A 1-bit image, most significant bit first.  Pixels outside count as
// background.
struct DmImage {
    const std::uint8_t* Pixels = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BytesPerLine = 0;
    std::int32_t InkValue = 1;  // bit value of a dark module

    bool Inside(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    bool IsInk(std::int32_t x, std::int32_t y) const { return Inside(x, y) && IsInkInside(x, y); }
    // For a pixel already known to be inside.
    bool IsInkInside(std::int32_t x, std::int32_t y) const {
        const int bit = (Pixels[static_cast<std::int64_t>(y) * BytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1;
        return bit == InkValue;
    }
};

}  // namespace talv::datamatrix
