// What one PostNet reader call counts as it goes: the tie-breaking sequence
// numbers of blobs, regions and links, and the number of region pairs it
// weighed.  Everything here belongs to the call.
#pragma once

#include <cstdint>

namespace talv::postnet {

struct CallContext {
    // Unsigned, so they wrap by definition; they only order things made in
    // the same call.
    std::uint32_t BlobSequence = 0;
    std::uint32_t RegionSequence = 0;
    std::uint32_t LinkSequence = 0;
    // Link weights computed (with or without a direction): the work of the
    // clustering, bounded by the ink of bar-like rows rather than by pairs.
    std::uint64_t Weighings = 0;
};

}  // namespace talv::postnet
