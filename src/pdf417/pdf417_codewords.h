// Reading the data codewords of a located symbol, correcting and decoding
// them into a node.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"
#include "pdf417/pdf417_search.h"

namespace talv::pdf417 {

// Samples every codeword at its module centres on a projective grid through
// the corners, with edge measurements as fallback.  Returns the result of
// the error correction (0: correct or corrected) or -1.
int ReadGrid(const Pdf417Context& c, const Pdf417Geometry& g, image::SymbolNode* node);

// Projects every row onto an ink profile and measures its widths.  Decodes
// only when its correction is better than gridResult (ReadGrid's result).
// Returns the result of the error correction or -1.
int ReadScanRows(const Pdf417Context& c, const Pdf417Geometry& g, image::SymbolNode* node, int gridResult);

}  // namespace talv::pdf417
