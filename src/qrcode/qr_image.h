// The image as the QR reader sees it, and the plane maps of its grids.
#pragma once

#include <cstdint>

#include "image/bit_raster.h"

namespace talv::qrcode {

using QrImage = image::BitRaster;

struct QrPoint {
    double x = 0.0;
    double y = 0.0;
};

inline QrPoint operator+(QrPoint a, QrPoint b) { return {a.x + b.x, a.y + b.y}; }
inline QrPoint operator-(QrPoint a, QrPoint b) { return {a.x - b.x, a.y - b.y}; }
inline QrPoint operator*(QrPoint a, double s) { return {a.x * s, a.y * s}; }
double Length(QrPoint v);
double Cross(QrPoint a, QrPoint b);

// A projective map from module coordinates (column, row) to image pixels.
struct QrHomography {
    double H[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    QrPoint Map(double u, double v) const {
        const double w = H[6] * u + H[7] * v + H[8];
        const double scale = w != 0.0 ? 1.0 / w : 0.0;
        return {(H[0] * u + H[1] * v + H[2]) * scale, (H[3] * u + H[4] * v + H[5]) * scale};
    }
};

// Where the image has a point of the grid.  Axes tells which module
// coordinates the image point pins down: 1 the column, 2 the row, 3 both
// (an edge found along a row fixes only the column there).
struct QrFitPoint {
    QrPoint Module;
    QrPoint Image;
    std::uint8_t Axes = 3;
};

// The least-squares map through the points: fitted as the inverse map
// (image to modules), in which a point known on one axis only is one
// linear equation.  False when the points do not determine it.
bool FitGrid(const QrFitPoint* points, int count, QrHomography& out);

}  // namespace talv::qrcode
