// Whether bars run on between two search lines that agreed on them.
#pragma once

#include "linear/pixel_walk.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// Whether the pixel lines between the first search line and one `across`
// pixels beside it repeat the first line's runs at one slope: bars run on
// between the lines that crossed them, specks and ragged edges aside,
// while lines that agree by chance on the modules of a matrix symbol or a
// photo's texture do not, and their box is no hint of bars.  The slope the
// lines measured (drift pixels along over their distance) is tried first,
// then every slope up to twice the distance, for lines can agree on a
// periodic part of a code at a drift its bars do not have.  The first line
// starts on a bar; lines too close to look between, or farther apart than
// 32 pixels, pass.
bool BarsContinue(const Raster& r, bool vertical, const ScanLine& first, int across, int drift);

}  // namespace talv::linear
