// The searching part of the DataMatrix reader as it was before it was made
// faster, kept unchanged so that tests can prove the faster reader finds
// exactly the same.  Only the namespace differs from the original.
#include "datamatrix/dm_reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "datamatrix/dm_placement.h"
#include "runtime/tracked_alloc.h"

namespace talv::testing::dm_reference {

using image::Distance;
using image::IntersectLines;
using image::MovePoint;
using image::NearlyParallel;
using image::ReduceDirection;

namespace {

Direction Reverse(Direction v) { return {-v.x, -v.y}; }

// A digital line: one pixel per step along the dominant axis, the other
// coordinate kept as a real number that starts at the pixel's middle.
class DigitalLine {
public:
    DigitalLine(Point start, Direction v) {
        byRows_ = std::abs(v.y) > std::abs(v.x);
        if (byRows_) {
            step_ = v.y > 0 ? 1 : -1;
            fixed_ = start.y;
            real_ = start.x + 0.5;
            increment_ = static_cast<double>(v.x) / std::abs(v.y);
        } else {
            step_ = v.x > 0 ? 1 : (v.x < 0 ? -1 : 0);
            fixed_ = start.x;
            real_ = start.y + 0.5;
            increment_ = v.x != 0 ? static_cast<double>(v.y) / std::abs(v.x) : 0.0;
        }
    }

    bool Moves() const { return step_ != 0; }
    bool ByRows() const { return byRows_; }
    std::int32_t StepCoordinate() const { return fixed_; }
    Point Current() const { return Make(fixed_, real_); }
    Point Next() const { return Make(fixed_ + step_, real_ + increment_); }
    void Advance() {
        fixed_ += step_;
        real_ += increment_;
    }

private:
    Point Make(std::int32_t fixed, double real) const {
        const auto other = static_cast<std::int32_t>(real);
        return byRows_ ? Point{other, fixed} : Point{fixed, other};
    }

    bool byRows_ = false;
    std::int32_t step_ = 0;
    std::int32_t fixed_ = 0;
    double real_ = 0.0;
    double increment_ = 0.0;
};

// Side steps allowed at one position along the walk; more means the walk
// swings between two pixels without getting on.
constexpr int kSideStepsPerPosition = 4;

bool SideStep(const DmImage& image, Point q, Point origin, Direction v, bool byRows, Point& out) {
    const Point candidates[2] = {byRows ? Point{q.x + 1, q.y} : Point{q.x, q.y - 1},
                                 byRows ? Point{q.x - 1, q.y} : Point{q.x, q.y + 1}};
    for (const Point& side : candidates) {
        const Point c = MovePoint(side, v, 1.0);
        if (image.Inside(c) && image.IsInk(side) && image.IsInk(c) && NearlyParallel(v, ReduceDirection(origin, c))) {
            out = side;
            return true;
        }
    }
    return false;
}

Point Walk(const DmImage& image, Point p, Direction v, bool forward, int gap, bool trace) {
    if (!forward) v = Reverse(v);
    DigitalLine line(p, v);
    if (!line.Moves()) return p;
    Point result = p;
    Point previous = p;
    Point current = line.Current();
    int run = 0;
    int sideSteps = 0;
    std::int32_t sidePosition = 0;
    for (;;) {
        if (!image.IsInk(current)) {
            if (run == 0) result = forward ? current : previous;
            if (++run >= gap) {
                if (!trace) return result;
                Point side;
                const std::int32_t position = line.ByRows() ? previous.y : previous.x;
                if (sideSteps > 0 && position == sidePosition) {
                    if (sideSteps >= kSideStepsPerPosition) return result;
                } else {
                    sideSteps = 0;
                }
                if (!SideStep(image, previous, p, v, line.ByRows(), side)) return result;
                ++sideSteps;
                sidePosition = position;
                line = DigitalLine(side, v);
                previous = side;
                current = side;
                run = 0;
                continue;
            }
        } else {
            run = 0;
        }
        if (!image.Inside(line.Next())) return result;
        previous = current;
        line.Advance();
        current = line.Current();
    }
}

// The image pixel that a pixel of the (possibly mirrored) view shows.
Point Unmirror(const DmImage& image, std::int32_t x, std::int32_t y) {
    return image.Mirrored ? Point{image.Width - 1 - x, y} : Point{x, y};
}

bool LeftEdgeCheck(const DmImage& image, Point a, Point b) {
    const double slope = static_cast<double>(b.x - a.x) / (b.y - a.y);
    double xr = a.x + 0.5;
    for (int row = a.y + 1; row <= b.y; ++row) {
        xr += slope;
        const auto xl = static_cast<std::int32_t>(xr);
        const bool ink = image.IsInk(xl, row);
        if (!ink && !image.IsInk(xl + 1, row) && !image.IsInk(xl + 2, row)) return false;
        if (ink && image.IsInk(xl - 1, row) && image.IsInk(xl - 2, row)) return false;
    }
    return true;
}

bool RightEdgeCheck(const DmImage& image, Point a, Point b) {
    const double slope = static_cast<double>(b.x - a.x) / (b.y - a.y);
    double xr = a.x + 0.5;
    for (int row = a.y + 1; row <= b.y; ++row) {
        xr += slope;
        const auto xl = static_cast<std::int32_t>(xr);
        const bool ink = image.IsInk(xl, row);
        if (ink && image.IsInk(xl + 1, row) && image.IsInk(xl + 2, row)) return false;
        if (!ink && !image.IsInk(xl - 1, row) && !image.IsInk(xl - 2, row)) return false;
    }
    return true;
}

}  // namespace

Point GapWalk(const DmImage& image, Point p, Direction v, bool forward, int gap) {
    return Walk(image, p, v, forward, gap, false);
}

Point LineTrace(const DmImage& image, Point p, Direction v, bool forward, int gap) {
    return Walk(image, p, v, forward, gap, true);
}

bool EdgeSearch(const DmImage& image, Point& p, Direction v, bool ink) {
    if (!image.Inside(p)) return false;
    Point start = p;
    if (image.IsInk(start) == ink) {
        DigitalLine back(start, Reverse(v));
        if (!back.Moves()) return false;
        while (image.IsInk(start) == ink) {
            if (!image.Inside(back.Next())) return false;
            back.Advance();
            start = back.Current();
        }
    }
    DigitalLine line(start, v);
    if (!line.Moves()) return false;
    Point current = start;
    while (image.IsInk(current) != ink) {
        if (!image.Inside(line.Next())) return false;
        line.Advance();
        current = line.Current();
    }
    p = current;
    return true;
}

int TimingCount(const DmImage& image, Point s, Direction v, bool forward, double d, double moduleEstimate,
                int noise) {
    const auto lo = static_cast<int>(0.5 * moduleEstimate);
    const auto hi = static_cast<int>(2.0 * moduleEstimate);
    if (!forward) {
        v = Reverse(v);
        s = MovePoint(s, v, 1.0);
    }
    const Point end = MovePoint(s, v, d);
    DigitalLine line(s, v);
    if (!line.Moves()) return 0;
    const std::int32_t endCoordinate = line.ByRows() ? end.y : end.x;
    const std::int64_t limit = std::abs(static_cast<std::int64_t>(endCoordinate) - line.StepCoordinate()) + 1;
    std::array<int, 512> lengths;  // finished runs, for absorbing noise
    int finished = 0;
    bool inkRun = true;
    int length = 0;
    int count = 1;
    for (std::int64_t i = 0; line.StepCoordinate() != endCoordinate; ++i, line.Advance()) {
        if (i > limit) return 0;
        const bool ink = image.IsInk(line.Current());
        if (ink == inkRun) {
            ++length;
            continue;
        }
        if (length <= noise) {
            // A speck: the run before it goes on as if it were not there.
            if (finished == 0) return 0;
            length = lengths[--finished] + length + 1;
            --count;
        } else {
            if (length < lo || length > hi) return 0;
            if (finished == static_cast<int>(lengths.size())) return 0;
            lengths[finished++] = length;
            length = 1;
            ++count;
        }
        inkRun = ink;
    }
    return inkRun ? 0 : count;
}

bool InsideFoundSymbol(const image::SymbolNode* head, Point p) {
    for (const image::SymbolNode* node = head; node != nullptr; node = node->Next) {
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            const int j = (i + 1) % 4;
            const std::int64_t ex = static_cast<std::int64_t>(node->Corners[2 * j]) - node->Corners[2 * i];
            const std::int64_t ey = static_cast<std::int64_t>(node->Corners[2 * j + 1]) - node->Corners[2 * i + 1];
            const std::int64_t px = static_cast<std::int64_t>(p.x) - node->Corners[2 * i];
            const std::int64_t py = static_cast<std::int64_t>(p.y) - node->Corners[2 * i + 1];
            if (ex * py - ey * px < 0) inside = false;
        }
        if (inside) return true;
    }
    return false;
}

bool NextSeed(DmSearchState& state, Point& a, Point& b) {
    const DmImage& image = state.Image;
    const auto m = static_cast<std::int32_t>(state.MinimumLeg * 0.7071135624381276);
    const std::int32_t h = m / 2;
    if (h < 1) return false;  // a row step of 0 would never end
    std::int32_t& x = state.ScanX;
    for (;;) {
        const std::int32_t y = state.ScanY;
        if (y > image.Height - m) return false;
        const std::int32_t y2 = y + h;
        if (state.Forward) {
            while (x <= image.Width - m) {
                if (!image.IsInk(x, y)) {
                    x += 1;
                    continue;
                }
                if (!image.IsInk(x + 1, y) || InsideFoundSymbol(state.Head, Unmirror(image, x, y))) {
                    x += 2;
                    continue;
                }
                const std::int32_t start = std::max(0, x - h - 1);
                const std::int32_t stop = std::min(start + h + 1, image.Width - m);
                for (std::int32_t x2 = start; x2 <= stop;) {
                    if (!image.IsInk(x2, y2)) {
                        x2 += 1;
                    } else if (!image.IsInk(x2 + 1, y2)) {
                        x2 += 2;
                    } else if (LeftEdgeCheck(image, {x, y}, {x2, y2})) {
                        a = {x, y};
                        b = {x2, y2};
                        x += 2;
                        return true;
                    } else {
                        x2 += 2;
                    }
                }
                x += 2;
            }
            state.Forward = false;
        }
        while (x >= m - 1) {
            if (!image.IsInk(x, y)) {
                x -= 1;
                continue;
            }
            if (!image.IsInk(x + 1, y) || InsideFoundSymbol(state.Head, Unmirror(image, x, y))) {
                x -= 2;
                continue;
            }
            const std::int32_t stop = std::max(x - h - 1, m);
            for (std::int32_t x2 = std::min(x + h + 1, image.Width - 1); x2 >= stop;) {
                if (!image.IsInk(x2, y2)) {
                    x2 -= 1;
                } else if (!image.IsInk(x2 - 1, y2)) {
                    x2 -= 2;
                } else if (RightEdgeCheck(image, {x, y}, {x2, y2})) {
                    a = {x, y};
                    b = {x2, y2};
                    x -= 2;
                    return true;
                } else {
                    x2 -= 2;
                }
            }
            x -= 2;
        }
        state.ScanY += h;
        x = 0;
        state.Forward = true;
    }
}

namespace {

// What one measurement of the first finder leg gives.
struct LegFrame {
    Point E1;  // far end of the leg (last ink pixel)
    Point E2;  // first pixel past the corner end
    Point P3;  // outer side of the leg at the E1 end
    Point P4;  // outer side at the E2 end
    Point Q3;  // end of the sideways ink run at the E1 end
    Point Q4;  // end of the sideways ink run at the E2 end
    double L1 = 0.0;
    double La = 0.0;
    double Lb = 0.0;
    Direction D;
    Direction N;
};

bool MeasureLeg(const DmImage& image, std::int32_t minimumLeg, Point a, Point b, Direction d, Direction n, int k,
                int gap, LegFrame& f) {
    f.E1 = LineTrace(image, MovePoint(a, n, k), d, false, gap);
    f.E2 = LineTrace(image, MovePoint(b, n, k), d, true, gap);
    f.L1 = Distance(f.E1, f.E2);
    if (f.L1 < minimumLeg) return false;
    f.P3 = MovePoint(f.E1, d, k);
    f.P4 = MovePoint(f.E2, d, -(1.0 + k));
    f.Q3 = f.P3;
    f.Q4 = f.P4;
    f.P3 = GapWalk(image, f.P3, n, false, gap);
    f.P4 = GapWalk(image, f.P4, n, false, gap);
    f.D = ReduceDirection(f.P3, f.P4);
    f.N = {f.D.y, -f.D.x};
    f.Q3 = LineTrace(image, f.Q3, f.N, true, gap);
    f.Q4 = LineTrace(image, f.Q4, f.N, true, gap);
    f.La = Distance(f.Q3, f.P3);
    f.Lb = Distance(f.Q4, f.P4);
    return true;
}

Point Sum(Point p, Point q) { return {p.x + q.x, p.y + q.y}; }

}  // namespace

bool LocateSymbol(const DmImage& image, std::int32_t minimumLeg, Point a, Point b, DmGeometry& geometry) {
    const Direction d0 = ReduceDirection(a, b);
    const Direction n0{d0.y, -d0.x};
    int k = 0;
    int gap = 1;
    LegFrame f;
    if (!MeasureLeg(image, minimumLeg, a, b, d0, n0, k, gap, f)) return false;
    if (std::min(f.La, f.Lb) > 2.0) {
        // Wide modules: trace one pixel inside the leg and bridge 1-pixel gaps.
        k = 1;
        gap = 2;
        if (!MeasureLeg(image, minimumLeg, a, b, d0, n0, k, gap, f)) return false;
    }
    Direction d = f.D;
    Direction n = f.N;
    Point e1 = f.E1, e2 = f.E2, p3 = f.P3, p4 = f.P4, q3 = f.Q3, q4 = f.Q4;
    double l1 = f.L1, la = f.La, lb = f.Lb;
    // The second leg must be long; which run is it depends on where the
    // corner is, so the turned frame tests its own legs below.
    if (!((lb >= 10.0 || la >= lb) && l1 >= 10.0 && la != 0.0)) return false;

    // The corner of the L is at the end with the long sideways run.
    const bool turned = la >= lb;
    if (!turned) {
        if (!(la <= lb / 8 + 1)) return false;
    } else {
        if (!(lb <= la / 8 + 1)) return false;
        // The sideways leg at the E1 end becomes the first leg.
        const Direction dOld = d;
        d = {-dOld.y, dOld.x};
        n = dOld;
        q4 = e2;
        p4 = e1;
        const Point p3Old = p3;
        e1 = MovePoint(q3, d, 1.0);  // back onto the last ink pixel of that leg
        e2 = MovePoint(p3Old, d, 1.0);
        p3 = MovePoint(e1, d, k);
        q3 = p3;
        p3 = GapWalk(image, p3, n, false, gap);
        q3 = GapWalk(image, q3, n, true, gap);
        lb = l1;
        l1 = la;
        la = Distance(p3, q3);
        if (!(l1 >= 10.0 && la != 0.0)) return false;
    }

    // Far end of the second leg and its thickness there.
    Point r = MovePoint(q4, n, -(1.0 + k));
    Point s = r;
    r = GapWalk(image, r, d, true, gap);
    s = GapWalk(image, s, d, false, gap);
    const double l3 = Distance(r, s);
    if (!(l3 != 0.0 && l3 <= l1 / 8 + 1)) return false;

    // Two estimates near the corner where the timing patterns meet.
    Point x;
    Point y;
    if (k == 0) {
        x = MovePoint(MovePoint(p3, n, lb + 1), d, l3);
        y = MovePoint(MovePoint(r, d, -l1 - 1), n, -la);
    } else {
        x = MovePoint(MovePoint(p3, n, lb + 2), d, 1.4 * l3 - k);
        y = MovePoint(MovePoint(r, d, -l1 - 3), n, k - 1.4 * la);
    }
    if (!image.Inside(x) || !image.Inside(y)) return false;
    if (!EdgeSearch(image, x, n, false) || !EdgeSearch(image, y, d, true)) return false;

    DmGeometry g;
    if (!IntersectLines(g.TR, y, n, x, d) || !IntersectLines(g.TL, e1, n, p3, d) ||
        !IntersectLines(g.BR, r, n, q4, d) || !IntersectLines(g.BL, e2, n, p4, d)) {
        return false;
    }
    if (turned) {
        // In the turned frame the walks that end on the last ink pixel run
        // forward and those that end past the ink run backward, so every
        // corner sits one pixel short of the outline along -D.
        for (Point* corner : {&g.TL, &g.TR, &g.BR, &g.BL}) *corner = MovePoint(*corner, Reverse(d), 1.0);
    }
    g.Columns = TimingCount(image, p3, ReduceDirection(g.TL, g.TR), true, lb, la, k);
    g.Rows = TimingCount(image, r, ReduceDirection(g.TR, g.BR), false, l1, l3, k);
    if (image.Mirrored) {
        // Seen in a mirror the finder legs swap roles: back to the image.
        auto unmirror = [&image](Point p) { return Point{image.Width - p.x, p.y}; };
        const Point tl = g.TL;
        g.TL = unmirror(g.BR);
        g.BR = unmirror(tl);
        g.TR = unmirror(g.TR);
        g.BL = unmirror(g.BL);
        std::swap(g.Columns, g.Rows);
    }
    g.Size = FindSymbolSize(g.Rows, g.Columns);
    if (g.Size == nullptr) return false;
    g.Placement = runtime::TrackedAllocArray<std::int32_t>(static_cast<std::size_t>(PlacementEntries(*g.Size)));
    if (g.Placement == nullptr) return false;
    BuildPlacement(*g.Size, g.Placement);
    g.HorizontalAxis = ReduceDirection(Sum(g.TL, g.BL), Sum(g.TR, g.BR));
    geometry = g;
    return true;
}

void ReportOutline(const DmGeometry& g, image::SymbolNode* node) {
    // Within each diagonal pair the point with the smaller y is the upper.
    const bool tlUpper = g.TL.y <= g.BR.y;
    const Point upper1 = tlUpper ? g.TL : g.BR;
    const Point lower1 = tlUpper ? g.BR : g.TL;
    const bool trUpper = g.TR.y <= g.BL.y;
    const Point upper2 = trUpper ? g.TR : g.BL;
    const Point lower2 = trUpper ? g.BL : g.TR;
    const bool first = upper1.x <= upper2.x;
    const Point upperLeft = first ? upper1 : upper2;
    const Point upperRight = first ? upper2 : upper1;
    const bool firstLower = lower1.x >= lower2.x;
    const Point lowerRight = firstLower ? lower1 : lower2;
    const Point lowerLeft = firstLower ? lower2 : lower1;

    const Direction ab = ReduceDirection(lowerLeft, upperLeft);
    const Direction diagonal1{ab.x + ab.y, ab.y - ab.x};
    const Direction diagonal2{ab.x - ab.y, ab.x + ab.y};
    const Point corners[4] = {MovePoint(upperLeft, diagonal1, 3.0), MovePoint(upperRight, diagonal2, 3.0),
                              MovePoint(lowerRight, diagonal1, -3.0), MovePoint(lowerLeft, diagonal2, -3.0)};
    for (int i = 0; i < 4; ++i) {
        node->Corners[2 * i] = corners[i].x;
        node->Corners[2 * i + 1] = corners[i].y;
    }
    node->Angle = static_cast<float>(std::atan2(static_cast<double>(g.HorizontalAxis.y), g.HorizontalAxis.x) *
                                     57.2957795131);
}

}  // namespace talv::testing::dm_reference
