// Finding ECC 200 symbols: the seed scan for finder edges, the digital-line
// walks, the location of one symbol from a seed and its reported outline.
#pragma once

#include <cstdint>

#include "datamatrix/dm_image.h"
#include "image/symbol_node.h"

namespace talv::datamatrix {

// One search over an image.  The scan position survives between seeds.
struct DmSearchState {
    DmImage Image;
    std::int32_t MinimumLeg = 16;
    std::int32_t Found = 0;
    image::SymbolNode* Head = nullptr;  // symbols found so far
    std::int32_t ScanX = 0;
    std::int32_t ScanY = 0;
    bool Forward = false;  // the first call starts backward at (0, 0)
};

// The next pair of seed points A (row y) and B (row y + h) on one straight
// edge of ink; false when the image is exhausted.
bool NextSeed(DmSearchState& state, Point& a, Point& b);

// Locates the symbol whose finder leg runs through A and B: corners, module
// counts, size row and placement table (a tracked block the caller owns on
// success).  False when any test fails.
bool LocateSymbol(const DmImage& image, std::int32_t minimumLeg, Point a, Point b, DmGeometry& geometry);

// Sets the node's four corners (upper-left, upper-right, lower-right,
// lower-left, pushed 3 pixels outward) and its angle.
void ReportOutline(const DmGeometry& geometry, image::SymbolNode* node);

// First x >= x0 (x0 >= 0) of row y of the view with the colour, Width when
// there is none; last x <= x0 with it, -1 when none (past the width the
// view is background).  Whole bytes at a time; y must be inside.
std::int32_t FirstInView(const DmImage& image, std::int32_t y, std::int32_t x0, bool ink);
std::int32_t LastInView(const DmImage& image, std::int32_t y, std::int32_t x0, bool ink);

// True when p lies inside or on the outline of a symbol of the list.
bool InsideFoundSymbol(const image::SymbolNode* head, Point p);

// Walks along v (against v when forward is false) through ink until a run
// of gap background pixels.  Returns the first pixel of that run (forward)
// or the pixel before it (backward).
Point GapWalk(const DmImage& image, Point p, Direction v, bool forward, int gap);

// A gap walk that tries to step sideways around a gap and go on.
Point LineTrace(const DmImage& image, Point p, Direction v, bool forward, int gap);

// Moves p along v to the first pixel of the given colour, coming from the
// other colour.  False when the walk leaves the image.
bool EdgeSearch(const DmImage& image, Point& p, Direction v, bool ink);

// Counts the alternating runs of a timing pattern over distance d from s,
// each run between 0.5 and 2 module estimates long; runs of at most noise
// pixels are absorbed.  0 when the pattern does not fit.
int TimingCount(const DmImage& image, Point s, Direction v, bool forward, double d, double moduleEstimate,
                int noise);

}  // namespace talv::datamatrix
