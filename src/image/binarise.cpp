/*
 * Packs 8-bit samples into 1-bit rows in two passes over the same channel: the first finds the
 * extremes, the second compares each sample with their midpoint.
 */
#include "image/binarise.h"

#include <cstddef>

namespace talv::image {

runtime::TrackedArray<std::uint8_t> Binarise(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                             std::int32_t bytesPerLine, int bytesPerPixel,
                                             std::int32_t& copyBytesPerLine) {
    // Set before the allocation, so the caller gets it even when the array comes back empty.
    copyBytesPerLine = (width + 7) / 8;
    const std::size_t step = static_cast<std::size_t>(bytesPerPixel);
    const std::size_t channel = bytesPerPixel == 3 ? 1 : 0;
    int darkest = 255;
    int brightest = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
        for (std::int32_t x = 0; x < width; ++x) {
            const int v = row[static_cast<std::size_t>(x) * step + channel];
            if (v < darkest) darkest = v;
            if (v > brightest) brightest = v;
        }
    }
    // Extremes 40 and 201 give 120: a sample of 120 stays clear, 121 sets its bit. A uniform image
    // sets none, as no sample exceeds the midpoint.
    const int midpoint = (darkest + brightest) / 2;
    runtime::TrackedArray<std::uint8_t> copy(static_cast<std::size_t>(copyBytesPerLine) *
                                             static_cast<std::size_t>(height));
    if (!copy) return copy;
    // This pass only sets bits, so clear pixels and row padding depend on the array starting
    // zeroed.
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
        std::uint8_t* out = copy.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(copyBytesPerLine);
        for (std::int32_t x = 0; x < width; ++x) {
            if (row[static_cast<std::size_t>(x) * step + channel] > midpoint) {
                // Leftmost pixel in the top bit: x = 10 sets 0x20 in byte 1.
                out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return copy;
}

}  // namespace talv::image
