// From a located symbol to corrected codewords and text.
#pragma once

#include <cstdint>

#include "datamatrix/dm_image.h"
#include "image/symbol_node.h"

namespace talv::datamatrix {

// Samples every data module into codewords (total codewords + 1 bytes,
// zero-filled) through the projective map of the geometry's corners.
void SampleCodewords(const DmImage& image, const DmGeometry& geometry, std::uint8_t* codewords);

// Corrects the interleaved blocks of a symbol in place.  0 when every block
// was clean or repaired, else the status of the first block that was not.
int CorrectBlocks(const DmSizeRow& size, std::uint8_t* codewords);

// Samples, corrects and decodes the symbol into node and releases the
// geometry's placement table.  Returns the status for the node: 0 when every
// block corrected and the data decoded without error, that of the first
// block that did not correct, or -1 when the data held an invalid codeword
// or no memory was left.  Only a node of status 0 is a sound read.
int SampleAndDecode(const DmImage& image, DmGeometry& geometry, image::SymbolNode* node);

}  // namespace talv::datamatrix
