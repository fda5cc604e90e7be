#include "qrcode/qr_grid.h"

#include <cmath>
#include <initializer_list>

#include "qrcode/qr_finder.h"
#include "qrcode/qr_layout.h"

namespace talv::qrcode {

namespace {

// Light-dark-light across the alignment pattern's centre, the rings beyond
// dark: returns the centre offset along d from p and the run scale.
bool AlignmentCross(const QrImage& image, QrPoint p, QrPoint d, double module, double& offset) {
    const int limit = static_cast<int>(4.0 * module) + 3;
    int forward[3];
    int backward[3];
    bool cut = false;
    if (!image.IsInkAt(p.x, p.y)) return false;
    if (WalkRuns(image, p, d, 3, limit, forward, &cut) != 3 || cut) return false;
    if (WalkRuns(image, p, {-d.x, -d.y}, 3, limit, backward, &cut) != 3 || cut) return false;
    const int centre = forward[0] + backward[0] - 1;
    const int left = backward[1] + centre;
    const int right = centre + forward[1];
    // Edge-to-edge: dark centre plus one light ring is two modules, along
    // any direction up to a factor of 1.5.
    if (left < 1.2 * module || left > 3.4 * module || right < 1.2 * module || right > 3.4 * module) return false;
    if (std::abs(left - right) > 0.6 * (left + right) / 2.0 + 1.0) return false;
    if (centre > 2.2 * module) return false;
    offset = (forward[0] - backward[0]) / 2.0;
    return true;
}

}  // namespace

bool LocateAlignment(const QrImage& image, QrPoint predicted, double module, double radius, QrPoint& found) {
    bool any = false;
    double best = 0.0;
    const int x0 = static_cast<int>(std::floor(predicted.x - radius));
    const int x1 = static_cast<int>(std::ceil(predicted.x + radius));
    const int y0 = static_cast<int>(std::floor(predicted.y - radius));
    const int y1 = static_cast<int>(std::ceil(predicted.y + radius));
    const int step = module >= 4.0 ? 2 : 1;
    for (int y = y0; y <= y1; y += step) {
        if (y < 0 || y >= image.Height) continue;
        for (int x = x0; x <= x1; ++x) {
            if (!image.IsInk(x, y)) continue;
            // Start once per dark run: at its left end.
            if (image.IsInk(x - 1, y) && x > x0) continue;
            int runs[1];
            bool cut = false;
            WalkRuns(image, {x + 0.5, y + 0.5}, {1, 0}, 1, static_cast<int>(2.5 * module) + 2, runs, &cut);
            const QrPoint p{x + runs[0] / 2.0, y + 0.5};
            x += runs[0];
            double dx = 0.0;
            double dy = 0.0;
            if (!AlignmentCross(image, {std::floor(p.x) + 0.5, p.y}, {1, 0}, module, dx)) continue;
            const QrPoint q{std::floor(p.x + dx) + 0.5, p.y};
            if (!AlignmentCross(image, q, {0, 1}, module, dy)) continue;
            const QrPoint r{q.x, std::floor(q.y + dy) + 0.5};
            double dx2 = 0.0;
            if (!AlignmentCross(image, r, {1, 0}, module, dx2)) continue;
            const QrPoint centre{r.x + dx2, r.y};
            const double distance = Length(centre - predicted);
            if (distance > radius) continue;
            if (!any || distance < best) {
                any = true;
                best = distance;
                found = centre;
            }
        }
    }
    return any;
}

bool SampleGrid(const QrImage& image, const QrHomography& map, int size, QrMatrix& out) {
    if (size <= 0 || size > kMaxSize) return false;
    // The outline must lie in the image.
    for (const QrPoint corner : {map.Map(0, 0), map.Map(size, 0), map.Map(size, size), map.Map(0, size)}) {
        if (!(corner.x > -2.0 && corner.y > -2.0 && corner.x < image.Width + 2.0 && corner.y < image.Height + 2.0)) {
            return false;
        }
    }
    out.Size = size;
    constexpr double kOffset = 0.3;
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            const double u = col + 0.5;
            const double v = row + 0.5;
            int votes = 0;
            votes += image.IsInkAt(map.Map(u, v).x, map.Map(u, v).y) ? 1 : 0;
            const QrPoint a = map.Map(u - kOffset, v);
            const QrPoint b = map.Map(u + kOffset, v);
            const QrPoint c = map.Map(u, v - kOffset);
            const QrPoint d = map.Map(u, v + kOffset);
            votes += image.IsInkAt(a.x, a.y) ? 1 : 0;
            votes += image.IsInkAt(b.x, b.y) ? 1 : 0;
            votes += image.IsInkAt(c.x, c.y) ? 1 : 0;
            votes += image.IsInkAt(d.x, d.y) ? 1 : 0;
            out.Set(row, col, votes >= 3, votes == 2 || votes == 3);
        }
    }
    return true;
}

int ReadVersionAt(const QrImage& image, const QrHomography& map, int size) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    for (int i = 0; i < 18; ++i) {
        const int a = size - 11 + i % 3;
        const int b = i / 3;
        const QrPoint upper = map.Map(a + 0.5, b + 0.5);
        const QrPoint lower = map.Map(b + 0.5, a + 0.5);
        first |= (image.IsInkAt(upper.x, upper.y) ? 1u : 0u) << i;
        second |= (image.IsInkAt(lower.x, lower.y) ? 1u : 0u) << i;
    }
    return DecodeVersion(first, second);
}

}  // namespace talv::qrcode
