// The DataMatrix reader's entry as it was before it was made faster (see
// dm_reference_search.cpp); decoding is shared with the library.
#include "datamatrix/dm_reference.h"

#include <algorithm>

#include "datamatrix/dm_sampling.h"
#include "runtime/tracked_alloc.h"

namespace talv::testing::dm_reference {

namespace {

void FreeList(image::SymbolNode* node) {
    while (node != nullptr) {
        image::SymbolNode* next = node->Next;
        if (node->Text != nullptr) runtime::TrackedFree(node->Text);
        if (node->Auxiliary != nullptr) runtime::TrackedFree(node->Auxiliary);
        runtime::TrackedFree(node);
        node = next;
    }
}

// A 1-bit copy of an 8-bit grey or 24-bit colour image (of which the middle
// byte is used): a set bit where the sample is above the midpoint of the
// darkest and the brightest sample.
std::uint8_t* ConvertToBits(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                            std::int32_t bytesPerLine, int bytesPerPixel, std::int32_t& rowBytes) {
    rowBytes = (width + 7) / 8;
    auto sample = [&](std::int32_t x, std::int32_t y) {
        return pixels[static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * bytesPerPixel +
                      (bytesPerPixel == 3 ? 1 : 0)];
    };
    int darkest = 255;
    int brightest = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            darkest = std::min<int>(darkest, sample(x, y));
            brightest = std::max<int>(brightest, sample(x, y));
        }
    }
    const int midpoint = (darkest + brightest) / 2;
    auto* bits = runtime::TrackedAllocArray<std::uint8_t>(static_cast<std::size_t>(rowBytes) * height);
    if (bits == nullptr) return nullptr;
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (sample(x, y) > midpoint) bits[static_cast<std::size_t>(y) * rowBytes + x / 8] |= 0x80 >> (x % 8);
        }
    }
    return bits;
}

}  // namespace

int ReadDataMatrix(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                   std::int32_t bitsPerPixel, std::int32_t mode, std::int32_t minimumLeg, image::SymbolNode** out) {
    if (out == nullptr) return kReadFailed;
    *out = nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return kReadFailed;
    if (width <= 0 || height <= 0) return 0;
    const int bytesPerPixel = bitsPerPixel / 8;
    const std::int64_t needed = bitsPerPixel == 1 ? (static_cast<std::int64_t>(width) + 7) / 8
                                                  : static_cast<std::int64_t>(width) * bytesPerPixel;
    // Rows shorter than the width would be read past their end.
    if (pixels == nullptr || bytesPerLine < needed) return kReadFailed;

    DmSearchState state;
    state.MinimumLeg = minimumLeg;
    state.Image.Width = width;
    state.Image.Height = height;
    state.Image.InkValue = (mode & 2) != 0 ? 0 : 1;
    std::uint8_t* copy = nullptr;
    if (bitsPerPixel == 1) {
        state.Image.Pixels = pixels;
        state.Image.BytesPerLine = bytesPerLine;
    } else {
        std::int32_t rowBytes = 0;
        copy = ConvertToBits(pixels, width, height, bytesPerLine, bytesPerPixel, rowBytes);
        if (copy == nullptr) return kReadFailed;
        state.Image.Pixels = copy;
        state.Image.BytesPerLine = rowBytes;
    }

    // The finder search only recognises the L with its second leg to the
    // right of the first; a second sweep over the mirrored view finds the
    // symbols turned by about 180 and 270 degrees.
    const DmImage upright = state.Image;
    image::SymbolNode* tail = nullptr;
    for (const bool mirrored : {false, true}) {
        state.Image.Mirrored = mirrored;
        state.ScanX = 0;
        state.ScanY = 0;
        state.Forward = false;
        Point a;
        Point b;
        while (NextSeed(state, a, b)) {
            DmGeometry geometry;
            if (!LocateSymbol(state.Image, minimumLeg, a, b, geometry)) continue;
            auto* node = runtime::TrackedAllocArray<image::SymbolNode>(1);
            if (node == nullptr) {
                runtime::TrackedFree(geometry.Placement);
                FreeList(state.Head);
                if (copy != nullptr) runtime::TrackedFree(copy);
                return kReadFailed;
            }
            node->Status = SampleAndDecode(upright, geometry, node);
            ReportOutline(geometry, node);
            if (tail == nullptr) {
                state.Head = node;
            } else {
                tail->Next = node;
            }
            tail = node;
            ++state.Found;
        }
    }
    if (copy != nullptr) runtime::TrackedFree(copy);
    *out = state.Head;
    return state.Found;
}

}  // namespace talv::testing::dm_reference
