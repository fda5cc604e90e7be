// The module grid of a located symbol: alignment patterns, the projective
// map refitted through them, and the sampling of every module.
#pragma once

#include "qrcode/qr_image.h"
#include "qrcode/qr_matrix.h"

namespace talv::qrcode {

// Looks for an alignment pattern (a dark module in a light ring in a dark
// ring) within radius pixels of predicted; module is the expected module
// size.  Sets found to the centre nearest the prediction.
bool LocateAlignment(const QrImage& image, QrPoint predicted, double module, double radius, QrPoint& found);

// Samples the size x size modules through map (module (column, row) has its
// centre at (column + 0.5, row + 0.5)).  Each module is read at five points;
// a split vote marks it unsure.  False when the grid leaves the image.
bool SampleGrid(const QrImage& image, const QrHomography& map, int size, QrMatrix& out);

// The version read from the two version blocks of a size x size grid (the
// version implied by size need not be right), or -1.
int ReadVersionAt(const QrImage& image, const QrHomography& map, int size);

}  // namespace talv::qrcode
