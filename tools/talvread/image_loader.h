// Reading image files: PBM/PGM/PPM always; PNG, TIFF, JPEG and WebP when the
// build found libpng, libtiff, libjpeg and libwebp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image.h"

namespace talvread {

// Receives each page as soon as it is decoded, so a long multi-page file
// never has to be held in memory at once.
using PageSink = std::function<void(Page&&)>;

// Reads a whole file, or standard input for "-", refusing more than
// kMaxInputBytes.  Returns an empty string or the reason it failed.
std::string read_input(const std::string& path, std::vector<uint8_t>& bytes);

// Decodes every page of an image held in memory; the format is told by its
// first bytes.  Pages decoded before an error have been delivered.  Returns
// an empty string or the reason decoding stopped.
std::string decode_image(const std::vector<uint8_t>& bytes, const PageSink& sink);

// The formats this build reads, e.g. "PBM/PGM/PPM, PNG, TIFF".
std::string supported_formats();
bool have_png();
bool have_tiff();
bool have_jpeg();
bool have_webp();

// The individual decoders.
std::string decode_pnm(const uint8_t* data, std::size_t size, const PageSink& sink);
std::string decode_png(const uint8_t* data, std::size_t size, const PageSink& sink);
std::string decode_tiff(const uint8_t* data, std::size_t size, const PageSink& sink);
std::string decode_jpeg(const uint8_t* data, std::size_t size, const PageSink& sink);
std::string decode_webp(const uint8_t* data, std::size_t size, const PageSink& sink);

}  // namespace talvread
