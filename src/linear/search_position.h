// Where the raster search of the candidate search stands, and where a search
// line stopped.
#pragma once

#include <cstddef>

#include "image/image.h"
#include "linear/pixel_walk.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// The coordinates are stored even when they lie outside the usable image, as when the search steps
// past the region; only the pointer and mask then become null and 0. Inside, x = 13 gives byte 1
// of the row and mask 0x04.
inline void SetSearchPosition(CodeEntry* entry, const image::ImgHnd& image, int x, int y) {
    entry->SearchX = static_cast<std::uint16_t>(x);
    entry->SearchY = static_cast<std::uint16_t>(y);
    int width = 0, height = 0;
    UsableSize(image, width, height);
    if (x >= 0 && x < width && y >= 0 && y < height) {
        entry->ResumePtr = image.Pixels + static_cast<std::ptrdiff_t>(y) * image.BytesPerLine + (x >> 3);
        entry->ResumeMask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    } else {
        entry->ResumePtr = nullptr;
        entry->ResumeMask = 0;
    }
}

// Unlike SetSearchPosition this tests no range, so the caller must pass a pixel inside the image.
inline void SetStop(ScanLine* line, const image::ImgHnd& image, int x, int y) {
    line->X1 = static_cast<std::int16_t>(x);
    line->Y1 = static_cast<std::int16_t>(y);
    line->EndPtr = image.Pixels + static_cast<std::ptrdiff_t>(y) * image.BytesPerLine + (x >> 3);
    line->EndMask = static_cast<std::uint8_t>(0x80 >> (x & 7));
}

}  // namespace talv::linear
