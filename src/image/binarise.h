// Grey and colour images reduced to the 1-bit rows the readers work on.
#pragma once

#include <cstdint>

#include "runtime/tracked_buffer.h"

namespace talv::image {

// A 1-bit copy of an 8-bit grey (bytesPerPixel 1) or 24-bit colour
// (bytesPerPixel 3, of which the middle byte is used) image: a set bit where
// the sample is above the midpoint of the darkest and the brightest sample.
// copyBytesPerLine receives the copy's row length, (width + 7) / 8; the
// array is empty when the memory cannot be had.  The caller has checked the
// geometry against the buffer.
runtime::TrackedArray<std::uint8_t> Binarise(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                             std::int32_t bytesPerLine, int bytesPerPixel,
                                             std::int32_t& copyBytesPerLine);

}  // namespace talv::image
