// Reading the data codewords of a located symbol, correcting and decoding
// them into a node.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"
#include "pdf417/pdf417_search.h"

namespace talv::pdf417 {

// Corrects the codewords of a symbol of the given error-correction level
// (erasures: positions of unreadable codewords) and, when decode is set,
// decodes them into the node.  Returns the number of codewords corrected,
// or -1 unless the correction succeeded, all syndromes are zero afterwards,
// the length descriptor leaves the error-correction codewords out and the
// decoding raised no error.
int CorrectAndDecode(std::int32_t* codewords, std::int32_t count, std::int32_t level, const std::int32_t* erasures,
                     std::int32_t erasureCount, image::SymbolNode* node, bool decode);

// Samples every codeword at its module centres on a projective grid through
// the corners, with edge measurements as fallback.  Returns the result of
// CorrectAndDecode: the number of codewords corrected, or -1.
int ReadGrid(const Pdf417Context& c, const Pdf417Geometry& g, image::SymbolNode* node);

// Projects every row onto an ink profile and measures its widths.  Decodes
// only when it corrects fewer codewords than gridResult (ReadGrid's result,
// negative when that failed).  Returns as ReadGrid.
int ReadScanRows(const Pdf417Context& c, const Pdf417Geometry& g, image::SymbolNode* node, int gridResult);

}  // namespace talv::pdf417
