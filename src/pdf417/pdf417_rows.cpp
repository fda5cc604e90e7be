// The rows of a located symbol found again from its row indicators: each
// line across an indicator column that reads gives the number of the row it
// crossed, so the rows' positions along each side follow from the readable
// rows alone, whatever covers the others or the ends of the bars.
#include <cmath>

#include "pdf417/pdf417_geometry.h"
#include "pdf417/pdf417_tables.h"

namespace talv::pdf417 {

using image::Distance;
using image::MovePoint;
using image::ReduceDirection;

namespace {

// Lines across one side, per pixel of its length at most this many.
constexpr std::int32_t kMaximumSamples = 400;
// The fit needs this many lines that read, over this many different rows.
constexpr std::int32_t kMinimumSamples = 6;
constexpr std::int32_t kMinimumRows = 4;

struct RowSample {
    double Along;  // pixels from the side's top corner
    double Row;    // the row's middle: its number + 0.5
};

// The line Along = start + pitch * Row through the samples, by least
// squares, then again without the samples more than half a row off it.
bool FitRows(RowSample* samples, std::int32_t count, double& start, double& pitch) {
    for (int pass = 0; pass < 2; ++pass) {
        double n = 0, sr = 0, sa = 0, srr = 0, sra = 0;
        double lowRow = 1e9, highRow = -1e9;
        for (std::int32_t i = 0; i < count; ++i) {
            if (pass == 1 && std::fabs(samples[i].Along - (start + pitch * samples[i].Row)) > 0.5 * pitch) continue;
            n += 1;
            sr += samples[i].Row;
            sa += samples[i].Along;
            srr += samples[i].Row * samples[i].Row;
            sra += samples[i].Row * samples[i].Along;
            lowRow = std::fmin(lowRow, samples[i].Row);
            highRow = std::fmax(highRow, samples[i].Row);
        }
        const double den = n * srr - sr * sr;
        if (n < kMinimumSamples || highRow - lowRow < kMinimumRows - 1 || !(std::fabs(den) > 1e-9)) return false;
        pitch = (n * sra - sr * sa) / den;
        start = (sa - pitch * sr) / n;
        if (!(pitch > 0)) return false;
    }
    return true;
}

// Reads the row numbers along one side from top to bottom and moves its
// corners to where the fit puts row 0's top and the last row's bottom.
// left: the start pattern's side.  False when too few rows read.
bool RefitSide(const Pdf417Context& c, const Pdf417Geometry& g, bool left, Point& top, Point& bottom) {
    const double height = Distance(top, bottom);
    const Direction down = ReduceDirection(top, bottom);
    const double m = g.ModuleWidth;
    const Direction a = g.RowDirection;
    if ((down.x == 0 && down.y == 0) || (a.x == 0 && a.y == 0) || !(m > 0) || g.Rows < kMinimumRows) return false;
    const double rowHeight = height / g.Rows;
    // A quarter of the height beyond each end, for a corner that the damage
    // moved into the symbol.
    const double from = -0.25 * height;
    const double to = 1.25 * height;
    double step = rowHeight / 3;
    if (step < 1) step = 1;
    if ((to - from) / step > kMaximumSamples) step = (to - from) / kMaximumSamples;
    // In perspective the modules at the start pattern are wider than the
    // symbol's mean.
    const std::int32_t l18 = static_cast<std::int32_t>(18 * m * 1.3 + 0.5);
    RowSample samples[kMaximumSamples + 2];
    std::int32_t count = 0;
    for (double t = from; t < to && count < kMaximumSamples; t += step) {
        const Point on = MovePoint(top, down, t);
        std::int32_t result = kNoCodeword;
        if (left) {
            // From two modules outside the start pattern's outer edge.
            Point x = MovePoint(on, a, -2 * m);
            if (!InsideStrict(c, x) || ReadCodewordAlong(c, x, a, l18) != kStartPattern) continue;
            result = ReadCodewordAlong(c, x, a, l18);
        } else {
            Point x = MovePoint(on, a, 1.5 * m);
            if (!InsideStrict(c, x)) x = on;
            if (!InsideStrict(c, x)) continue;
            result = ReadRightIndicator(c, x, Direction{-a.x, -a.y}, m, g.NoStop != 0);
        }
        if (!IsReadable(result) || ClusterOf(result) > 2) continue;
        const std::int32_t row = 3 * (ValueOf(result) / 30) + ClusterOf(result);
        if (row >= g.Rows) continue;
        samples[count++] = {t, row + 0.5};
    }
    double start = 0;
    double pitch = 0;
    if (!FitRows(samples, count, start, pitch)) return false;
    // Rows far from the height the corners gave are no fit of this symbol.
    if (pitch < 0.5 * rowHeight || pitch > 2 * rowHeight) return false;
    const Point newTop = MovePoint(top, down, start);
    const Point newBottom = MovePoint(top, down, start + pitch * g.Rows);
    top = newTop;
    bottom = newBottom;
    return true;
}

}  // namespace

bool RefitRowsFromIndicators(const Pdf417Context& c, Pdf417Geometry& g) {
    if (g.Rows < kMinimumRows || g.Flipped != 0) return false;
    Point corners[4] = {g.Corners[0], g.Corners[1], g.Corners[2], g.Corners[3]};
    const bool leftFit = RefitSide(c, g, true, corners[0], corners[3]);
    const bool rightFit = RefitSide(c, g, false, corners[1], corners[2]);
    if (!leftFit && !rightFit) return false;
    // Corners that moved by less than a third of a row leave the reading
    // as it was.
    const double enough = g.RowHeight / 3 > 2 ? g.RowHeight / 3 : 2;
    bool moved = false;
    for (int i = 0; i < 4; ++i) moved = moved || Distance(corners[i], g.Corners[i]) >= enough;
    if (!moved) return false;
    const Direction a = ReduceDirection({(corners[0].x + corners[3].x) / 2, (corners[0].y + corners[3].y) / 2},
                                        {(corners[1].x + corners[2].x) / 2, (corners[1].y + corners[2].y) / 2});
    const Direction b = ReduceDirection({(corners[0].x + corners[1].x) / 2, (corners[0].y + corners[1].y) / 2},
                                        {(corners[3].x + corners[2].x) / 2, (corners[3].y + corners[2].y) / 2});
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) return false;
    for (int i = 0; i < 4; ++i) g.Corners[i] = corners[i];
    g.RowHeight = (Distance(corners[0], corners[3]) + Distance(corners[1], corners[2])) / 2 / g.Rows;
    g.RowDirection = a;
    g.BarDirection = b;
    ExpandOutline(g);
    return true;
}

}  // namespace talv::pdf417
