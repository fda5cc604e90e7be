// Row queries of the seed scan and the test that keeps seeds off symbols
// already found.
#pragma once

#include <cstdint>

#include "datamatrix/dm_image.h"
#include "image/symbol_node.h"

namespace talv::datamatrix {

// First x >= x0 (x0 >= 0) of row y with the colour, Width when there is
// none (past the width the image is background).  Whole bytes at a time; y
// must be inside.
std::int32_t FirstInView(const DmImage& image, std::int32_t y, std::int32_t x0, bool ink);

// True when p lies inside or on the outline of a symbol of the list.
bool InsideFoundSymbol(const image::SymbolNode* head, Point p);

}  // namespace talv::datamatrix
