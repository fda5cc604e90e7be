// The readers the recognition call can run.  Tests substitute their own
// to drive the result copies; the library always uses the real ones.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "image/symbol_node.h"
#include "linear/recognition_state.h"
#include "postnet/postnet_reader.h"

namespace talv::api {

struct Readers {
    int (*Linear)(image::ImgHnd* image, linear::RecognitionState* state, image::ImgHnd* unknownList);
    int (*Pdf417)(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                  std::int32_t bitsPerPixel, std::int32_t mode, image::SymbolNode** out);
    int (*DataMatrix)(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                      std::int32_t bytesPerLine, std::int32_t bitsPerPixel, std::int32_t mode,
                      std::int32_t minimumLeg, image::SymbolNode** out);
    int (*PostNet)(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                   std::int32_t bitsPerPixel, std::int32_t mode, postnet::PostNetCandidate** out);
    int (*QrCode)(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                  std::int32_t bitsPerPixel, std::int32_t mode, image::SymbolNode** out);
};

// The library's own readers.
Readers LibraryReaders();

// The readers the next calls use (tests only change them).
Readers& ActiveReaders();

}  // namespace talv::api
