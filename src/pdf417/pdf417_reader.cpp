// Placeholder reader: finds nothing until the PDF-417 reader is built.
#include "pdf417/pdf417_reader.h"

namespace talv::pdf417 {

int ReadPdf417(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
               image::SymbolNode** out) {
    if (out != nullptr) *out = nullptr;
    return 0;
}

}  // namespace talv::pdf417
