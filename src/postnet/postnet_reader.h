// The PostNet reader entry and its result record.
#pragma once

#include <cstdint>

#include "postnet/call_context.h"

namespace talv::postnet {

struct PostNetCandidate {
    PostNetCandidate* Next;
    // Corners 1 to 4, each x then y: 1 and 2 on one side of the band (the
    // tops of the first and last bar), 4 and 3 on the other (baseline ends).
    std::int32_t Corners[8];
    float Angle;                  // degrees
    std::int32_t TextLength;
    char Text[12];                // digits and a terminating zero
    std::int32_t Zero;
    std::int32_t Decoded;         // 1 in result records
    std::int32_t LineLength;
    std::int32_t BandDepth;
};

// Reads every PostNet symbol; ink is 0 bits.  *out is set to null first and
// then receives the list of decoded records, which the caller releases.
// Returns a negative value or 20 on failure, else a value the caller ignores.
int ReadPostNet(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                std::int32_t bytesPerLine, std::int32_t bitsPerPixel, std::int32_t mode,
                PostNetCandidate** out);

// The same, handing back what the call counted (for tests and tuning).
int ReadPostNet(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                std::int32_t bytesPerLine, std::int32_t bitsPerPixel, std::int32_t mode,
                PostNetCandidate** out, CallContext* work);

}  // namespace talv::postnet
