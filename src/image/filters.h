// The cleanup filters applied before recognition.  Each works in place on
// the packed rows of an image (a set bit white, a cleared bit black), whole
// bytes at a time; the thinning filters shrink black structures by one pixel
// in a fixed direction, the thickening filters grow them, and the two edge
// smoothers remove one-pixel bumps and notches by matching small patterns.
#pragma once

#include <cstdint>

#include "image/image.h"

namespace talv::image {

// Filter mask bits, in the order the filter stage applies them.
inline constexpr std::uint32_t kFilterThinVertical = 0x10;
inline constexpr std::uint32_t kFilterThinHorizontal = 0x20;
inline constexpr std::uint32_t kFilterThinDiagonal = 0x40;
inline constexpr std::uint32_t kFilterThin2x2 = 0x80;
inline constexpr std::uint32_t kFilterThickenHorizontal = 0x100;
inline constexpr std::uint32_t kFilterThickenVertical = 0x200;
inline constexpr std::uint32_t kFilterThickenDiagonal = 0x400;
inline constexpr std::uint32_t kFilterThicken2x2 = 0x800;
inline constexpr std::uint32_t kFilterSmoothTopEdges = 0x1;
inline constexpr std::uint32_t kFilterSmoothLeftEdges = 0x4;

// Runs each filter whose bit is set in mask, in the fixed filter order.
int RunImageFilters(ImgHnd* image, std::uint32_t mask);

// The single filters.  P(x, y) is pixel x of row y, x counted over all
// 8 * BytesPerLine bits of a row unless the filter stops at the width; a
// neighbour outside the row counts as black.  Every filter reads only the
// values the image had before it started.
int ThinVertical(ImgHnd* image);       // P(x,y) |= P(x,y+1), rows 0..H-2
int ThinHorizontal(ImgHnd* image);     // P(x,y) |= P(x+1,y), x < W-1
int ThinDiagonal(ImgHnd* image);       // P(x,y) |= P(x+1,y+1), rows 0..H-2
int Thin2x2(ImgHnd* image);            // OR over the 2x2 block, stops at W
int ThickenHorizontal(ImgHnd* image);  // P(x,y) &= P(x+1,y)
int ThickenVertical(ImgHnd* image);    // P(x,y) &= P(x,y+1), rows 0..H-2
int ThickenDiagonal(ImgHnd* image);    // P(x,y) &= P(x+1,y+1), rows 0..H-2
int Thicken2x2(ImgHnd* image);         // AND over the 2x2 block
int SmoothTopEdges(ImgHnd* image);
int SmoothLeftEdges(ImgHnd* image);

// The pattern filter behind the edge smoothers.  The 32-bit window holds, in
// bits 7, 6 and 5 of its top three bytes, the left, centre and right pixels
// of the row above, the target's row and the row below.  Where the window
// masked with mask equals patternA the target becomes white, where it equals
// patternB black.  Rows are walked top down: the row above is read as this
// filter left it, the target's row and the row below as they were; pixels
// outside the image count as black.
int PatternFilter(ImgHnd* image, std::uint32_t patternA, std::uint32_t patternB, std::uint32_t mask);

}  // namespace talv::image
