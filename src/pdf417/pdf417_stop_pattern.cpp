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

// Directions 0..7 as the seed scan numbers them.
constexpr Direction kDirections[8] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

}  // namespace

StopPatternMemo::StopPatternMemo(const Pdf417Context& c)
    : height_(c.Height),
      lines_(static_cast<std::size_t>(c.Width > 0 ? c.Width : 0) + static_cast<std::size_t>(c.Height > 0 ? c.Height : 0)),
      low_(8 * lines_), end_(8 * lines_) {}

StopPatternMemo::operator bool() const { return static_cast<bool>(low_) && static_cast<bool>(end_); }

// Rows by y, columns by x, the diagonals by x - y + height and x + y; the
// major coordinate is y on a column, x on the others.
std::size_t StopPatternMemo::Slot(int d, Point p) const {
    const Direction v = kDirections[d];
    std::int32_t line = 0;
    if (v.y == 0) {
        line = p.y;
    } else if (v.x == 0) {
        line = p.x;
    } else if (v.x == v.y) {
        line = p.x - p.y + height_;
    } else {
        line = p.x + p.y;
    }
    if (line < 0 || static_cast<std::size_t>(line) >= lines_) return 8 * lines_;
    return static_cast<std::size_t>(d) * lines_ + static_cast<std::size_t>(line);
}

bool StopPatternMemo::Failed(int d, Point seed) const {
    const std::size_t slot = Slot(d, seed);
    if (slot >= low_.size()) return false;
    const std::int32_t major = kDirections[d].x == 0 ? seed.y : seed.x;
    return low_[slot] <= major && major < end_[slot];
}

void StopPatternMemo::Fail(int d, Point a, Point b) {
    const std::size_t slot = Slot(d, a);
    if (slot >= low_.size()) return;
    const bool column = kDirections[d].x == 0;
    const std::int32_t ma = column ? a.y : a.x;
    const std::int32_t mb = column ? b.y : b.x;
    low_[slot] = ma < mb ? ma : mb;
    end_[slot] = (ma < mb ? mb : ma) + 1;
}

int FindStopPattern(const Pdf417Context& c, StopPatternMemo& memo, Point seed, std::int32_t maximumBar, Point& p1,
                    Point& p2, unsigned directions) {
    // The elements after the wide bar of seven modules.
    static constexpr std::int32_t kModules[8] = {1, 1, 3, 1, 1, 1, 2, 1};
    if (!Inside(c, seed) || !IsInkInside(c, seed)) return 0;
    const std::int32_t inkValue = InkValue(c);
    // 1 ink, 0 background, -1 outside the strict bounds; the directions
    // are unit steps, so p + k v is the digital line.
    auto kind = [&](Point p) -> int {
        if (!InsideStrict(c, p)) return -1;
        return PixelBit(c, p.x, p.y) == inkValue ? 1 : 0;
    };
    for (int d = 0; d < 8; ++d) {
        if ((directions & (1u << d)) == 0 || memo.Failed(d, seed)) continue;
        const Direction v = kDirections[d];
        auto at = [&](Point p, std::int32_t k) { return Point{p.x + k * v.x, p.y + k * v.y}; };
        // Forward to the wide bar's end, then back to its first pixel; a
        // bar longer than the solid blocks allow is none.  The run walked
        // is remembered either way, so later seeds in it walk nothing.
        std::int32_t ahead = 0;
        while (ahead <= maximumBar && kind(at(seed, ahead)) == 1) ++ahead;
        std::int32_t k = 0;
        while (ahead + k <= maximumBar && kind(at(seed, -(k + 1))) == 1) ++k;
        memo.Fail(d, at(seed, -k), at(seed, ahead - 1));
        const std::int32_t bar = ahead + k;
        // A wide bar of seven modules under half a pixel each is no bar.
        if (bar < 3 || bar > maximumBar || kind(at(seed, ahead)) < 0 || kind(at(seed, -(k + 1))) < 0) continue;
        const Point first = at(seed, -k);
        // Each element no wider than about twice what the wide bar makes
        // it, then a module of blank: most wide runs of ink fail here.
        std::int32_t step = bar;
        bool rhythm = true;
        for (int e = 0; e < 8 && rhythm; ++e) {
            const int want = e % 2 == 1 ? 1 : 0;
            const std::int32_t most = 2 * kModules[e] * bar / 7 + 2;
            std::int32_t run = 0;
            while (run <= most && kind(at(first, step)) == want) {
                ++run;
                ++step;
            }
            rhythm = run > 0 && run <= most && kind(at(first, step)) >= 0;
        }
        if (!rhythm) continue;
        for (std::int32_t i = 0; i < bar / 7 && rhythm; ++i) rhythm = !IsInk(c, at(first, step + i));
        if (!rhythm) continue;
        Point end = first;
        if (!ReadStopPatternAlong(c, end, v, bar * 4)) continue;
        p1 = first;
        p2 = end;
        return 1;
    }
    return 0;
}

int LocateSymbolFromStop(const Pdf417Context& c, Point p1, Point p2, Pdf417Geometry& out) {
    const bool h = Handedness(c);
    const Direction d = ReduceDirection(p1, p2);
    if (d.x == 0 && d.y == 0) return 0;
    const double crossing = Distance(p1, p2);

    // A second crossing through p1 gives the bar direction; the final bars
    // of the two crossings must be one.
    const Point last = MovePoint(p2, d, -crossing / 36);
    Point q{};
    bool accepted = false;
    for (const Direction& turn : kSecondCrossingTurns) {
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
