#include "datamatrix/dm_finder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace talv::datamatrix {

double Length(Vec2 a) { return std::sqrt(a.x * a.x + a.y * a.y); }

Vec2 Unit(Vec2 a) {
    const double l = Length(a);
    return l > 0.0 ? a * (1.0 / l) : a;
}

bool Intersect(const DmLine& a, const DmLine& b, Vec2& out) {
    const double den = Cross(a.Along, b.Along);
    if (std::fabs(den) < 1e-6) return false;
    const double t = Cross(b.Origin - a.Origin, b.Along) / den;
    out = a.Origin + a.Along * t;
    return true;
}

namespace {

inline bool InkAt(const DmImage& image, Vec2 p) {
    // Outside (or not a number) counts as background, like any pixel
    // outside the image.
    if (!(p.x >= 0.0 && p.y >= 0.0 && p.x < image.Width && p.y < image.Height)) return false;
    return image.IsInkInside(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y));
}

// Least squares of offset o against step s: o = a + b s, the slope held
// within maxSlope of the starting direction.
struct LineFit {
    double N = 0, S = 0, O = 0, SS = 0, SO = 0;
    double LastO = 0.0;
    double Low = 0.0, High = 0.0;  // range of s
    double MaxSlope = 1.0;
    void Add(double s, double o) {
        if (N == 0 || s < Low) Low = s;
        if (N == 0 || s > High) High = s;
        N += 1;
        S += s;
        O += o;
        SS += s * s;
        SO += s * o;
        LastO = o;
    }
    bool Solve(double& a, double& b) const {
        const double den = N * SS - S * S;
        if (N < 3 || std::fabs(den) < 1e-9) return false;
        b = std::clamp((N * SO - S * O) / den, -MaxSlope, MaxSlope);
        a = (O - b * S) / N;
        return true;
    }
    // Over a short stretch a slope is not known yet: an edge that may be
    // steep is followed from its last point, a nearly known one from its mean.
    double Predict(double s) const {
        if (N == 0) return 0.0;
        double a = 0.0, b = 0.0;
        if (High - Low < 8.0 || !Solve(a, b)) return MaxSlope > 0.5 ? LastO : O / N;
        return a + b * s;
    }
};

}  // namespace

DmEdge TraceEdge(const DmImage& image, Vec2 start, Vec2 along, Vec2 outward, const DmTrace& how) {
    const Vec2 d = Unit(along);
    const Vec2 n = Unit(outward);
    constexpr int reach = 3;
    const int stride = std::max(1, how.Stride);
    const int positions = std::max(1, how.MaxLength / stride);
    const bool both = how.Both;
    const int gap = how.Gap;
    const double window = how.Window;
    LineFit fit;
    fit.MaxSlope = how.MaxSlope;
    DmEdge edge;
    double first = 0.0, last = 0.0;
    bool any = false;
    for (const int sign : {1, -1}) {
        if (sign < 0 && !both) break;
        int misses = 0;
        double pending = 0.0;
        for (int step = 1; step <= positions; ++step) {
            const double s = sign * step * stride;
            const double predicted = fit.Predict(s);
            const Vec2 q = start + d * s + n * predicted;
            ++edge.Steps;
            // Samples a pixel apart from the background side inwards;
            // the edge lies between the last background one and the first ink.
            // The edge is mostly where predicted: background half a pixel
            // out (and a pixel further), ink half a pixel in.
            // Every sample lies between q - 2.5 n and q + 4 n (the pixel
            // past the last one looked at when none is ink): with both
            // inside the image, none needs its bounds checked.
            const Vec2 low = q + n * (0.5 - reach);
            const Vec2 high = q + n * (reach + 1.0);
            const bool inside = low.x >= 0.0 && low.y >= 0.0 && low.x < image.Width && low.y < image.Height &&
                                high.x >= 0.0 && high.y >= 0.0 && high.x < image.Width && high.y < image.Height;
            auto ink = [&](double offset) {
                const Vec2 r = q + n * offset;
                return inside ? image.IsInkInside(static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y))
                              : InkAt(image, r);
            };
            int found = reach;
            if (!ink(0.5) && ink(-0.5) && !ink(1.5)) found = -1;
            for (int k = reach - 1; k >= -reach && found == reach; --k) {
                if (ink(k + 0.5)) {
                    found = k;
                    break;
                }
            }
            const double o = predicted + found + (ink(found + 1.0) ? 1.25 : 0.75);
            // Ink on the outer side (a leg has two pixels of quiet side at
            // least; noise seldom has), no ink at all, or an edge too far
            // off the line (a neighbour's, once the line is known).
            if (found >= reach - 1 || (fit.N >= 3 && std::fabs(o - predicted) > window)) {
                if (++misses > gap) break;
                continue;
            }
            // A lone hit after misses (a speck past the end) only counts
            // once the next position confirms it.
            const bool confirmed = misses == 0;
            misses = 0;
            fit.Add(s, o);
            ++edge.Hits;
            if (!confirmed && any) {
                pending = s;
                continue;
            }
            for (const double t : {s, pending}) {
                if (!any || t < first) first = t;
                if (!any || t > last) last = t;
                any = true;
            }
            pending = s;
        }
    }
    double a = fit.LastO, b = 0.0;
    fit.Solve(a, b);
    const Vec2 direction = d + n * b;
    const double scale = Length(direction);
    edge.Line = {start + n * a, Unit(direction)};
    edge.First = first * scale;
    edge.Last = last * scale;
    return edge;
}

Vec2 NormalTowards(const DmLine& line, Vec2 hint) {
    const Vec2 n{line.Along.y, -line.Along.x};
    return Dot(n, hint) >= 0 ? n : n * -1.0;
}

namespace {

// The longest leg of a symbol to the shortest: 144 / 8 for the longest
// rectangular extension size, and a little for the ends of a trace.
constexpr double kLongestLegRatio = 20.0;

// How far the second leg may turn from the normal of the first, as a slope,
// and the largest cosine of the angle between the legs: legs at 70 degrees
// and more, or at 59 degrees and more (a symbol seen at a slant) where the
// first leg is twice the minimum length.  Text strokes seldom run so long,
// and the wider looks would cost time on every one.
struct LegAngle {
    double Slope = 0.4;
    double Cosine = 0.35;
    bool Sheared = false;
};
constexpr LegAngle kShearedLegs{0.6, 0.5, true};
LegAngle LegAngleFor(double extent, std::int32_t minimumLeg) {
    if (extent < 2.0 * minimumLeg) return {};
    return kShearedLegs;
}

// The ink run inward from an edge, at a few places along it: its lower
// quartile, which is about one module where the inner neighbour is light.
double LegThickness(const DmImage& image, Vec2 from, Vec2 to, Vec2 inward) {
    const double length = Length(to - from);
    std::array<double, 12> runs{};
    const double cap = std::max(2.0, length / 3.0);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Vec2 p = from + (to - from) * ((i + 0.5) / runs.size());
        // The fitted line may pass a fraction of a pixel outside the ink.
        double begin = 0.25;
        while (begin < 1.5 && !InkAt(image, p + inward * begin)) begin += 0.5;
        double end = begin;
        while (end - begin < cap && InkAt(image, p + inward * end)) end += 0.5;
        runs[i] = end - begin;
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 4];
}

// The outer line of a dashed timing side that starts at start and runs
// along `along` for about length pixels: at every pixel the first ink met
// coming from outside, then a fit to the outermost of those points, which
// are the dark modules (the others lie a module or more inside).
bool TimingLine(const DmImage& image, Vec2 start, Vec2 along, Vec2 outward, double length, double module,
                DmLine& line) {
    constexpr int kMaxPoints = 1200;
    // Only the first count entries are ever read.
    std::array<double, kMaxPoints> ss;
    std::array<double, kMaxPoints> os;
    int count = 0;
    const double depth = 1.5 * module + 2.0;
    for (int step = 0; step <= static_cast<int>(length) && count < kMaxPoints; ++step) {
        const Vec2 q = start + along * step;
        if (InkAt(image, q + outward * 3.5)) continue;
        for (double t = 2.5; t >= -depth; t -= 1.0) {
            // A speck of noise is not a module: the ink must go on inward.
            if (InkAt(image, q + outward * t) && InkAt(image, q + outward * (t - 1.0))) {
                ss[static_cast<std::size_t>(count)] = step;
                os[static_cast<std::size_t>(count)] = t + (InkAt(image, q + outward * (t + 0.5)) ? 0.75 : 0.25);
                ++count;
                break;
            }
        }
    }
    if (count < 4) return false;
    // First all points, then those above the line, then those within less
    // than half a module below it: the fit climbs onto the dark modules
    // (the light ones' points lie a module or more inside).  Points well
    // above the line are ink beside the symbol and stay out.
    double a = 0.0, b = 0.0;
    const double below[4] = {-1e9, 0.0, -0.25 * module, -0.4 * module};
    const double above = std::max(1.5, 0.6 * module);
    for (int round = 0; round < 4; ++round) {
        LineFit fit;
        fit.MaxSlope = 0.3;
        for (int i = 0; i < count; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            const double residual = os[k] - (a + b * ss[k]);
            if (residual >= below[round] && (round < 2 || residual <= above)) fit.Add(ss[k], os[k]);
        }
        if (!fit.Solve(a, b)) return false;
    }
    line = {start + outward * a, Unit(along + outward * b)};
    return true;
}

// A finder leg broken by damage: where the same straight edge goes on
// after a gap of up to a third of the length found so far (or of `across`:
// the length a coarser look found across the gap, or the other leg's), the
// leg ends where that ends.  The piece past the gap may be short beside the
// leg (a gap near its far end).  far is the end found, outward the leg's
// normal towards its background.
Vec2 PastDamage(const DmImage& image, Vec2 corner, Vec2 far, Vec2 outward, double across = 0.0) {
    const double length = Length(far - corner);
    if (length < 8.0) return far;
    const Vec2 along = Unit(far - corner);
    const double reach = std::min(4000.0, std::max(length, across));
    const int gap = static_cast<int>(reach / 3.0);
    const DmEdge more = TraceEdge(image, far, along, outward, {false, static_cast<int>(reach), gap, 1.5, 0.05, 1});
    // The stretch after the gap must be solid and long, not specks of noise;
    // a short piece of the leg before the gap counts in the span found.
    if (more.Hits < std::max(4.0, length / 12.0) || more.Hits < 0.45 * (more.Last - more.First)) return far;
    return more.At(more.Last);
}

}  // namespace

DmEdge PastGaps(const DmImage& image, const DmEdge& edge, Vec2 outward, double across) {
    const Vec2 n = NormalTowards(edge.Line, outward);
    const Vec2 first = edge.At(edge.First);
    const Vec2 last = edge.At(edge.Last);
    DmEdge out = edge;
    out.Last =
        std::max(edge.Last, Dot(PastDamage(image, first, last, n, across) - edge.Line.Origin, edge.Line.Along));
    out.First =
        std::min(edge.First, Dot(PastDamage(image, last, first, n, across) - edge.Line.Origin, edge.Line.Along));
    return out;
}

namespace {

// An edge across `beyond` near p, coming from outside: ink at one of the
// pixels from reach - 0.5 back to 0.5 - reach along it, background at the
// one before.  *at (when given) is where along `beyond` from p the edge lies.
template <int reach = 4>
bool EdgeAcross(const DmImage& image, Vec2 p, Vec2 beyond, double* at = nullptr) {
    Vec2 q = p + beyond * (reach + 0.5);
    const Vec2 last = p + beyond * (0.5 - reach);
    const bool inside = q.x >= 0.0 && q.y >= 0.0 && q.x < image.Width && q.y < image.Height && last.x >= 0.0 &&
                        last.y >= 0.0 && last.x < image.Width && last.y < image.Height;
    // Inside at both ends, inside all along: no bounds to check per pixel.
    auto walk = [&](auto ink) {
        bool outer = ink(q);
        for (int k = 0; k < 2 * reach; ++k) {
            q = q - beyond;
            const bool here = ink(q);
            if (here && !outer) {
                if (at != nullptr) *at = reach - k;
                return true;
            }
            outer = here;
        }
        return false;
    };
    if (!inside) return walk([&](Vec2 r) { return InkAt(image, r); });
    // Along an upright or level leg the pixels are one column or one row,
    // a pixel apart: read without a conversion each.
    const auto x0 = static_cast<std::int32_t>(q.x), y0 = static_cast<std::int32_t>(q.y);
    const auto x1 = static_cast<std::int32_t>(last.x), y1 = static_cast<std::int32_t>(last.y);
    auto scan = [&](auto ink) {
        bool outer = ink(0);
        for (int k = 0; k < 2 * reach; ++k) {
            const bool here = ink(k + 1);
            if (here && !outer) {
                if (at != nullptr) *at = reach - k;
                return true;
            }
            outer = here;
        }
        return false;
    };
    if (x0 == x1 && (y1 - y0 == 2 * reach || y0 - y1 == 2 * reach)) {
        const std::uint8_t* pixel = image.Pixels + static_cast<std::int64_t>(y0) * image.BytesPerLine + (x0 >> 3);
        const std::int64_t step = y1 > y0 ? image.BytesPerLine : -static_cast<std::int64_t>(image.BytesPerLine);
        const int shift = 7 - (x0 & 7);
        const int inkBit = image.InkValue;
        return scan([&](int k) { return ((pixel[k * step] >> shift) & 1) == inkBit; });
    }
    if (y0 == y1 && (x1 - x0 == 2 * reach || x0 - x1 == 2 * reach) && 2 * reach < 16) {
        // Pixel x in bit 15 - (x - left) of the window.
        const std::int32_t left = std::min(x0, x1);
        const std::uint32_t window = image.InkWindow(left, y0);
        const int first = x0 - left, direction = x1 > x0 ? 1 : -1;
        return scan([&](int k) { return ((window >> (15 - (first + direction * k))) & 1) != 0; });
    }
    return walk([&](Vec2 r) {
        return image.IsInkInside(static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y));
    });
}

}  // namespace

bool LegAtAnEnd(const DmImage& image, const DmEdge& leg, Vec2 outward, std::int32_t minimumLeg) {
    const Vec2 n1 = NormalTowards(leg.Line, outward);
    const double shortest = std::max(8.0, minimumLeg - 2.0) - 4.0;
    const int longest = static_cast<int>(std::min(4000.0, kLongestLegRatio * leg.Extent() + 8.0));
    const LegAngle angle = LegAngleFor(leg.Extent(), minimumLeg);
    for (const bool last : {false, true}) {
        const Vec2 beyond = last ? leg.Line.Along : leg.Line.Along * -1.0;
        const Vec2 corner = leg.At(last ? leg.Last : leg.First);
        const Vec2 far = leg.At(last ? leg.First : leg.Last);
        // First a look at two places of the second leg (the near one
        // first: more strokes fail it): an edge across `beyond`, coming
        // from outside, near the corner's line.  The leg
        // of an outline is at least four pixels longer than `shortest`: the
        // far place lies two short of that.
        double nearAt = 0.0;
        double farAt = 0.0;
        // Sheared legs: the second leg's edge lies further from the corner,
        // and the far place drifts from the near one's line.
        const Vec2 nearPlace = corner + n1 * -5.0;
        constexpr int kNearReach = 4 + static_cast<int>(kShearedLegs.Slope * 5.0 + 0.5);
        constexpr int kFarReach = 4 + static_cast<int>(kShearedLegs.Slope * 7.0);
        if (!EdgeAcross(image, nearPlace, beyond, &nearAt) &&
            (!angle.Sheared || !EdgeAcross<kNearReach>(image, nearPlace, beyond, &nearAt))) {
            continue;
        }
        const Vec2 farPlace = corner + n1 * -(shortest + 2.0);
        if (!EdgeAcross(image, farPlace, beyond, &farAt)) {
            if (!angle.Sheared || !EdgeAcross<kFarReach>(image, farPlace + beyond * nearAt, beyond, &farAt)) continue;
            farAt += nearAt;
        }
        // The corner lies a few pixels either side of the last point of a
        // coarse trace; the second leg's edge is where the looks found it,
        // near the corner first.
        const DmTrace across{false, longest, 0, 2.5, angle.Slope, 3};
        DmEdge e = TraceEdge(image, corner + beyond * nearAt, n1 * -1.0, beyond, across);
        if ((e.Extent() < shortest || e.Hits * 3 < 0.6 * e.Extent()) && std::fabs(farAt - nearAt) > 1.0) {
            e = TraceEdge(image, corner + beyond * farAt, n1 * -1.0, beyond, across);
        }
        if (e.Extent() < shortest || e.Hits * 3 < 0.6 * e.Extent()) continue;
        // Between the legs lie data modules, dark and light in no order
        // (ink spread may leave them all dark): most lines of samples along
        // either leg show both.  The inside of a letter is mostly paper, and
        // the ink it holds is the letter's other strokes, which run along
        // its stem or its bars: whole lines of samples of one colour, the
        // others paper.
        constexpr double kAt[5] = {0.2, 0.35, 0.5, 0.65, 0.8};
        int ink = 0;
        std::array<int, 5> alongSecond{};  // per place along the first leg
        std::array<int, 5> alongFirst{};   // per place along the second leg
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 5; ++j) {
                const int here = InkAt(image, corner + (far - corner) * kAt[i] + n1 * (-kAt[j] * e.Extent())) ? 1 : 0;
                ink += here;
                alongSecond[static_cast<std::size_t>(i)] += here;
                alongFirst[static_cast<std::size_t>(j)] += here;
            }
        }
        // A letter's: every line one colour, and paper on two or more.
        auto strokes = [](const std::array<int, 5>& lines) {
            const auto paper = std::count(lines.begin(), lines.end(), 0);
            return paper >= 2 && paper + std::count(lines.begin(), lines.end(), 5) == 5;
        };
        if (ink >= 3 && !strokes(alongSecond) && !strokes(alongFirst)) return true;
    }
    return false;
}

namespace {

// The timing side that starts at the far end of a leg (along `along` from
// the corner, length pixels) has a dark module two modules inward from the
// leg's outer edge, and the data lie beside it: a letter's stroke that ends
// on paper is no finder leg.  Looks at the last one and a half modules of the
// leg (and a pixel past its traced end), from one and a half to three and a
// half modules inward, with room for a module eroded by a pixel all round
// (the leg then measures two less), every half pixel.
bool InkInsideFarEnd(const DmImage& image, Vec2 corner, Vec2 along, double length, Vec2 inward, double thickness) {
    for (double back = -1.0; back <= 1.5 * thickness + 1.0; back += 0.5) {
        const Vec2 row = corner + along * (length - back);
        for (double s = 1.5 * thickness; s <= 3.5 * thickness + 4.0; s += 0.5) {
            if (InkAt(image, row + inward * s)) return true;
        }
    }
    return false;
}

// Adds the upright and the mirrored outline of the legs from corner to farA
// and farB when their timing sides fit; returns the new count, or kNoFinder
// when the legs end on paper.
int FitTimingSides(const DmImage& image, const DmEdge& leg, const DmEdge& other, Vec2 corner, Vec2 farA, Vec2 farB,
                   std::int32_t minimumLeg, DmOutline (&outlines)[2], int count);

}  // namespace

DmLegs TraceLegs(const DmImage& image, const DmEdge& leg, Vec2 outward, std::int32_t minimumLeg) {
    DmLegs legs;
    legs.Leg = leg;
    legs.Outward = NormalTowards(leg.Line, outward);
    const Vec2 n1 = legs.Outward;
    const double extent = leg.Extent();
    const int maxSteps = static_cast<int>(std::min(4000.0, kLongestLegRatio * extent + 8.0));
    const LegAngle angle = LegAngleFor(extent, minimumLeg);
    // The other leg leaves one end of this one, inwards.  A timing side may
    // leave the other end too, but it is dashed: the solid one has more hits.
    DmEdge& other = legs.Other;
    bool atLast = false;
    for (const bool last : {false, true}) {
        const Vec2 end = leg.At(last ? leg.Last : leg.First);
        const Vec2 beyond = last ? leg.Line.Along : leg.Line.Along * -1.0;
        const DmEdge e = TraceEdge(image, end, n1 * -1.0, beyond, {false, maxSteps, 2, 2.5, angle.Slope, 1});
        if (e.Hits > other.Hits) {
            other = e;
            atLast = last;
        }
    }
    const double extent2 = other.Extent();
    if (other.Hits < 0.75 * extent2 || extent2 < 8.0) return legs;
    if (extent2 * kLongestLegRatio < extent || extent * kLongestLegRatio < extent2) return legs;
    if (!Intersect(leg.Line, other.Line, legs.Corner)) return legs;
    legs.FarA = leg.At(atLast ? leg.First : leg.Last);
    legs.FarB = other.At(other.Last);
    legs.Finder = std::fabs(Dot(Unit(legs.FarA - legs.Corner), Unit(legs.FarB - legs.Corner))) <= angle.Cosine;
    return legs;
}

int FindOutlines(const DmImage& image, const DmLegs& legs, std::int32_t minimumLeg, bool pastDamage,
                 DmOutline (&outlines)[2]) {
    if (!legs.Finder) return kNoFinder;
    const Vec2 corner = legs.Corner;
    const Vec2 farA = legs.FarA;
    const Vec2 farB = legs.FarB;
    if (!pastDamage) return FitTimingSides(image, legs.Leg, legs.Other, corner, farA, farB, minimumLeg, outlines, 0);
    // A piece of one leg too short for an outline between the corner and a
    // gap, where the other leg is long (text strokes seldom run so long):
    // the other leg tells how far the gap may run.
    const double lenA = Length(farA - corner), lenB = Length(farB - corner);
    const double shortest = std::max(8.0, minimumLeg - 2.0);
    auto across = [&](double piece, double other) {
        return piece < shortest && other >= 2.0 * minimumLeg ? other : 0.0;
    };
    const Vec2 pastA = PastDamage(image, corner, farA, legs.Outward, across(lenA, lenB));
    const Vec2 pastB =
        PastDamage(image, corner, farB, NormalTowards(legs.Other.Line, corner - farA), across(lenB, lenA));
    if (Length(pastA - farA) <= 1.0 && Length(pastB - farB) <= 1.0) return 0;
    return FitTimingSides(image, legs.Leg, legs.Other, corner, pastA, pastB, minimumLeg, outlines, 0);
}

int OutlinesAtCorner(const DmImage& image, Vec2 corner, Vec2 alongA, Vec2 alongB, DmOutline (&outlines)[2]) {
    const Vec2 uA = Unit(alongA), uB = Unit(alongB);
    const int longest = static_cast<int>(std::min(4000.0, 2.0 * std::max(image.Width, image.Height)));
    // Outward of each leg is away from the other; the trace starts a pixel
    // in from the corner.
    const DmTrace how{false, longest, 2, 2.5, 0.1, 1};
    const DmEdge a = TraceEdge(image, corner + uA, uA, uB * -1.0, how);
    const DmEdge b = TraceEdge(image, corner + uB, uB, uA * -1.0, how);
    Vec2 meet;
    if (a.Hits < 8 || b.Hits < 8 || !Intersect(a.Line, b.Line, meet)) return 0;
    const int count = FitTimingSides(image, a, b, meet, a.At(a.Last), b.At(b.Last), 8, outlines, 0);
    return std::max(count, 0);
}

namespace {

int FitTimingSides(const DmImage& image, const DmEdge& leg, const DmEdge& other, Vec2 corner, Vec2 farA, Vec2 farB,
                   std::int32_t minimumLeg, DmOutline (&outlines)[2], int count) {
    const Vec2 uA = Unit(farA - corner);
    const Vec2 uB = Unit(farB - corner);
    const double lenA = Length(farA - corner);
    const double lenB = Length(farB - corner);
    const double shortest = std::max(8.0, minimumLeg - 2.0);
    if (lenA < shortest || lenB < shortest || std::max(lenA, lenB) < minimumLeg) return count;
    const double thickness = std::min(LegThickness(image, corner, farA, uB), LegThickness(image, corner, farB, uA));
    if (thickness < 0.5 || thickness > std::min(lenA, lenB) / 4.0) return count;
    // Also a leg broken by damage ends where data lie inside: nothing is
    // left to try past a gap.
    if (!InkInsideFarEnd(image, corner, uA, lenA, uB, thickness) ||
        !InkInsideFarEnd(image, corner, uB, lenB, uA, thickness)) {
        return kNoFinder;
    }

    for (const bool mirrored : {false, true}) {
        // Upright, the leg up the left side turns clockwise into the bottom
        // one; in a mirror image counter-clockwise.
        const bool aIsLeft = (Cross(uA, uB) > 0) != mirrored;
        const DmLine leftLine = aIsLeft ? leg.Line : other.Line;
        const DmLine bottomLine = aIsLeft ? other.Line : leg.Line;
        const Vec2 tl0 = aIsLeft ? farA : farB;
        const Vec2 br0 = aIsLeft ? farB : farA;
        const Vec2 u1 = aIsLeft ? uA : uB;  // up the left side
        const Vec2 u2 = aIsLeft ? uB : uA;  // along the bottom
        const double len1 = aIsLeft ? lenA : lenB;
        const double len2 = aIsLeft ? lenB : lenA;
        DmLine top;
        DmLine right;
        if (!TimingLine(image, tl0, u2, u1, 1.15 * len2, thickness, top) ||
            !TimingLine(image, br0, u1, u2, 1.15 * len1, thickness, right)) {
            continue;
        }
        DmOutline o;
        o.BL = corner;
        o.Thickness = thickness;
        if (!Intersect(top, right, o.TR) || !Intersect(leftLine, top, o.TL) || !Intersect(bottomLine, right, o.BR)) {
            continue;
        }
        // The fourth corner stays near where a parallelogram puts it (a side
        // a third shorter in perspective moves it by about that).
        const Vec2 expected = o.TL + o.BR - o.BL;
        if (Length(o.TR - expected) > 0.4 * std::max(len1, len2)) continue;
        if (count < 2) outlines[count++] = o;
    }
    return count;
}

}  // namespace
}  // namespace talv::datamatrix
