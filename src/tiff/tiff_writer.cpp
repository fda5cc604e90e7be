// Placeholder writer: writes nothing until the TIFF writer is built.
#include "tiff/tiff_writer.h"

namespace talv::tiff {

int WriteTiffG4(const char*, const image::ImgHnd*, std::uint8_t*) { return 0; }

int WriteTiffPlain(const char*, const image::ImgHnd*) { return 0; }

}  // namespace talv::tiff
