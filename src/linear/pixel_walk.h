// Pixel access for the linear engine's walks.  A Raster is the region of
// interest clipped to the pixels the image record really holds; every walk
// asks it whether a coordinate is inside before it reads that pixel, so no
// request, region or step sequence can make a walk read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image.h"
#include "linear/recognition_state.h"
#include "runtime/shared_constants.h"

namespace talv::linear {

inline constexpr std::uint32_t kPatchcodeBit = runtime::bits::kBitPatchcode;
inline constexpr std::uint32_t kCode128Bits = runtime::bits::kBitsCode128;

inline bool PatchcodeOnly(const RecognitionState& state) {
    return state.SymbologyMask == kPatchcodeBit;
}

// x and y changes of the eight step codes.
inline constexpr int kStepDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
inline constexpr int kStepDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};

struct Raster {
    const std::uint8_t* Pixels = nullptr;
    std::ptrdiff_t BytesPerLine = 0;
    // Inclusive bounds: the region of interest within the image; empty when
    // Left > Right or Top > Bottom.
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
    // The bit value (0 or 1) a bar pixel has.
    unsigned BarBit = 0;

    bool Inside(int x, int y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }

    // Only for coordinates that are Inside.
    bool IsBar(int x, int y) const {
        const unsigned bit = (Pixels[y * BytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1u;
        return bit == BarBit;
    }
};

// Width and height of the pixels the record really holds.
inline void UsableSize(const image::ImgHnd& image, int& width, int& height) {
    width = 0;
    height = 0;
    if (image.Pixels == nullptr || image.BytesPerLine <= 0 || image.Width <= 0 || image.Height <= 0) {
        return;
    }
    width = image.Width;
    if (static_cast<long long>(image.BytesPerLine) * 8 < width) width = image.BytesPerLine * 8;
    long long rows = image.Height;
    if (image.BufferRows < rows) rows = image.BufferRows;
    // The buffer's rows, divided out only when the buffer is short (every
    // walk asks for the size).
    const auto bytesPerLine = static_cast<unsigned long long>(image.BytesPerLine);
    if (rows > 0 && static_cast<unsigned long long>(rows) * bytesPerLine > image.BufferSize) {
        rows = static_cast<long long>(image.BufferSize / bytesPerLine);
    }
    height = rows < 0 ? 0 : static_cast<int>(rows);
}

inline Raster MakeRaster(const image::ImgHnd& image, const RecognitionState& state, bool whiteBars) {
    Raster r;
    int width = 0, height = 0;
    UsableSize(image, width, height);
    r.Pixels = image.Pixels;
    r.BytesPerLine = image.BytesPerLine;
    r.Left = state.RoiLeft;
    r.Top = state.RoiTop;
    r.Right = state.RoiRight < width ? state.RoiRight : width - 1;
    r.Bottom = state.RoiBottom < height ? state.RoiBottom : height - 1;
    r.BarBit = whiteBars ? 1u : 0u;
    return r;
}

// Reads a step-code buffer cyclically from a position.
struct StepCursor {
    const std::uint8_t* Codes;
    int Index = 0;
    int Next() {
        const int code = Codes[Index] & 7;
        if (++Index == kStepCodes) Index = 0;
        return code;
    }
};

inline bool StepBuffersReady(const CodeEntry& entry) {
    return entry.AcrossSteps != nullptr && entry.AcrossStepsBack != nullptr &&
           entry.AlongStepsA != nullptr && entry.AlongStepsB != nullptr;
}

}  // namespace talv::linear
