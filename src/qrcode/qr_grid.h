// The module grid of a located symbol: alignment patterns, the projective
// map refitted through them, and the sampling of every module.
#pragma once

#include "qrcode/qr_image.h"
#include "qrcode/qr_matrix.h"

namespace talv::qrcode {

// Module-space points and where the image has them, for a fitted map.
struct QrGridPoints {
    static constexpr int kCapacity = 3 + 7 * 7 + 4 * kMaxSize;
    QrFitPoint Points[kCapacity];
    int Count = 0;

    // axes as in QrFitPoint: 3 for a point found in both directions.
    void Add(QrPoint module, QrPoint image, std::uint8_t axes = 3) {
        if (Count == kCapacity) return;
        Points[Count++] = {module, image, axes};
    }
    bool Fit(QrHomography& map) const { return FitGrid(Points, Count, map); }
};

// Adds the centres of the dark modules of the two timing patterns (row and
// column 6) met along the lines where map puts them; a line whose runs are
// not a clean alternation of single modules adds nothing.  Returns the
// number added.
int AddTimingPoints(const QrImage& image, const QrHomography& map, int size, double module, QrGridPoints& points);

// Adds points of the symbol's right edge (rows first .. last) and bottom
// edge (columns first .. last) where a dark module meets the quiet zone
// within half a module of where map puts the edge.  Returns the number
// added.
int AddEdgePoints(const QrImage& image, const QrHomography& map, int size, double module, int first, int last,
                  QrGridPoints& points);

// The map refitted through the alignment patterns, each added to points:
// the lower-right one first, searched widely, then the others nearest the
// finders first, each searched close to where the map refitted so far puts
// it.  Returns base when none is found.  The lower-right pattern replaces
// the point at index provisional (a stand-in for it) when that is 0 or more.
QrHomography ThroughAlignment(const QrImage& image, const QrHomography& base, int size, double module,
                              QrGridPoints& points, int provisional);

// Looks for an alignment pattern (a dark module in a light ring in a dark
// ring) within radius pixels of predicted; module is the expected module
// size, across and down the module steps of the grid there (a pattern
// must match its 5 x 5 modules sampled along them, so that a lone dark
// data module is not taken for one).  Sets found to the centre nearest
// the prediction.
bool LocateAlignment(const QrImage& image, QrPoint predicted, double module, double radius, QrPoint across,
                     QrPoint down, QrPoint& found);

// Samples the size x size modules through map (module (column, row) has its
// centre at (column + 0.5, row + 0.5)).  Each module is read at five points;
// a split vote marks it unsure.  False when the grid leaves the image.
bool SampleGrid(const QrImage& image, const QrHomography& map, int size, QrMatrix& out);

// Samples, as SampleGrid does, only the modules that hold the format and
// version information (the same modules in either orientation); the other
// modules of out are left as they were.  False when the grid leaves the
// image.
bool SampleHeader(const QrImage& image, const QrHomography& map, int size, QrMatrix& out);

// Swaps rows and columns among the modules SampleHeader samples: after it
// they read as those of the transposed matrix.
void MirrorHeader(QrMatrix& m);

// The version read from the two version blocks of a size x size grid (the
// version implied by size need not be right), or -1.
int ReadVersionAt(const QrImage& image, const QrHomography& map, int size);

}  // namespace talv::qrcode
