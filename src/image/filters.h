// The cleanup filters applied before recognition.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace talv::image {

// Runs each filter whose bit is set in mask, in the fixed filter order.
int RunImageFilters(ImgHnd* image, std::uint32_t mask);

// RunImageFilters; then, when mask is not 0 and the debug-dump option is
// set, writes the result to "c:\\filter.tif" uncompressed.
int ApplyImageFilters(ImgHnd* image, std::uint32_t mask);

}  // namespace talv::image
