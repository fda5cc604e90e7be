#include "datamatrix/dm_search.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "datamatrix/dm_placement.h"
#include "runtime/shared_constants.h"
#include "runtime/tracked_alloc.h"

namespace talv::datamatrix {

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

    // Advance() while the next pixel is inside and ink, keeping previous
    // and current (which must be ink) up to date.  True at the first pixel
    // that is not ink, false when the next step would leave the image.
    bool SkipInk(const DmImage& image, Point& previous, Point& current) {
        if (increment_ == 0.0) return SkipInkStraight(image, previous, current);
        const std::int32_t fixedEnd = byRows_ ? image.Height : image.Width;
        const std::int32_t otherEnd = byRows_ ? image.Width : image.Height;
        Point before = previous;
        Point at = current;
        bool inkEnds = false;
        for (;;) {
            const std::int32_t fixed = fixed_ + step_;
            const double real = real_ + increment_;
            const auto other = static_cast<std::int32_t>(real);
            if (fixed < 0 || fixed >= fixedEnd || other < 0 || other >= otherEnd) break;
            fixed_ = fixed;
            real_ = real;
            before = at;
            at = byRows_ ? Point{other, fixed} : Point{fixed, other};
            if (!image.IsInkInside(at.x, at.y)) {
                inkEnds = true;
                break;
            }
        }
        previous = before;
        current = at;
        return inkEnds;
    }

private:
    // SkipInk along a row or a column: the other coordinate never changes.
    bool SkipInkStraight(const DmImage& image, Point& previous, Point& current) {
        const auto other = static_cast<std::int32_t>(real_);
        const std::int32_t fixedEnd = byRows_ ? image.Height : image.Width;
        if (other < 0 || other >= (byRows_ ? image.Width : image.Height)) return false;
        const std::int32_t from = fixed_;
        std::int32_t last = from;  // the last pixel reached
        bool inkEnds = false;
        DmColumnRun* run =
            byRows_ && image.Runs != nullptr ? &image.Runs[(step_ > 0 ? 0 : image.Width) + other] : nullptr;
        if (run != nullptr && (run->Flags & 1) != 0 &&
            (step_ > 0 ? run->Start <= from && from <= run->Last : run->Last <= from && from <= run->Start)) {
            last = run->Last;
            inkEnds = (run->Flags & 2) != 0;
        } else if (byRows_) {
            const std::int32_t column = image.Mirrored ? image.Width - 1 - other : other;
            const int shift = 7 - (column & 7);
            const std::int64_t stride = static_cast<std::int64_t>(step_) * image.BytesPerLine;
            // Rows from + step_ ... end - step_ lie inside the image.
            const std::int32_t end = step_ > 0 ? fixedEnd : -1;
            const std::uint8_t* byte =
                image.Pixels + static_cast<std::int64_t>(from) * image.BytesPerLine + (column >> 3);
            // Reaching the start of the run walked before (an ink pixel),
            // the walk goes on as that one did.
            const bool joins = run != nullptr && (run->Flags & 1) != 0 && (step_ > 0) == (run->Start > from);
            const std::int32_t join = joins ? run->Start : end;
            for (std::int32_t row = from + step_; row != end; row += step_) {
                if (row == join) {
                    last = run->Last;
                    inkEnds = (run->Flags & 2) != 0;
                    break;
                }
                byte += stride;
                last = row;
                if (((*byte >> shift) & 1) != image.InkValue) {
                    inkEnds = true;
                    break;
                }
            }
            if (run != nullptr) *run = {from, last, inkEnds ? 3 : 1};
        } else if (from + step_ >= 0 && from + step_ < fixedEnd) {
            const std::int32_t gap = step_ > 0 ? FirstInView(image, other, from + 1, false)
                                               : LastInView(image, other, from - 1, false);
            inkEnds = gap >= 0 && gap < fixedEnd;
            last = inkEnds ? gap : (step_ > 0 ? fixedEnd - 1 : 0);
        }
        if (last == from) return inkEnds;
        fixed_ = last;
        previous = Make(last - step_, real_);
        current = Make(last, real_);
        return inkEnds;
    }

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
        if (image.IsInk(current)) {
            run = 0;
            if (!line.SkipInk(image, previous, current)) return result;
        }
        // The current pixel is not ink.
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
        if (!image.Inside(line.Next())) return result;
        previous = current;
        line.Advance();
        current = line.Current();
    }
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
                                     runtime::kDegreesPerRadian);
}

}  // namespace talv::datamatrix
