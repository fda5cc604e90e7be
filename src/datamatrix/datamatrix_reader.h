// The DataMatrix ECC 200 reader entry.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"

namespace talv::datamatrix {

// Result of a refused image (bits per pixel other than 1, 8 or 24, rows
// shorter than the width) or of missing memory; no list is handed back.
inline constexpr int kReadFailed = -1;

// Finds and reads every ECC 200 symbol.  mode 1: ink is 1 bits; mode 3: ink
// is 0 bits.  minimumLeg is the shortest finder leg in pixels.  *out receives
// the list of found symbols or null.  Returns the number of symbols, or
// kReadFailed.  8-bit grey and 24-bit colour images (middle byte used) are
// thresholded at the midpoint of their darkest and brightest sample.
int ReadDataMatrix(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   std::int32_t bytesPerLine, std::int32_t bitsPerPixel, std::int32_t mode,
                   std::int32_t minimumLeg, image::SymbolNode** out);

}  // namespace talv::datamatrix
