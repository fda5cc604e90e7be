#include "pdf417/pdf417_geometry.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "pdf417/pdf417_tables.h"

namespace talv::pdf417 {

using image::Distance;
using image::FootOfPerpendicular;
using image::IntersectLines;
using image::MovePoint;
using image::ReduceDirection;
using image::StepsAlong;
using image::TurnDirection;

namespace {

constexpr int kMaxIndicatorsPerCluster = 20;
constexpr std::int32_t kMaxRows = 90;
constexpr double kGoldenFraction = 0.6180339887;
constexpr double kMinimumRowHeight = 1.5;  // pixels

std::int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<std::int32_t>(v);
}

Point Midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Whether the three pixels across the walk at p are all ink (1), all
// background (0) or mixed (-1); -2 outside the image.
int Thickness(const Pdf417Context& c, Point p, Point side) {
    const Point l{p.x + side.x, p.y + side.y};
    const Point r{p.x - side.x, p.y - side.y};
    for (const Point q : {p, l, r}) {
        if (q.x < 1 || q.y < 1 || q.x >= c.Width || q.y >= c.Height) return -2;
    }
    const bool a = IsInkInside(c, p);
    if (IsInkInside(c, l) != a || IsInkInside(c, r) != a) return -1;
    return a ? 1 : 0;
}

// Whether p lies within two modules of the border of the image inside the
// reader's margin.
bool AtImageBorder(const Pdf417Context& c, Point p, double m) {
    if (c.Margin <= 0) return false;
    const double reach = 2 * m + 1;
    return p.x - c.Margin - c.Shift < reach || c.Width - c.Margin + c.Shift - 1 - p.x < reach || p.y - c.Margin < reach ||
           c.Height - c.Margin - 1 - p.y < reach;
}

constexpr int kRightEdgeTries = 20;
constexpr int kStopsForDirection = 4;
constexpr int kBlanksForEdge = 3;

// The edge found nearest the middle of the others along the bar direction.
RightEdge MiddleEdge(const RightEdge* edges, std::int32_t count, Direction b) {
    double along[kRightEdgeTries];
    for (std::int32_t i = 0; i < count; ++i) along[i] = static_cast<double>(edges[i].Bar.x) * b.x + static_cast<double>(edges[i].Bar.y) * b.y;
    std::int32_t best = 0;
    std::int32_t bestBalance = count;
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t below = 0;
        std::int32_t above = 0;
        for (std::int32_t j = 0; j < count; ++j) {
            below += along[j] < along[i] ? 1 : 0;
            above += along[j] > along[i] ? 1 : 0;
        }
        const std::int32_t balance = std::abs(below - above);
        if (balance < bestBalance) {
            best = i;
            bestBalance = balance;
        }
    }
    return edges[best];
}

// The principal direction of the edge points, turned to agree with b.
Direction FitDirection(const RightEdge* edges, std::int32_t count, Direction b) {
    double mx = 0;
    double my = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        mx += edges[i].Bar.x;
        my += edges[i].Bar.y;
    }
    mx /= count;
    my /= count;
    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    for (std::int32_t i = 0; i < count; ++i) {
        const double dx = edges[i].Bar.x - mx;
        const double dy = edges[i].Bar.y - my;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    double ux = std::cos(angle);
    double uy = std::sin(angle);
    if (ux * b.x + uy * b.y < 0) {
        ux = -ux;
        uy = -uy;
    }
    // Far from the left edge's direction is no bar of this symbol.
    const double bl = std::hypot(static_cast<double>(b.x), static_cast<double>(b.y));
    if (!(bl > 0) || (ux * b.x + uy * b.y) / bl < 0.9) return b;
    return {static_cast<std::int32_t>(std::lround(ux * 256)), static_cast<std::int32_t>(std::lround(uy * 256))};
}

}  // namespace

std::int32_t MajorityByValue(std::int32_t count, std::int32_t* values) {
    if (count <= 0) return 0;
    for (std::int32_t i = 1; i < count; ++i) {
        const std::int32_t v = values[i];
        std::int32_t j = i;
        while (j > 0 && values[j - 1] % 30 > v % 30) {
            values[j] = values[j - 1];
            --j;
        }
        values[j] = v;
    }
    std::int32_t best = -1;
    std::int32_t bestLength = 1;
    for (std::int32_t i = 0; i < count;) {
        std::int32_t j = i + 1;
        while (j < count && values[j] % 30 == values[i] % 30) ++j;
        if (j - i >= 2 && j - i >= bestLength) {  // a later run of equal length wins
            best = i;
            bestLength = j - i;
        }
        i = j;
    }
    return best >= 0 ? values[best] : values[count / 2];
}

int FindRightEdge(const Pdf417Context& c, Point& p, Direction a, double m, std::int32_t& noStop, RightEdge* edge) {
    if (a.x == 0 && a.y == 0) return 0;
    const std::int32_t n = StepsAlong(a, 6.5 * m);
    // Under perspective the stop pattern's wide bar may look narrower than
    // seven of the modules measured at the start pattern.
    const std::int32_t nInk = StepsAlong(a, 3.5 * m);
    const bool xMajor = std::abs(a.x) >= std::abs(a.y);
    const double major = std::abs(xMajor ? a.x : a.y);
    const double sx = a.x / major;
    const double sy = a.y / major;
    const Point side{Trunc(sy), Trunc(-sx)};
    double x = p.x + 0.5;
    double y = p.y + 0.5;
    auto position = [&]() { return Point{Trunc(x), Trunc(y)}; };
    // No symbol is wider than 30 data columns and its guards.
    const std::int32_t limit = StepsAlong(a, (17.0 * 30 + 69 + 17) * m);
    const double x0 = x;
    const double y0 = y;
    // Blank of 6.5 modules ends the symbol unless ink and a stop pattern
    // follow before the blank reaches 120 modules: erased codewords side by
    // side leave such gaps inside a row.
    const std::int32_t nLong = StepsAlong(a, 120 * m);
    bool blankEdge = false;
    Point blankAt{};
    auto endOfWalk = [&]() {
        if (!blankEdge) return 0;
        p = MovePoint(blankAt, a, -0.5 * m);
        noStop = 1;
        if (edge != nullptr) {
            edge->Bar = p;
            edge->Module = m;
        }
        return 1;
    };
    for (;;) {
        if (x < 1 || y < 1) return endOfWalk();
        if (std::fabs(x - x0) + std::fabs(y - y0) > limit) return endOfWalk();
        const Point q = position();
        const int kind = Thickness(c, q, side);
        if (kind == -2) return endOfWalk();
        if (kind < 0) {
            x += sx;
            y += sy;
            continue;
        }
        // A thick run of ink or blank: count how far it goes.
        const Point runStart = q;
        const double startX = x;
        const double startY = y;
        std::int32_t count = 0;
        for (;;) {
            x += sx;
            y += sy;
            if (x < 1 || y < 1) break;
            const int next = Thickness(c, position(), side);
            if (next != kind) break;
            if (++count >= (kind == 1 ? n : nLong)) break;
        }
        if (kind == 1 && count >= nInk) {
            Point start = runStart;
            if (ReadCodewordAlong(c, start, a, Trunc(18 * m * 1.2 + 0.5)) == kStopPattern) {
                // The read ended at the stop pattern's final bar.
                p = MovePoint(start, a, 0.5 * m);
                noStop = 0;
                if (edge != nullptr) {
                    edge->Bar = {Trunc(startX + sx * (count / 2)), Trunc(startY + sy * (count / 2))};
                    edge->Module = Distance(runStart, start) / 17;
                }
                return 1;
            }
            continue;  // a wide bar of data: walk on
        }
        if (kind == 0 && count >= n) {
            if (!blankEdge) blankAt = runStart;
            blankEdge = true;
            if (count >= nLong) return endOfWalk();
        }
    }
}

// The right row indicator read leftwards from beyond the right edge at p:
// background skipped, the stop pattern's nine elements passed over (none
// without a stop pattern), then the indicator's eight elements, last
// first.  Returns a codeword result.
std::int32_t ReadRightIndicator(const Pdf417Context& c, Point p, Direction left, double m, bool noStop) {
    if (left.x == 0 && left.y == 0) return kNoCodeword;
    const DigitalLine line(p, left);
    const std::int32_t limit = StepsAlong(left, (noStop ? 22 : 40) * m);
    std::int32_t k = 0;
    while (k <= limit && InsideStrict(c, line.At(k)) && !IsInkInside(c, line.At(k))) ++k;
    if (k > limit || !InsideStrict(c, line.At(k))) return kNoCodeword;
    const int skip = noStop ? 0 : 9;
    std::int32_t widths[8];
    std::int32_t stop = 0;
    for (int run = 0; run < skip + 8; ++run) {
        // The stop pattern starts with ink seen from the right; the
        // indicator, last element first, with a space.
        const bool ink = run < skip ? run % 2 == 0 : (run - skip) % 2 == 1;
        std::int32_t count = 0;
        while (InsideStrict(c, line.At(k)) && IsInkInside(c, line.At(k)) == ink) {
            ++count;
            if (++k > 2 * limit) return kNoCodeword;
        }
        if (!InsideStrict(c, line.At(k)) || count == 0) return kNoCodeword;
        if (run < skip) {
            stop += count;
        } else {
            widths[7 - (run - skip)] = count;
        }
    }
    // The stop pattern is 18 modules, the indicator 17.
    std::int32_t total = 0;
    for (std::int32_t w : widths) total += w;
    if (skip > 0 && (stop * 17 < total * 18 * 2 / 3 || stop * 17 > total * 18 * 3 / 2)) return kNoCodeword;
    return WidthsToCodeword(widths);
}

int ReadRowIndicators(const Pdf417Context& c, Point ul, Direction b, Direction a, std::int32_t maximumLength,
                      double height, double rowHeight, std::int32_t& rows, std::int32_t& columns,
                      std::int32_t& level, const RightSide* right, std::int32_t* seenRows) {
    std::int32_t kept[3][kMaxIndicatorsPerCluster];
    // How often each row number was read (3 (value / 30) + cluster).
    std::int32_t rowsSeen[kMaxRows] = {};
    std::int32_t counts[3] = {0, 0, 0};
    const double step = 0.4 * rowHeight;
    if (!(step > 0)) return 0;
    auto keep = [&](std::int32_t r, int shift) {
        if (!IsReadable(r)) return;
        const std::int32_t cluster = ClusterOf(r);
        if (cluster > 2) return;
        // The right indicator of cluster k carries what the left one of
        // cluster k + 2 does.
        const std::int32_t slot = (cluster + shift) % 3;
        if (counts[slot] < kMaxIndicatorsPerCluster) kept[slot][counts[slot]++] = ValueOf(r);
        const std::int32_t row = 3 * (ValueOf(r) / 30) + cluster;
        if (row < kMaxRows) ++rowsSeen[row];
    };
    for (double t = 4.0; t < height; t += step) {
        Point x = MovePoint(ul, b, t);
        if (ReadCodewordAlong(c, x, a, maximumLength) == kStartPattern) keep(ReadCodewordAlong(c, x, a, maximumLength), 0);
    }
    if (right != nullptr) {
        const double rightHeight = Distance(right->Top, right->Bottom);
        const Direction down = ReduceDirection(right->Top, right->Bottom);
        const Direction left{-a.x, -a.y};
        for (double t = 4.0; t < rightHeight && (down.x != 0 || down.y != 0); t += step) {
            const Point edge = MovePoint(right->Top, down, t);
            // From just beyond the edge, or from the edge when that is
            // outside the image.
            Point x = MovePoint(edge, a, 1.5 * right->Module);
            if (!InsideStrict(c, x)) x = edge;
            keep(ReadRightIndicator(c, x, left, right->Module, right->NoStop), 2);
        }
    }
    if (counts[0] == 0 || counts[1] == 0 || counts[2] == 0) return 0;
    const std::int32_t c0 = MajorityByValue(counts[0], kept[0]) % 30;
    const std::int32_t c1 = MajorityByValue(counts[1], kept[1]) % 30;
    const std::int32_t c2 = MajorityByValue(counts[2], kept[2]) % 30;
    rows = 3 * c0 + c1 % 3 + 1;
    level = c1 / 3;
    columns = c2 + 1;
    if (seenRows != nullptr) {
        // The last row number read twice or more.
        *seenRows = 0;
        for (std::int32_t row = 0; row < kMaxRows; ++row) {
            if (rowsSeen[row] >= 2) *seenRows = row + 1;
        }
    }
    return 1;
}

int LocateSymbol(const Pdf417Context& c, Point p1, Point p2, Pdf417Geometry& out) {
    const bool h = Handedness(c);

    // 1. A second crossing of the start pattern through p1.
    const Direction d = ReduceDirection(p1, p2);
    Point q{};
    const Direction* accepted = nullptr;
    for (const Direction& turn : kSecondCrossingTurns) {
        const Direction r = TurnDirection(d, turn);
        q = p1;
        if (ReadStartPatternAlong(c, q, r, 999) && InkConnected(c, p2, q)) {
            accepted = &turn;
            break;
        }
    }
    if (accepted == nullptr) return 0;

    // 2-3. Bar and row directions, module width.
    Direction b = (accepted->y > 0) == h ? ReduceDirection(p2, q) : ReduceDirection(q, p2);
    if (b.x == 0 && b.y == 0) return 0;
    Point f = FootOfPerpendicular(p1, p2, b);
    Direction a = ReduceDirection(p1, f);
    if (a.x == 0 && a.y == 0) return 0;
    // The ink after the start pattern starts the row indicator, unless
    // that is blank: then the next ink is far off, and f stays.
    Point snapped = f;
    if (SnapToInkEdge(c, snapped, a) && Distance(f, snapped) <= 1.5 * Distance(p1, f) / 17) f = snapped;
    double m = Distance(p1, f) / 17;
    if (!(m > 0)) return 0;
    const std::int32_t l18 = Trunc(18 * m + 0.5);

    // 4. The two ends of the wide bar.
    const Point middle = MovePoint(p1, a, 4 * m);
    Point ctop = middle;
    FindInkEnd(c, ctop, b, true);
    Point cbot = middle;
    FindInkEnd(c, cbot, b, false);
    const double barLength = Distance(ctop, cbot);
    std::int32_t n = Trunc(barLength / (4 * m) + 0.5);
    if (n < 3) n = 3;
    const double rowh = barLength / n;

    // 5. Left corners: on the bar's outer edge, at the ends of the bar.
    Point ul{};
    Point ll{};
    Point x = MovePoint(ctop, b, rowh);
    SnapToInkEdge(c, x, a);
    if (!IntersectLines(ul, x, b, ctop, a)) return 0;
    x = MovePoint(cbot, b, -rowh);
    SnapToInkEdge(c, x, a);
    if (!IntersectLines(ll, x, b, cbot, a)) return 0;

    // 6. Directions from the left edge.
    double height = Distance(ul, ll);
    b = ReduceDirection(ul, ll);
    if (b.x == 0 && b.y == 0) return 0;
    a = h ? Direction{b.y, -b.x} : Direction{-b.y, b.x};

    // 7. The right edge, tried at up to 20 heights spread over the symbol;
    // the stop pattern's wide bar found at several heights gives its own
    // direction, which perspective turns away from the start pattern's.
    // A stop pattern found at any height outweighs blank found at others
    // (a smudge or writing over the stop pattern there).
    RightEdge stopEdges[kRightEdgeTries];
    RightEdge blankEdges[kRightEdgeTries];
    std::int32_t stops = 0;
    std::int32_t blanks = 0;
    for (int k = 1; k <= kRightEdgeTries; ++k) {
        const double fraction = k * kGoldenFraction - std::floor(k * kGoldenFraction);
        x = MovePoint(MovePoint(ul, a, 34 * m), b, fraction * height);
        std::int32_t flag = 0;
        RightEdge e{};
        if (FindRightEdge(c, x, a, m, flag, &e) != 1) continue;
        if (flag == 0) {
            stopEdges[stops++] = e;
        } else {
            blankEdges[blanks++] = e;
        }
        // A clear stop bar, or blank all along, needs no more heights.
        if (stops >= kStopsForDirection || (stops == 0 && blanks >= kBlanksForEdge)) break;
    }
    const std::int32_t noStop = stops > 0 ? 0 : 1;
    const RightEdge* edges = stops > 0 ? stopEdges : blankEdges;
    const std::int32_t found = stops > 0 ? stops : blanks;
    if (found == 0) return 0;

    // 8. Right corners, walking the stop bar in its own direction.
    const RightEdge centre = MiddleEdge(edges, found, b);
    const Direction rightBar = found >= 2 ? FitDirection(edges, found, b) : b;
    Point xtop = centre.Bar;
    FindInkEnd(c, xtop, rightBar, true);
    Point xbot = centre.Bar;
    FindInkEnd(c, xbot, rightBar, false);
    const double dRight = noStop == 1 ? 0.5 * m : 14.5 * centre.Module;
    Point ur = MovePoint(xtop, a, dRight);
    Point lr = MovePoint(xbot, a, dRight);
    if (noStop == 1) {
        // Blank has no ends to walk to: the corners lie where the edge
        // meets the top and bottom rows.
        Point top{};
        Point bottom{};
        if (IntersectLines(top, centre.Bar, rightBar, ul, a) && IntersectLines(bottom, centre.Bar, rightBar, ll, a)) {
            ur = MovePoint(top, a, dRight);
            lr = MovePoint(bottom, a, dRight);
        }
    }
    // Blank found at the image's own border is where the image cuts the
    // symbol: its true right edge lies beyond, after the columns the row
    // indicators give, at the start pattern's module width.
    const bool cut = noStop == 1 && AtImageBorder(c, centre.Bar, m);
    const double startModule = m;

    // 9-10. Size, module width, directions from all four corners.
    height = (Distance(ur, lr) + height) / 2;
    const double width = (Distance(ul, ur) + Distance(ll, lr)) / 2;
    const std::int32_t units = Trunc((width - m) / (17 * m) + 0.5);
    m = width / (17 * units + 1);
    if (!(m > 0)) return 0;
    a = ReduceDirection(Midpoint(ul, ll), Midpoint(ur, lr));
    b = ReduceDirection(Midpoint(ul, ur), Midpoint(ll, lr));
    if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0)) return 0;

    // 11-13. Counts from the row indicators, checked against the image.
    std::int32_t rows = 0;
    std::int32_t columns = 0;
    std::int32_t level = 0;
    const RightSide rightSide{ur, lr, noStop == 1 ? m : centre.Module, noStop == 1};
    std::int32_t seenRows = 0;
    if (!ReadRowIndicators(c, ul, b, a, l18, height, rowh, rows, columns, level, &rightSide, &seenRows)) return 0;
    const std::int32_t guardUnits = noStop == 1 ? 2 : 4;
    std::int32_t flag = noStop;
    if (cut && columns > units - guardUnits) {
        const double full = (17.0 * columns + 69) * startModule;
        ur = MovePoint(ul, ReduceDirection(ul, ur), full);
        lr = MovePoint(ll, ReduceDirection(ll, lr), full);
        m = startModule;
        flag = 0;
    } else if (columns != units - guardUnits) {
        m = width / (17 * columns + (noStop == 1 ? 35 : 69));
    }
    if (level > 8) return 0;
    const double rowHeight = height / rows;
    // Rows of one module and of two pixels still read: only rows too low to
    // hold a line of their own are refused.
    if (rowHeight < kMinimumRowHeight) return 0;

    out = Pdf417Geometry{};
    out.Columns = columns;
    out.Rows = rows;
    out.Level = level;
    out.RowHeight = rowHeight;
    out.ModuleWidth = m;
    out.Corners[0] = ul;
    out.Corners[1] = ur;
    out.Corners[2] = lr;
    out.Corners[3] = ll;
    ExpandOutline(out);
    out.RowDirection = a;
    out.BarDirection = b;
    out.NoStop = flag;
    out.SeenRows = seenRows;
    return 1;
}

}  // namespace talv::pdf417
