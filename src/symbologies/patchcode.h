// Patchcode sheets: four parallel bars, two wide and two narrow.
#pragma once

#include <cstdint>

#include "symbologies/decoder.h"

namespace talv::symbologies {

// What the Patchcode reader looks at on one decoding line.
struct PatchcodeView {
    const char* Widths;           // the line's width string
    std::uint16_t BarClassCount, SpaceClassCount;
    float BarCount, SpaceCount;
    int Dx, Dy;                   // from the line's start to its end
    std::uint16_t Direction;      // the candidate's reading direction
};

// Recognises a Patchcode mark on a decoding line and writes its bar pattern
// ('1' wide, '0' narrow, in reading order) into the result; the two marks
// that read the same turned take the candidate's angle (in degrees) back to
// the horizontal.  Returns 0, or -7 when the line is not a Patchcode (and
// changes nothing then).
int DecodePatchcode(const PatchcodeView& line, double& angleDeg, LineResult& result);

}  // namespace talv::symbologies
