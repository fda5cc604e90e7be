// Poses the end-to-end suites build from small fixtures: quarter turns,
// small turns and inversion.
#pragma once

#include "support/library_fixture.h"

namespace talv::testing {

// A quarter turn clockwise.
BitImage Turn90(const BitImage& source);

// Turned by degrees about the centre (positive: clockwise on screen; nearest
// neighbour, white background), on a canvas grown to hold the turned picture.
BitImage Rotate(const BitImage& source, double degrees);

// Every pixel complemented.
BitImage Invert(BitImage image);

}  // namespace talv::testing
