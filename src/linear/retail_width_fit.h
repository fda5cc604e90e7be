// Direct reading of a decoding line's pixel widths as EAN 13, UPC A, EAN 8
// or UPC E, for prints the width classes cannot separate (modules of one or
// two pixels, ink spread, perspective): each digit is classified by its two
// edge-to-similar-edge distances against its own width, which cancels ink
// spread and follows a module width that changes along the symbol; a fitted
// line is rewritten as the ideal module-width string of its characters.
#pragma once

#include "linear/recognition_state.h"

namespace talv::linear {

// Fits the runs of the line; 0 with the module-width string in
// entry->Widths, or -1.  line->WidthFit tells whether every distance lay
// near its ideal value (kStrictWidthFit) or only nearest (kLooseWidthFit).
int FitRetailWidths(CodeEntry* entry, ScanLine* line);

// The same on n pixel runs from the first bar, the string written to out
// (capacity bytes with its terminator).
int FitRetailRuns(const std::uint16_t* runs, int n, char* out, int capacity, std::uint16_t* widthFit);

// One digit's four pixel runs (the first a bar when startsOnBar), of set A
// alone when setAOnly or of either set, by the same edge distances, barGain the width ink spread adds to a bar: 0 to 9
// for the digit in set A, 10 to 19 in set B, or -1 when no pattern lies
// within maxDeviation modules (the two distances together) and clearly
// nearer than any other, or else (when barsMayDecide) nearest in distances
// and bar widths together by a clear margin; *deviation tells how far the
// pattern lay.
int ClassifyRetailDigit(const std::uint16_t* w, bool startsOnBar, bool setAOnly, double barGain, double maxDeviation,
                        bool barsMayDecide, double* deviation);

// How far (in modules) the element edges of count pixel widths (the first
// a bar) lie from the ideal edges of the module-width string modules
// ('1'..'4' per element) at the best single module width, offset and ink
// spread: the largest distance over all edges, or a large value when the
// fit cannot be made.  Every edge of a print sampled on a regular raster
// lies within half a pixel of its ideal place, whatever each digit's own
// distances show.
double RetailGridResidual(const double* widths, int count, const char* modules);

// The smallest RetailGridResidual of any 13 of the n pixel runs (the first
// a bar), read either way, against the two-digit add-on of `text` (its
// digits' sets from its value); a large value when none can be fitted.
double TwoDigitAddOnGridResidual(const std::uint16_t* runs, int n, const char* text);

// How far an edge may lie from the module grid of a two-digit add-on's
// runs (in modules) for the read to stand.
inline constexpr double kAddOnGridResidual = 0.35;

// Elements of the longest retail symbol a line is fitted to, with the
// stray elements the fit skips.
inline constexpr int kRetailFitRuns = 75;

}  // namespace talv::linear
