// Correction of a symbol's interleaved Reed-Solomon blocks.
#pragma once

#include <cstdint>

#include "datamatrix/dm_symbol_sizes.h"

namespace talv::datamatrix {

// Corrects the interleaved blocks of a symbol in place.  0 when every block
// was clean or repaired, else the status of the first block that was not.
int CorrectBlocks(const DmSizeRow& size, std::uint8_t* codewords);

}  // namespace talv::datamatrix
