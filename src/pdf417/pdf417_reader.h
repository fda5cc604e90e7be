// The PDF-417 reader entry.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"

namespace talv::pdf417 {

// Finds and reads every PDF-417 symbol.  mode 1: ink (dark modules) are 1
// bits; mode 3: ink is 0 bits.  *out receives the list of found symbols, in
// the order found, or null.  Returns the number of symbols, or a negative
// value on failure (then no list is handed back).
int ReadPdf417(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
               std::int32_t bytesPerLine, std::int32_t bitsPerPixel, std::int32_t mode,
               image::SymbolNode** out);

}  // namespace talv::pdf417
