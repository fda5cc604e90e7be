// A view of a caller's 1-bit rows, as the two-dimensional readers see them:
// most significant bit first, pixels outside count as background.
#pragma once

#include <cstdint>

namespace talv::image {

struct BitRaster {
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
    // The pixel holding the point (x, y) in continuous coordinates.
    bool IsInkAt(double x, double y) const {
        if (!(x >= 0.0 && y >= 0.0 && x < Width && y < Height)) return false;
        return IsInkInside(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
    // The ink of the 16 pixels of row y from column x0 on as bits, pixel x0
    // in bit 15: a few neighbouring pixels tested at once.
    std::uint32_t InkWindow(std::int32_t x0, std::int32_t y) const {
        if (y < 0 || y >= Height) return 0;
        return InkWindowInRow(x0, y);
    }
    // The same for a row y already known to be inside.
    std::uint32_t InkWindowInRow(std::int32_t x0, std::int32_t y) const {
        const std::uint8_t* row = Pixels + static_cast<std::int64_t>(y) * BytesPerLine;
        std::uint32_t bits = 0;
        // The three bytes that hold the 16 pixels lie inside the row.
        if (x0 >= 0 && x0 + 24 <= Width) {
            const std::int32_t i = x0 >> 3;
            const std::uint32_t v = (std::uint32_t{row[i]} << 16) | (std::uint32_t{row[i + 1]} << 8) | row[i + 2];
            bits = (v >> (8 - (x0 & 7))) & 0xFFFF;
            return InkValue == 1 ? bits : ~bits & 0xFFFF;
        }
        for (int k = 0; k < 16; ++k) {
            if (IsInk(x0 + k, y)) bits |= 0x8000u >> k;
        }
        return bits;
    }
};

}  // namespace talv::image
