// The QR Code and Micro QR Code reader entry.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"

namespace talv::qrcode {

// Result of a refused image (bits per pixel other than 1, rows shorter than
// the width) or of missing memory; no list is handed back.
inline constexpr int kReadFailed = -1;

// Finds and reads every QR Code and Micro QR Code symbol of a 1-bit image.
// mode 1: ink is 1 bits; mode 3: ink is 0 bits.  *out receives the list of
// read symbols (each once; Micro QR symbols have kMicroFlag in their
// MessageFlags) or null.  Returns the number of symbols, or kReadFailed.
int ReadQrCode(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
               std::int32_t bitsPerPixel, std::int32_t mode, image::SymbolNode** out);

// Releases a list ReadQrCode handed back: nodes, texts, auxiliary blocks.
inline void ReleaseSymbols(image::SymbolNode* list) { image::FreeSymbolList(list); }

}  // namespace talv::qrcode
