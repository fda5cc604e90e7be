// The image as the QR reader sees it, and the plane maps of its grids.
#pragma once

#include <cstdint>

namespace talv::qrcode {

// A 1-bit image, most significant bit first.  Pixels outside count as
// background.
struct QrImage {
    const std::uint8_t* Pixels = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BytesPerLine = 0;
    std::int32_t InkValue = 1;  // bit value of a dark module

    bool Inside(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    bool IsInk(std::int32_t x, std::int32_t y) const { return Inside(x, y) && IsInkInside(x, y); }
    bool IsInkInside(std::int32_t x, std::int32_t y) const {
        const int bit = (Pixels[static_cast<std::int64_t>(y) * BytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1;
        return bit == InkValue;
    }
    // The pixel holding the point (x, y) in continuous coordinates.
    bool IsInkAt(double x, double y) const {
        if (!(x >= 0.0 && y >= 0.0 && x < Width && y < Height)) return false;
        return IsInkInside(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
    }
};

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
