// A symbol found from its stop pattern alone, for when the start pattern is
// cut off or damaged: the stop pattern's crossings give the directions, the
// module width and the right edge, the right row indicators the counts, and
// the counts where the left edge lies.
#include <cmath>
#include <cstdlib>

#include "pdf417/pdf417_geometry.h"
#include "pdf417/pdf417_tables.h"

namespace talv::pdf417 {

using image::Distance;
using image::FootOfPerpendicular;
using image::MovePoint;
using image::ReduceDirection;
using image::StepsAlong;
using image::TurnDirection;

namespace {

constexpr double kMinimumRowHeight = 1.5;  // pixels

std::int32_t Round(double v) {
    if (!(v == v) || v >= 1e9 || v <= -1e9) return 0;
    return static_cast<std::int32_t>(std::lround(v));
}

// A crossing of the stop pattern along v from the wide bar's first pixel p:
// its first eight elements read as one codeword, then the final bar of a
// module, then blank of a module (the quiet zone).  On success p moves to
// the first pixel after the final bar.
bool ReadStopPatternAlong(const Pdf417Context& c, Point& p, Direction v, std::int32_t maximumLength) {
    Point q = p;
    if (ReadCodewordAlong(c, q, v, maximumLength) != kStopPattern) return false;
    const double m = Distance(p, q) / 17;
    if (!(m > 0)) return false;
    const std::int32_t module = StepsAlong(v, m) > 1 ? StepsAlong(v, m) : 1;
    const DigitalLine line(q, v);
    std::int32_t k = 0;
    while (k <= 2 * module + 1 && IsInk(c, line.At(k))) ++k;
    if (k == 0 || k > 2 * module + 1) return false;
    for (std::int32_t i = 0; i < module; ++i) {
        if (IsInk(c, line.At(k + i))) return false;
    }
    p = line.At(k);
    return true;
}

}  // namespace

int FindStopPattern(const Pdf417Context& c, Point seed, Point& p1, Point& p2, unsigned directions) {
    static constexpr Direction kDirections[8] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    if (!Inside(c, seed) || !IsInkInside(c, seed)) return 0;
    for (int d = 0; d < 8; ++d) {
        if ((directions & (1u << d)) == 0) continue;
        const Direction v = kDirections[d];
        // Back to the wide bar's first pixel, then forward to its end.
        const DigitalLine back(seed, Direction{-v.x, -v.y});
        std::int32_t k = 0;
        while (k < 2048 && InsideStrict(c, back.At(k + 1)) && IsInkInside(c, back.At(k + 1))) ++k;
        if (!InsideStrict(c, back.At(k + 1))) continue;
        const Point first = back.At(k);
        const DigitalLine ahead(first, v);
        std::int32_t bar = 0;
        while (bar < 4096 && InsideStrict(c, ahead.At(bar)) && IsInkInside(c, ahead.At(bar))) ++bar;
        if (bar < 3) continue;  // a wide bar of seven modules under half a pixel each is no bar
        // The whole pattern is 18/7 of the wide bar, with room for ink spread.
        Point end = first;
        if (!ReadStopPatternAlong(c, end, v, bar * 4)) continue;
        p1 = first;
        p2 = end;
        return 1;
    }
    return 0;
}

int LocateSymbolFromStop(const Pdf417Context& c, Point p1, Point p2, Pdf417Geometry& out) {
    static constexpr Direction kTurns[14] = {{0, 64},  {0, -64}, {16, 32}, {16, -32}, {16, 16}, {16, -16}, {16, 8},
                                             {16, -8}, {16, 4},  {16, -4}, {16, 2},   {16, -2}, {16, 1},   {16, -1}};
    const bool h = Handedness(c);
    const Direction d = ReduceDirection(p1, p2);
    if (d.x == 0 && d.y == 0) return 0;
    const double crossing = Distance(p1, p2);

    // A second crossing through p1 gives the bar direction; the final bars
    // of the two crossings must be one.
    const Point last = MovePoint(p2, d, -crossing / 36);
    Point q{};
    bool accepted = false;
    for (const Direction& turn : kTurns) {
        const Direction r = TurnDirection(d, turn);
        q = p1;
        if (!ReadStopPatternAlong(c, q, r, static_cast<std::int32_t>(crossing * 1.5) + 4)) continue;
        const Direction back = ReduceDirection(q, p1);
        if (back.x == 0 && back.y == 0) continue;
        if (InkConnected(c, last, MovePoint(q, back, Distance(p1, q) / 36))) {
            accepted = true;
            break;
        }
    }
    if (!accepted) return 0;
    Direction b = ReduceDirection(p2, q);
    if (b.x == 0 && b.y == 0) return 0;
    const Point f = FootOfPerpendicular(p1, p2, b);
    Direction a = ReduceDirection(p1, f);
    if (a.x == 0 && a.y == 0) return 0;
    double m = Distance(p1, f) / 18;
    if (!(m > 0)) return 0;

    // The wide bar's two ends give the bar direction more exactly, and the
    // right corners on the pattern's outer edge.
    const Point middle = MovePoint(p1, a, 3.5 * m);
    Point top = middle;
    FindInkEnd(c, top, b, true);
    Point bottom = middle;
    FindInkEnd(c, bottom, b, false);
    const double height = Distance(top, bottom);
    b = ReduceDirection(top, bottom);
    if (b.x == 0 && b.y == 0) return 0;
    // The rows run from the start pattern towards the stop pattern: the
    // handedness ties the bar direction to that.
    a = h ? Direction{b.y, -b.x} : Direction{-b.y, b.x};
    if (static_cast<double>(a.x) * d.x + static_cast<double>(a.y) * d.y < 0) {
        b = {-b.x, -b.y};
        a = {-a.x, -a.y};
        const Point swap = top;
        top = bottom;
        bottom = swap;
    }
    const Point ur = MovePoint(top, a, 14.5 * m);
    const Point lr = MovePoint(bottom, a, 14.5 * m);

    // The counts from the right indicators alone.
    std::int32_t n = Round(height / (4 * m));
    if (n < 3) n = 3;
    const RightSide right{ur, lr, m, false};
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t level = 0;
    std::int32_t seenRows = 0;
    if (!ReadRowIndicators(c, ur, b, a, Round(18 * m), 0.0, height / n, rows, columns, level, &right, &seenRows)) {
        return 0;
    }
    if (level > 8 || rows < 3 || columns < 1 || columns > 30) return 0;
    const double rowHeight = height / rows;
    if (rowHeight < kMinimumRowHeight) return 0;

    // The left edge lies the symbol's width further on, whether or not the
    // image still holds it.
    const double width = (17.0 * columns + 69) * m;
    const Direction left{-a.x, -a.y};
    out = Pdf417Geometry{};
    out.Columns = columns;
    out.Rows = rows;
    out.Level = level;
    out.RowHeight = rowHeight;
    out.ModuleWidth = m;
    out.Corners[0] = MovePoint(ur, left, width);
    out.Corners[1] = ur;
    out.Corners[2] = lr;
    out.Corners[3] = MovePoint(lr, left, width);
    ExpandOutline(out);
    out.RowDirection = a;
    out.BarDirection = b;
    out.NoStop = 0;
    out.SeenRows = seenRows;
    return 1;
}

}  // namespace talv::pdf417
