// Turning grey pages into the 1-bit pages the library takes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "image.h"

namespace talvread {

// Auto: a global Otsu threshold first; a grey page on which that finds no
// code is read again with the centred local threshold, which recovers codes
// under uneven light, glare or shadow that one global threshold cuts
// through, and when that finds nothing either, with the dark local
// threshold, which recovers blurred codes whose narrow spaces have closed.
enum class BinarizeMethod { Auto, Otsu, Adaptive, Fixed };

struct BinarizeSettings {
    BinarizeMethod method = BinarizeMethod::Auto;
    int threshold = 128;  // Fixed: grey values below it are black
};

using Histogram = std::array<uint64_t, 256>;

Histogram histogram(const Page& grey);

// The threshold that best separates the histogram into two classes (Otsu):
// values below the returned one are black.  A page of one grey value gives
// 128, so a flat page is white when light and black when dark.
int otsu_threshold(const Histogram& counts);

// Grey values below threshold become black.
Page binarize_fixed(const Page& grey, int threshold);

// Local threshold over a square window of about an eighth of the shorter
// side, which copes with uneven lighting and shaded paper.  Centred puts the
// threshold just under the local mean, so elements keep their widths; Dark
// puts it well under the mean, which thins dark strokes but opens narrow
// light gaps that blur or ink spread have closed.
enum class LocalBias { Centred, Dark };
Page binarize_adaptive(const Page& grey, LocalBias bias = LocalBias::Centred);

// Applies the chosen method (Auto: Otsu); a page that holds only pure black
// and pure white is taken as it is, whatever the method.  A bilevel page is
// returned unchanged.
Page to_bilevel(Page page, const BinarizeSettings& settings);

// True when the page has real grey levels, so another threshold could give
// other bits: not bilevel and not only pure black and pure white.
bool has_grey_levels(const Page& page);

// Reads one page through `read`, which takes the 1-bit page and returns true
// when its reading stands (a code was found, or the call failed).  With Auto
// a grey page whose Otsu reading does not stand is read again with the
// centred, then the dark local threshold, then global thresholds 32 grey
// levels below and above Otsu's, stopping at the first that stands; the grey
// copy is kept only when a retry can happen.
// Returns the 1-bit page of the last reading.
Page read_bilevel(Page page, const BinarizeSettings& settings, const std::function<bool(const Page&)>& read);

}  // namespace talvread
