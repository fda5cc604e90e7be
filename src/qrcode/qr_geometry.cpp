/*
 * Fits the projective map that takes module coordinates to image pixels from measured point pairs,
 * by linear least squares. Each known module coordinate gives one equation; FitGrid sums these
 * into 8 x 8 normal equations in normalised units and SolveNormal solves them. The unknowns
 * describe the opposite map, image to modules, so the result is freed of the normalisation and
 * then inverted. Nothing is kept between calls.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "qrcode/qr_image.h"

namespace talv::qrcode {

double Length(QrPoint v) { return std::sqrt(v.x * v.x + v.y * v.y); }
double Cross(QrPoint a, QrPoint b) { return a.x * b.y - a.y * b.x; }

namespace {

// Solves the 8 x 8 normal equations a (augmented) in place; h receives the
// solution.  False when singular.
bool SolveNormal(double (&a)[8][9], double (&h)[8]) {
    // Gauss-Jordan with row pivoting: each column is cleared above and below its pivot, so no back
    // substitution is needed.
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        }
        if (std::fabs(a[pivot][col]) < 1e-12) return false;
        if (pivot != col) {
            for (int c = 0; c < 9; ++c) std::swap(a[pivot][c], a[col][c]);
        }
        for (int r = 0; r < 8; ++r) {
            if (r == col) continue;
            const double factor = a[r][col] / a[col][col];
            for (int c = col; c < 9; ++c) a[r][c] -= factor * a[col][c];
        }
    }
    for (int i = 0; i < 8; ++i) h[i] = a[i][8] / a[i][i];
    return true;
}

bool Invert(const double (&m)[9], double (&out)[9]) {
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    // Written as a negated comparison so that a NaN determinant also fails.
    if (!(std::fabs(det) > 1e-15)) return false;
    const double k = 1.0 / det;
    out[0] = (m[4] * m[8] - m[5] * m[7]) * k;
    out[1] = (m[2] * m[7] - m[1] * m[8]) * k;
    out[2] = (m[1] * m[5] - m[2] * m[4]) * k;
    out[3] = (m[5] * m[6] - m[3] * m[8]) * k;
    out[4] = (m[0] * m[8] - m[2] * m[6]) * k;
    out[5] = (m[2] * m[3] - m[0] * m[5]) * k;
    out[6] = (m[3] * m[7] - m[4] * m[6]) * k;
    out[7] = (m[1] * m[6] - m[0] * m[7]) * k;
    out[8] = (m[0] * m[4] - m[1] * m[3]) * k;
    return true;
}

}  // namespace

bool FitGrid(const QrFitPoint* points, int count, QrHomography& out) {
    int equations = 0;
    QrPoint mean;
    double span = 1.0;
    for (int i = 0; i < count; ++i) {
        mean = mean + points[i].Image;
        // Bit 0 of Axes says Module.x is known, bit 1 Module.y: a value of 3 gives two equations,
        // 1 or 2 gives one.
        equations += (points[i].Axes & 1) + ((points[i].Axes >> 1) & 1);
        span = std::max({span, std::fabs(points[i].Module.x), std::fabs(points[i].Module.y)});
    }
    // Eight unknowns need eight equations, such as four points with both axes.
    if (count < 4 || equations < 8) return false;
    mean = mean * (1.0 / count);
    double scale = 0.0;
    for (int i = 0; i < count; ++i) scale += Length(points[i].Image - mean);
    if (scale <= 0.0) return false;
    // Brings the mean distance from the centroid to 1, keeping the matrix entries of similar size
    // for the fixed pivot threshold.
    scale = count / scale;
    // Normalised: image x' = (x - mean) scale, module u' = u / span.
    double a[8][9] = {};
    for (int i = 0; i < count; ++i) {
        const double x = (points[i].Image.x - mean.x) * scale;
        const double y = (points[i].Image.y - mean.y) * scale;
        for (int axis = 0; axis < 2; ++axis) {
            if ((points[i].Axes & (1 << axis)) == 0) continue;
            // With span 21, a Module.x of 10.5 gives w = 0.5. Multiplying out the denominator
            // makes the equation linear: g0 x + g1 y + g2 - w (g6 x + g7 y) = w.
            const double w = (axis == 0 ? points[i].Module.x : points[i].Module.y) / span;
            double row[9] = {};
            row[3 * axis] = x;
            row[3 * axis + 1] = y;
            row[3 * axis + 2] = 1.0;
            row[6] = -w * x;
            row[7] = -w * y;
            row[8] = w;
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 9; ++c) a[r][c] += row[r] * row[c];
            }
        }
    }
    double g[8];
    if (!SolveNormal(a, g)) return false;
    // Image to modules: diag(span, span, 1) G' T, T the normalisation.
    const double gn[9] = {g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], 1.0};
    double full[9];
    for (int r = 0; r < 3; ++r) {
        const double k = r < 2 ? span : 1.0;
        full[3 * r] = k * gn[3 * r] * scale;
        full[3 * r + 1] = k * gn[3 * r + 1] * scale;
        // The constant term absorbs the shift by the mean.
        full[3 * r + 2] = k * (gn[3 * r + 2] - (gn[3 * r] * mean.x + gn[3 * r + 1] * mean.y) * scale);
    }
    double inverse[9];
    if (!Invert(full, inverse)) return false;
    // Reached only after both solves succeed, so those failures leave out unchanged.
    for (int i = 0; i < 9; ++i) out.H[i] = inverse[i];
    return std::isfinite(out.H[0]) && std::isfinite(out.H[8]);
}

}  // namespace talv::qrcode
