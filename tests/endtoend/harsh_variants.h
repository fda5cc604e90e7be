// Harsh variants of a fixture image for the wrong-result sweep: turns up
// to 45 degrees, pixel noise, erosion and dilation, blur, crops through the
// symbol, blots and perspective with noise; and code-free pages of clutter and texture.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/library_fixture.h"

namespace talv::endtoend {

using testing::BitImage;

// A variant is made only when asked for: a sweep slice makes a few of many.
struct Variant {
    std::string Name;
    std::function<BitImage()> Make;
};

// Black grown (positive radius) or shrunk (negative) by |radius| pixels,
// square neighbourhood.
BitImage Morph(const BitImage& image, int radius);

// Smoothed by a box of (2 * radius + 1) pixels each way and thresholded at
// the given share of black.
BitImage BoxBlur(const BitImage& image, int radius, double threshold);

// Columns [from, to) kept, the rest cut away (the image ends there).
BitImage CropColumns(const BitImage& image, int from, int to);

// Columns resampled so that the scale runs from `from` to `to` times the
// original across the image: modules at one end narrower than at the other,
// as a print photographed at a slant.
BitImage Perspective(const BitImage& image, double from, double to);

// Round blots of the given colour, placed at random over the middle of the
// image.
void Blot(BitImage& image, int count, int radius, bool black, unsigned seed);

// Every harsh variant of one fixture image (about eighty), named for the
// failure message; `seed` varies the random ones.  The makers refer to
// image, which must outlive them.
std::vector<Variant> HarshVariants(const BitImage& image, unsigned seed);

// A4 pages at 200 dpi with no code: text-like clutter, halftone dots, a
// ruled table, random blobs, dithered grey.  `kind` 0 to kPageKinds - 1.
inline constexpr int kPageKinds = 5;
BitImage CodeFreePage(int kind, unsigned seed);

}  // namespace talv::endtoend
