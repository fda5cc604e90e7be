#include "qrcode/qr_locate.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "qrcode/qr_grid.h"
#include "runtime/shared_constants.h"

namespace talv::qrcode {

namespace {

// The valid sizes nearest to an estimated one, nearest first.
int CandidateSizes(double estimate, int* sizes) {
    const double v = (estimate - 17.0) / 4.0;
    const int lower = static_cast<int>(std::floor(v));
    const int nearest = v - lower < 0.5 ? lower : lower + 1;
    const int other = nearest == lower ? lower + 1 : lower;
    int count = 0;
    if (nearest >= 1 && nearest <= kMaxVersion) sizes[count++] = 17 + 4 * nearest;
    // A size between two versions could be either.
    if (std::fabs(v - nearest) > 0.25 && other >= 1 && other <= kMaxVersion) sizes[count++] = 17 + 4 * other;
    return count;
}

// The three finder centres of a size x size symbol.
void AddFinders(QrGridPoints& points, QrPoint tl, QrPoint tr, QrPoint bl, int size) {
    const double far = size - 3.5;
    points.Add({3.5, 3.5}, tl);
    points.Add({far, 3.5}, tr);
    points.Add({3.5, far}, bl);
}

// The map through the three finders, the fourth corner of their
// parallelogram taken for the lower-right.
QrHomography FromFinders(QrPoint tl, QrPoint tr, QrPoint bl, int size, bool& ok) {
    // Four points: a QrGridPoints would set up room for hundreds.
    const double far = size - 3.5;
    const QrFitPoint points[4] = {{{3.5, 3.5}, tl}, {{far, 3.5}, tr}, {{3.5, far}, bl}, {{far, far}, tr + bl - tl}};
    QrHomography map;
    ok = FitGrid(points, 4, map);
    return map;
}

bool SameMap(const QrHomography& a, const QrHomography& b) {
    for (int i = 0; i < 9; ++i) {
        if (a.H[i] != b.H[i]) return false;
    }
    return true;
}

bool DecodeGrid(QrSession& session, const QrHomography& map, int size, image::SymbolNode* node,
                QrOutline& outline) {
    QrMatrix& m = *session.Matrix;
    m.Micro = false;
    // The format and version modules first, in both orientations: most
    // grids through stray finders fail there, before the whole grid is
    // sampled.
    if (!SampleHeader(session.Image, map, size, m)) return false;
    const bool upright = ReadQrHeader(m) >= 0;
    MirrorHeader(m);
    const bool mirrored = ReadQrHeader(m) >= 0;
    if (!upright && !mirrored) return false;
    if (!SampleGrid(session.Image, map, size, m)) return false;
    bool transposed = false;
    if (!upright || !DecodeQrMatrix(m, *session.Work, node)) {
        if (!mirrored) return false;
        Transpose(m);
        transposed = true;
        if (!DecodeQrMatrix(m, *session.Work, node)) return false;
    }
    const double s = size;
    outline.Corners[0] = map.Map(0, 0);
    outline.Corners[1] = transposed ? map.Map(0, s) : map.Map(s, 0);
    outline.Corners[2] = map.Map(s, s);
    outline.Corners[3] = transposed ? map.Map(s, 0) : map.Map(0, s);
    return true;
}

// The size counted along a timing pattern: from inside one finder's edge
// row (from) to inside the other's (to), the runs between the two finders
// are the separators and the timing modules, size - 14 of them.  0 when
// the runs are not a clean alternation of single modules.
int CountTimingSize(const QrImage& image, QrPoint from, QrPoint to, double module) {
    constexpr int kMaxRuns = kMaxSize;
    const double length = Length(to - from);
    if (length < 1.0) return 0;
    int runs[kMaxRuns];
    bool cut = false;
    const int count = WalkRuns(image, from, (to - from) * (1.0 / length), kMaxRuns, static_cast<int>(length), runs,
                               &cut, SpeckLength(module));
    if (count < 21 - 14 + 2 || count == kMaxRuns) return 0;
    for (int i = 1; i + 1 < count; ++i) {
        if (runs[i] < 0.35 * module || runs[i] > 1.9 * module) return 0;
    }
    const int size = count - 2 + 14;
    return (size - 17) % 4 == 0 && size <= kMaxSize ? size : 0;
}

// How a timing pattern between two finders reads: the runs inside it (the
// ones at its ends in the finders not counted) and how many of them are
// about one module long.
struct TimingRuns {
    int Runs = 0;
    int ModuleLong = 0;
};

TimingRuns ReadTimingRuns(const QrImage& image, QrPoint from, QrPoint to, double module) {
    constexpr int kMaxRuns = kMaxSize;
    TimingRuns read;
    const double length = Length(to - from);
    if (length < 1.0) return read;
    int runs[kMaxRuns];
    bool cut = false;
    const int count = WalkRuns(image, from, (to - from) * (1.0 / length), kMaxRuns, static_cast<int>(length), runs,
                               &cut, SpeckLength(module));
    read.Runs = std::max(0, count - 2);
    for (int i = 1; i + 1 < count; ++i) {
        if (runs[i] >= 0.35 * module && runs[i] <= 1.75 * module) ++read.ModuleLong;
    }
    return read;
}

// True when a timing pattern between the finders changes colour module by
// module about as often as a symbol of the estimated size needs.  Blur and
// damaged modules merge runs, so most of the module-long runs are enough;
// finer modules (another symbol's, text) make far more runs than a timing
// pattern has.  Either pattern at any of the offsets the size count tries
// will do.
bool TimingAlternates(const QrImage& image, QrPoint tl, QrPoint tr, QrPoint bl, double moduleTop, double moduleLeft,
                      double estimate) {
    const double expected = estimate - 14.0;
    if (expected < 4.0) return true;
    auto fits = [&](const TimingRuns& read) {
        return read.ModuleLong >= 0.6 * expected - 1.0 && read.Runs <= 1.25 * expected + 2.0;
    };
    const QrPoint down = (bl - tl) * (1.0 / Length(bl - tl));
    const QrPoint right = (tr - tl) * (1.0 / Length(tr - tl));
    for (const double shift : {3.0, 2.8, 3.2}) {
        const QrPoint offsetDown = down * (shift * moduleLeft);
        if (fits(ReadTimingRuns(image, tl + offsetDown, tr + offsetDown, moduleTop))) return true;
        const QrPoint offsetRight = right * (shift * moduleTop);
        if (fits(ReadTimingRuns(image, tl + offsetRight, bl + offsetRight, moduleLeft))) return true;
    }
    return false;
}

// The size from the timing patterns, tried along both and a little to
// either side of their middle; 0 when none gives a clean count.
int TimingSize(const QrImage& image, QrPoint tl, QrPoint tr, QrPoint bl, double moduleTop, double moduleLeft) {
    const QrPoint down = (bl - tl) * (1.0 / Length(bl - tl));
    const QrPoint right = (tr - tl) * (1.0 / Length(tr - tl));
    for (const double shift : {3.0, 2.8, 3.2}) {
        const QrPoint offsetDown = down * (shift * moduleLeft);
        int size = CountTimingSize(image, tl + offsetDown, tr + offsetDown, moduleTop);
        if (size != 0) return size;
        const QrPoint offsetRight = right * (shift * moduleTop);
        size = CountTimingSize(image, tl + offsetRight, bl + offsetRight, moduleLeft);
        if (size != 0) return size;
    }
    return 0;
}

// The map through the finders and the timing patterns (and with edges the
// right and bottom edges), then the alignment patterns.  points is left
// empty when edges are asked for and too few are found.
QrHomography Refitted(const QrImage& image, const QrHomography& base, QrPoint tl, QrPoint tr, QrPoint bl, int size,
                      double module, bool edges, QrGridPoints& points) {
    points.Count = 0;
    AddFinders(points, tl, tr, bl, size);
    const int timing = AddTimingPoints(image, base, size, module, points);
    int provisional = -1;
    if (edges) {
        if (AddEdgePoints(image, base, size, module, 0, size - 1, points) < 6) {
            points.Count = 0;
            return base;
        }
    } else {
        // The parallelogram's fourth corner holds the perspective until the
        // lower-right alignment pattern takes its place.
        provisional = points.Count;
        points.Add({size - 3.5, size - 3.5}, tr + bl - tl);
    }
    QrHomography map = base;
    QrHomography fitted;
    if ((timing > 0 || edges) && points.Fit(fitted)) map = fitted;
    if (size >= 25) map = ThroughAlignment(image, map, size, module, points, provisional);
    return map;
}

}  // namespace

bool QrSession::Covered(QrPoint p, double module) const {
    for (int i = 0; i < ReadCount; ++i) {
        if (module < 0.6 * Read[i].Module) continue;
        const QrPoint* c = Read[i].Corners;
        int positive = 0;
        int negative = 0;
        for (int k = 0; k < 4; ++k) {
            const double side = Cross(c[(k + 1) % 4] - c[k], p - c[k]);
            positive += side > 0 ? 1 : 0;
            negative += side < 0 ? 1 : 0;
        }
        if (positive == 0 || negative == 0) return true;
    }
    return false;
}

namespace {

// One measure along the unit vector d, both sides, in quarter-pixel steps:
// the light and the outer dark ring are two modules edge to edge.
double ModuleAlong(const QrImage& image, QrPoint p, QrPoint d, double module) {
    double sum = 0.0;
    int sides = 0;
    const int speck = SpeckLength(module) > 1 ? 6 : 1;
    for (const double sign : {1.0, -1.0}) {
        int runs[3];
        bool cut = false;
        if (WalkRuns(image, p, d * (0.25 * sign), 3, static_cast<int>(32 * module) + 32, runs, &cut, speck) != 3) {
            continue;
        }
        // An outer ring that runs into other ink leaves the light ring alone.
        sum += cut ? runs[1] / 4.0 : (runs[1] + runs[2]) / 8.0;
        ++sides;
    }
    return sides == 0 ? 0.0 : sum / sides;
}

}  // namespace

double ModuleAcross(const QrImage& image, QrPoint p, QrPoint d, double module) {
    // The median over a fan of directions about d, scaled back onto d: the
    // jagged edges of a symbol turned by about 45 degrees bias a single one.
    constexpr int kFan = 5;
    constexpr double kStep = 3.14159265358979323846 / 18;
    double sizes[kFan];
    int count = 0;
    for (int j = 0; j < kFan; ++j) {
        const double off = (j - kFan / 2) * kStep;
        const double c = std::cos(off);
        const double s = std::sin(off);
        const double size = ModuleAlong(image, p, {d.x * c - d.y * s, d.x * s + d.y * c}, module);
        if (size > 0.0) sizes[count++] = size * c;
    }
    if (count == 0) return 0.0;
    for (int i = 1; i < count; ++i) {
        for (int k = i; k > 0 && sizes[k - 1] > sizes[k]; --k) std::swap(sizes[k - 1], sizes[k]);
    }
    return sizes[count / 2];
}

void RecordOutline(QrSession& session, QrOutline outline, int size, image::SymbolNode* node) {
    outline.Module = (Length(outline.Corners[1] - outline.Corners[0]) + Length(outline.Corners[3] - outline.Corners[0])) /
                     (2.0 * size);
    for (int i = 0; i < 4; ++i) {
        node->Corners[2 * i] = static_cast<std::int32_t>(std::lround(outline.Corners[i].x));
        node->Corners[2 * i + 1] = static_cast<std::int32_t>(std::lround(outline.Corners[i].y));
    }
    const QrPoint axis = outline.Corners[1] - outline.Corners[0];
    // Degrees clockwise on the page, from -0.5 up to 359.5 so that they
    // round to 0 .. 359.
    double angle = std::atan2(axis.y, axis.x) * runtime::kDegreesPerRadian;
    if (angle < -0.5) angle += 360.0;
    node->Angle = static_cast<float>(angle);
    if (session.ReadCount < kMaxSymbols) session.Read[session.ReadCount++] = outline;
}

bool TryTriple(QrSession& session, const QrFinder& a, const QrFinder& b, const QrFinder& c,
               image::SymbolNode* node) {
    const QrImage& image = session.Image;
    QrPoint tl = a.Centre;
    QrPoint tr = b.Centre;
    QrPoint bl = c.Centre;
    if (Cross(tr - tl, bl - tl) < 0) std::swap(tr, bl);
    const double top = Length(tr - tl);
    const double left = Length(bl - tl);
    if (top < 1.0 || left < 1.0) return false;
    const QrPoint alongTop = (tr - tl) * (1.0 / top);
    const QrPoint alongLeft = (bl - tl) * (1.0 / left);
    const double rough = (a.Module + b.Module + c.Module) / 3.0;
    const double moduleTop =
        (ModuleAcross(image, tl, alongTop, rough) + ModuleAcross(image, tr, alongTop, rough)) / 2.0;
    const double moduleLeft =
        (ModuleAcross(image, tl, alongLeft, rough) + ModuleAcross(image, bl, alongLeft, rough)) / 2.0;
    if (moduleTop < 0.8 || moduleLeft < 0.8) return false;
    const double module = (moduleTop + moduleLeft) / 2.0;
    const double estimate = (top / moduleTop + left / moduleLeft) / 2.0 + 7.0;
    if (!TimingAlternates(image, tl, tr, bl, moduleTop, moduleLeft, estimate)) return false;

    // Sizes to try, most likely first: the count along the timing patterns
    // where it is clean, the estimate, the version blocks read at it, and
    // the estimate's other neighbour.
    int sizes[5];
    int sizeCount = 0;
    auto addSize = [&](int size) {
        if (size < 21 || size > kMaxSize) return;
        for (int i = 0; i < sizeCount; ++i) {
            if (sizes[i] == size) return;
        }
        sizes[sizeCount++] = size;
    };
    const int counted = TimingSize(image, tl, tr, bl, moduleTop, moduleLeft);
    if (counted != 0 && std::fabs(counted - estimate) <= std::max(4.5, 0.2 * estimate)) addSize(counted);
    int estimated[2];
    const int estimatedCount = CandidateSizes(estimate, estimated);
    if (estimatedCount > 0) addSize(estimated[0]);
    if (estimatedCount > 0 && estimated[0] >= 17 + 4 * 5) {
        bool ok = false;
        const QrHomography probe = FromFinders(tl, tr, bl, estimated[0], ok);
        const int version = ok ? ReadVersionAt(image, probe, estimated[0]) : -1;
        if (version > 0) addSize(17 + 4 * version);
    }
    if (estimatedCount > 1) addSize(estimated[1]);

    for (int s = 0; s < sizeCount; ++s) {
        const int size = sizes[s];
        bool ok = false;
        const QrHomography base = FromFinders(tl, tr, bl, size, ok);
        if (!ok) continue;
        // The map refitted through the timing patterns and then the
        // alignment patterns; failing that the finders' parallelogram; then,
        // for a symbol seen at an angle, the refit through the right and
        // bottom edges as well.
        // A refit that found nothing to move the map leaves it as it was:
        // that grid is read once.
        QrOutline outline;
        QrHomography map = Refitted(image, base, tl, tr, bl, size, module, false, *session.Points);
        const bool refitMoved = !SameMap(map, base);
        if ((refitMoved && DecodeGrid(session, map, size, node, outline)) ||
            DecodeGrid(session, base, size, node, outline)) {
            RecordOutline(session, outline, size, node);
            return true;
        }
        const QrHomography first = map;
        map = Refitted(image, base, tl, tr, bl, size, module, true, *session.Points);
        if (session.Points->Count > 0 && !SameMap(map, base) && !SameMap(map, first) &&
            DecodeGrid(session, map, size, node, outline)) {
            RecordOutline(session, outline, size, node);
            return true;
        }
    }
    return false;
}

}  // namespace talv::qrcode
