// The debug TIFF writer.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace talv::tiff {

// Writes the image Group 4 compressed.  outputBuffer (or null: one of the
// image's buffer size is taken and released) receives the compressed strip.
int WriteTiffG4(const char* fileName, const image::ImgHnd* image, std::uint8_t* outputBuffer);

// Writes the image uncompressed; 21 when memory for a repacked copy is missing.
int WriteTiffPlain(const char* fileName, const image::ImgHnd* image);

}  // namespace talv::tiff
