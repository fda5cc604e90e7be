// Connected pieces of ink (0 bits), each reduced to its bounding box.
#pragma once

#include <cstdint>
#include <vector>

#include "postnet/call_context.h"

namespace talv::postnet {

// Bottom and right are exclusive.
struct InkBlob {
    std::int32_t Top;
    std::int32_t Bottom;
    std::int32_t Left;
    std::int32_t Right;
    std::uint32_t Sequence;  // order of completion within the call; breaks ties only
};

// Appends the 8-connected components of ink of the image to out, roughly in
// the order of their last rows.  Bits of a row beyond width are ignored.  When
// memory runs out the extraction stops; the blobs completed so far stay.
void ExtractBlobs(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                  std::vector<InkBlob>& out, CallContext& context);

}  // namespace talv::postnet
