// Placeholder reader: finds nothing until the PostNet reader is built.
#include "postnet/postnet_reader.h"

namespace talv::postnet {

int ReadPostNet(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                PostNetCandidate** out) {
    if (out != nullptr) *out = nullptr;
    return 0;
}

}  // namespace talv::postnet
