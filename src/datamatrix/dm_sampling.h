// From a located symbol to corrected codewords and text.
#pragma once

#include <cstdint>

#include "datamatrix/dm_image.h"
#include "image/symbol_node.h"

namespace talv::datamatrix {

// Samples every data module into codewords (total codewords + 1 bytes,
// zero-filled) through the projective map of the geometry's corners.
void SampleCodewords(const DmImage& image, const DmGeometry& geometry, std::uint8_t* codewords);

// Corrects the interleaved blocks of a symbol in place; the status of the
// last block corrected (0 clean or repaired).
int CorrectBlocks(const DmSizeRow& size, std::uint8_t* codewords);

// Samples, corrects and decodes the symbol into node and releases the
// geometry's placement table.  Returns the status for the node: that of the
// last block corrected, or -1 when the data held an invalid codeword or no
// memory was left.
int SampleAndDecode(const DmImage& image, DmGeometry& geometry, image::SymbolNode* node);

}  // namespace talv::datamatrix
