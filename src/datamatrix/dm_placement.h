// ECC 200 module placement (ISO/IEC 16022 Annex F) spread over the data
// regions of a symbol.
#pragma once

#include <cstdint>

#include "datamatrix/dm_symbol_sizes.h"

namespace talv::datamatrix {

// Number of entries of a placement table: the symbol without its outer
// finder and timing border, (rows - 2) x (columns - 2).
constexpr std::int32_t PlacementEntries(const DmSizeRow& size) {
    return (size.SymbolRows - 2) * (size.SymbolColumns - 2);
}

// Fills table (PlacementEntries entries, row-major, top row first) with
// codeword index * 256 + bit mask per module: mask 128 for a codeword's most
// significant bit down to 1.  Alignment lines between regions and the
// unused corner modules get 0.
void BuildPlacement(const DmSizeRow& size, std::int32_t* table);

}  // namespace talv::datamatrix
