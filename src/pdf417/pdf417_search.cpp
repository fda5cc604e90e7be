/*
 * Walks a one-bit image pixel by pixel along digital lines, to measure the bars and spaces of
 * codewords and to find where ink starts, ends or carries on. Both codeword readers take eight run
 * widths from MeasureAlong and pass them to WidthsToCodeword; the start pattern reader may shorten
 * the last space first. The results come back through the return value and the moved point, while
 * the context stays const. ExpandOutline turns a symbol's corners into the outline that
 * InsideFoundSymbol tests points against, so it has to run before a listed symbol is tested.
 */
#include "pdf417/pdf417_search.h"

#include <cstdlib>

#include "pdf417/pdf417_tables.h"

namespace talv::pdf417 {

using image::Distance;
using image::MovePoint;
using image::ReduceDirection;

// For v = (4, -2) x is the major axis, Sign is 1 and Slope -0.5, so step 3 from (10, 10) is (13,
// 9). A zero v gives Sign 0 and Slope 0: each step stays on the start point, which is why the
// walks turn such a direction away before they loop.
DigitalLine::DigitalLine(Point start, Direction v) : Start(start), V(v) {
    const std::int32_t ax = std::abs(v.x);
    const std::int32_t ay = std::abs(v.y);
    XMajor = ax >= ay;
    const std::int32_t major = XMajor ? v.x : v.y;
    const std::int32_t minor = XMajor ? v.y : v.x;
    Sign = major > 0 ? 1 : (major < 0 ? -1 : 0);
    Slope = major == 0 ? 0.0 : static_cast<double>(minor) / std::abs(major);
}

namespace {

bool IsZero(Direction v) { return v.x == 0 && v.y == 0; }

Direction Negate(Direction v) { return {-v.x, -v.y}; }

}  // namespace

namespace {

// The eight runs of a codeword along v from p (background skipped first).
// Returns 1 with the widths, the first ink step and the end step, 0 when
// the image ends (p stays), -1 when the runs are longer than maximumLength
// (p moves on by about that length).
int MeasureAlong(const Pdf417Context& c, Point& p, Direction v, std::int32_t maximumLength, std::int32_t widths[8],
                 std::int32_t& first, std::int32_t& last) {
    if (IsZero(v)) return 0;
    const DigitalLine line(p, v);
    std::int32_t k = 0;
    for (;;) {
        const Point q = line.At(k);
        if (!InsideStrict(c, q)) return 0;
        if (IsInkInside(c, q)) break;
        ++k;
    }
    first = k;
    const Point s = line.At(k);
    // A codeword of more than maximumLength steps is longer than that
    // distance too: its measurement can stop there, with the same result.
    // (Where the image would have ended before the eighth run, p now moves
    // as for a long codeword; no caller looks at p after a failure.)
    const std::int32_t limit = k + maximumLength;
    // Even runs are ink, odd ones background. Each run begins on the pixel that ended the one
    // before, so no width is 0, and the eighth ends only at the next ink.
    for (int run = 0; run < 8; ++run) {
        const bool ink = run % 2 == 0;
        std::int32_t count = 0;
        for (;;) {
            const Point q = line.At(k);
            if (!InsideStrict(c, q)) return 0;
            if (IsInkInside(c, q) != ink) break;
            ++count;
            if (++k > limit) {
                // Integer arithmetic: a maximumLength of 36 moves p 33 on from the first ink, not
                // from where the walk began.
                p = MovePoint(s, v, maximumLength * 17 / 18 - 1);
                return -1;
            }
        }
        widths[run] = count;
    }
    last = k;
    return 1;
}

}  // namespace

std::int32_t ReadCodewordAlong(const Pdf417Context& c, Point& p, Direction v, std::int32_t maximumLength) {
    std::int32_t widths[8];
    std::int32_t first = 0;
    std::int32_t last = 0;
    const Point from = p;
    if (MeasureAlong(c, p, v, maximumLength, widths, first, last) != 1) return kNoCodeword;
    const DigitalLine line(from, v);
    const Point s = line.At(first);
    const Point e = line.At(last);
    // The walk limits steps, not distance: 30 steps at 45 degrees span about 42 pixels, so a
    // slanted codeword can pass MeasureAlong and still be too long here.
    if (Distance(s, e) <= maximumLength) {
        p = e;
        return WidthsToCodeword(widths);
    }
    p = MovePoint(s, v, maximumLength * 17 / 18 - 1);
    return kNoCodeword;
}

// With the first seven runs adding up to 28, expected is (84 + 7) / 14 = 6. A last space of 9 is
// kept, since 18 is not above 18; one of 10 is cut to 6.
bool ClampFinalSpace(std::int32_t widths[8]) {
    std::int64_t firstSeven = 0;
    for (int i = 0; i < 7; ++i) firstSeven += widths[i];
    // The final 3 modules of the 17, against the 14 before them.
    const std::int64_t expected = (3 * firstSeven + 7) / 14;
    if (expected < 1 || 2 * widths[7] <= 3 * expected) return false;
    widths[7] = static_cast<std::int32_t>(expected);
    return true;
}

bool ReadStartPatternAlong(const Pdf417Context& c, Point& p, Direction v, std::int32_t maximumLength) {
    std::int32_t widths[8];
    std::int32_t first = 0;
    std::int32_t last = 0;
    const Point from = p;
    // The walk moves a copy, so p keeps its place on every failure.
    Point q = p;
    if (MeasureAlong(c, q, v, maximumLength, widths, first, last) != 1) return false;
    const std::int32_t measured = widths[7];
    const bool clamped = WidthsToCodeword(widths) != kStartPattern && ClampFinalSpace(widths);
    if (WidthsToCodeword(widths) != kStartPattern) return false;
    // Widths count steps of the line, so the end step goes back by just what was cut: 10 clamped
    // to 6 takes 4 off last.
    if (clamped) last -= measured - widths[7];
    p = DigitalLine(from, v).At(last);
    return true;
}

int SnapToInkEdge(const Pdf417Context& c, Point& p, Direction v) {
    if (IsZero(v) || !Inside(c, p)) return 0;
    // From ink, the walk first backs up to a background pixel, so the forward walk meets the
    // leading edge. Ink that reaches the image border has no such pixel and gives 0.
    Point from = p;
    if (IsInkInside(c, p)) {
        const DigitalLine back(p, Negate(v));
        for (std::int32_t k = 1;; ++k) {
            const Point q = back.At(k);
            if (!Inside(c, q)) return 0;
            if (!IsInkInside(c, q)) {
                from = q;
                break;
            }
        }
    }
    const DigitalLine forward(from, v);
    for (std::int32_t k = 1;; ++k) {
        const Point q = forward.At(k);
        if (!Inside(c, q)) return 0;
        if (IsInkInside(c, q)) {
            p = q;
            return 1;
        }
    }
}

void FindInkEnd(const Pdf417Context& c, Point& p, Direction v, bool backwards) {
    if (IsZero(v)) return;
    const DigitalLine line(p, backwards ? Negate(v) : v);
    std::int32_t blank = 0;
    Point firstBlank = p;
    Point last = p;
    for (std::int32_t k = 0;; ++k) {
        const Point q = line.At(k);
        if (!InsideStrict(c, q)) break;
        last = q;
        if (IsInkInside(c, q)) {
            blank = 0;
            continue;
        }
        if (blank == 0) firstBlank = q;
        if (++blank == 4) {
            p = firstBlank;
            return;
        }
    }
    // The image ended before four blanks in a row: p goes to the first of the trailing blanks, or
    // to the last pixel inside when that was ink.
    p = blank > 0 ? firstBlank : last;
}

int InkConnected(const Pdf417Context& c, Point a, Point b) {
    const Direction v{b.x - a.x, b.y - a.y};
    if (IsZero(v)) return 1;
    const DigitalLine line(a, v);
    // One step per pixel of the larger component, so the last step lands on b.
    const std::int32_t steps = std::abs(v.x) >= std::abs(v.y) ? std::abs(v.x) : std::abs(v.y);
    std::int32_t blank = 0;
    for (std::int32_t k = 1; k <= steps; ++k) {
        if (IsInk(c, line.At(k))) {
            blank = 0;
        } else if (++blank > 3) {
            return 0;
        }
    }
    return 1;
}

int InsideFoundSymbol(const Pdf417Context& c, Point p) {
    for (const Pdf417Geometry* g = c.Symbols; g != nullptr; g = g->Next) {
        bool allNonNegative = true;
        bool allNonPositive = true;
        for (int i = 0; i < 4; ++i) {
            const Point a = g->Outline[i];
            const Point b = g->Outline[(i + 1) % 4];
            // The sign tells the side of the edge p lies on. Equal signs on all four edges mean
            // inside, whichever way round the corners run, and 0 counts as on the edge. The cast
            // keeps the products from overflowing 32 bits.
            const std::int64_t cross = static_cast<std::int64_t>(b.x - a.x) * (p.y - a.y) -
                                       static_cast<std::int64_t>(b.y - a.y) * (p.x - a.x);
            allNonNegative = allNonNegative && cross >= 0;
            allNonPositive = allNonPositive && cross <= 0;
        }
        if (allNonNegative || allNonPositive) return 1;
    }
    return 0;
}

void ExpandOutline(Pdf417Geometry& g) {
    const Point ul = g.Corners[0];
    const Point ur = g.Corners[1];
    const Point lr = g.Corners[2];
    const Point ll = g.Corners[3];
    // Corners are named by their place in the symbol, which may be turned or mirrored. Splitting
    // each diagonal by y, then the two upper and two lower ends by x, names them by their place in
    // the image.
    const Point top1 = ul.y < lr.y ? ul : lr;
    const Point bottom1 = ul.y < lr.y ? lr : ul;
    const Point top2 = ur.y < ll.y ? ur : ll;
    const Point bottom2 = ur.y < ll.y ? ll : ur;
    const Point tl = top1.x < top2.x ? top1 : top2;
    const Point tr = top1.x < top2.x ? top2 : top1;
    const Point bl = bottom1.x < bottom2.x ? bottom1 : bottom2;
    const Point br = bottom1.x < bottom2.x ? bottom2 : bottom1;
    const Direction d = ReduceDirection(bl, tl);
    // The two diagonals are d turned by 45 degrees either way. For an upright symbol d points
    // along (0, -1), giving (-1, -1) and (1, -1), so the positive moves push the top corners up
    // and outward and the negative ones push the bottom corners down and outward.
    const Direction diagonal1{d.x + d.y, d.y - d.x};
    const Direction diagonal2{d.x - d.y, d.x + d.y};
    g.Outline[0] = MovePoint(tl, diagonal1, 3.0);
    g.Outline[1] = MovePoint(tr, diagonal2, 3.0);
    g.Outline[2] = MovePoint(br, diagonal1, -3.0);
    g.Outline[3] = MovePoint(bl, diagonal2, -3.0);
}

}  // namespace talv::pdf417
