// Placeholder reader: finds nothing until the DataMatrix reader is built.
#include "datamatrix/datamatrix_reader.h"

namespace talv::datamatrix {

int ReadDataMatrix(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t, std::int32_t, image::SymbolNode** out) {
    if (out != nullptr) *out = nullptr;
    return 0;
}

}  // namespace talv::datamatrix
