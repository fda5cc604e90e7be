// The DataMatrix ECC 200 reader entry.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"

namespace talv::datamatrix {

// Finds and reads every ECC 200 symbol.  mode 1: ink is 1 bits; mode 3: ink
// is 0 bits.  minimumLeg is the shortest finder leg in pixels.  *out receives
// the list of found symbols or null.  Returns the number of symbols, or -1.
int ReadDataMatrix(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                   std::int32_t bytesPerLine, std::int32_t bitsPerPixel, std::int32_t mode,
                   std::int32_t minimumLeg, image::SymbolNode** out);

}  // namespace talv::datamatrix
