// Row queries of the seed scan.  Most of a page is uniform: background,
// where the scan only steps on, and (with ink value 1 on a white page)
// solid ink; both are crossed a byte at a time.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "datamatrix/dm_search.h"

namespace talv::datamatrix {

std::int32_t FirstInView(const DmImage& image, std::int32_t y, std::int32_t x0, bool ink) {
    if (x0 >= image.Width) return ink ? image.Width : x0;
    const std::uint8_t* row = image.Pixels + static_cast<std::int64_t>(y) * image.BytesPerLine;
    const bool inkIsOne = image.InkValue == 1;
    // Bytes of the row with the wanted colour as 1 bits; bits past the width
    // are never taken.
    auto wanted = [&](std::int32_t index) {
        return static_cast<std::uint8_t>(inkIsOne == ink ? row[index] : ~row[index]);
    };
    std::int32_t index = x0 >> 3;
    auto bits = static_cast<std::uint8_t>(wanted(index) & (0xFF >> (x0 & 7)));
    while (bits == 0) {
        ++index;
        if (index >= (image.Width + 7) >> 3) return image.Width;
        bits = wanted(index);
    }
    return std::min(image.Width, index * 8 + std::countl_zero(bits));
}

bool InsideFoundSymbol(const image::SymbolNode* head, Point p) {
    for (const image::SymbolNode* node = head; node != nullptr; node = node->Next) {
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            const int j = (i + 1) % 4;
            const std::int64_t ex = static_cast<std::int64_t>(node->Corners[2 * j]) - node->Corners[2 * i];
            const std::int64_t ey = static_cast<std::int64_t>(node->Corners[2 * j + 1]) - node->Corners[2 * i + 1];
            const std::int64_t px = static_cast<std::int64_t>(p.x) - node->Corners[2 * i];
            const std::int64_t py = static_cast<std::int64_t>(p.y) - node->Corners[2 * i + 1];
            if (ex * py - ey * px < 0) inside = false;
        }
        if (inside) return true;
    }
    return false;
}

}  // namespace talv::datamatrix
