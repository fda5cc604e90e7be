// From a candidate outline to a read: the symbol size whose finder and
// timing border fit the outline, sampling of the module centres through the
// outline's projective map, correction and decoding.
#pragma once

#include "datamatrix/dm_finder.h"
#include "image/symbol_node.h"

namespace talv::datamatrix {

// The map of the unit square onto a quadrilateral: (0, 0) to TL, (1, 0) to
// TR, (1, 1) to BR, (0, 1) to BL.
struct DmHomography {
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0;
    Vec2 Map(double u, double v) const {
        const double w = G * u + H * v + 1.0;
        return {(A * u + B * v + C) / w, (D * u + E * v + F) / w};
    }
};

// False for a degenerate outline.
bool MakeHomography(const DmOutline& outline, DmHomography& map);

// Fraction of the border modules (solid L, dashed timing sides) of a
// rows x columns symbol under the map that have their expected colour.
// Where it cannot reach floor, some fraction below floor (the timing sides,
// looked at first, show it early).
double BorderScore(const DmImage& image, const DmHomography& map, int rows, int columns, double floor = 0.0);

enum class DmRead {
    NotASymbol,  // no size fits the outline
    Located,     // a symbol whose blocks or data did not check: status set, no text
    Read,        // corrected and decoded: status 0
};

// Tries the fitting sizes (best first) and a grown or shrunk outline for
// ink spread, then the modules where the timing sides put them (also for
// the sizes whose border fits only there); fills node's text, status,
// corners and angle.  fittedScores: how many more sizes the call may score
// at timing-fitted modules after they missed at even spacing (each costs
// two timing sides sampled finely); counted down.  An outline whose sides
// show its finder at another corner (a finder traced along a timing side
// that ink spread has closed up) is read again from that corner.
DmRead ReadOutline(const DmImage& image, const DmOutline& outline, image::SymbolNode* node, int& fittedScores);

}  // namespace talv::datamatrix
