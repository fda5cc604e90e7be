// The debug TIFF writer: one image per file, a single strip, little endian.
// File names are given in Windows form ("c:\\bctest.tif"); the platform
// layer decides where such a name lands (platform::DiagnosticFileName).
// A dump that cannot be written is reported and never affects the caller.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace talv::tiff {

// Writes the image Group 4 compressed.  outputBuffer receives the compressed
// strip and must hold at least the image's BufferSize bytes; with null one is
// taken and released.  Returns 0, or 21 when memory for a repacked copy or
// the output is missing (then no file is written).
int WriteTiffG4(const char* fileName, const image::ImgHnd* image, std::uint8_t* outputBuffer);

// Writes the image uncompressed; 21 when memory for a repacked copy is
// missing.
int WriteTiffPlain(const char* fileName, const image::ImgHnd* image);

}  // namespace talv::tiff
