#include "qrcode/qr_locate.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "qrcode/qr_grid.h"

namespace talv::qrcode {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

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

QrHomography FromFinders(QrPoint tl, QrPoint tr, QrPoint bl, int size, const QrPoint* extra, const QrPoint* at,
                         int extraCount, bool& ok) {
    QrPoint from[3 + kMaxVersion * 2];
    QrPoint to[3 + kMaxVersion * 2];
    const double far = size - 3.5;
    from[0] = {3.5, 3.5};
    to[0] = tl;
    from[1] = {far, 3.5};
    to[1] = tr;
    from[2] = {3.5, far};
    to[2] = bl;
    int count = 3;
    if (extraCount == 0) {
        // The fourth corner of the parallelogram.
        from[3] = {far, far};
        to[3] = tr + bl - tl;
        count = 4;
    }
    for (int i = 0; i < extraCount; ++i) {
        from[count] = at[i];
        to[count] = extra[i];
        ++count;
    }
    QrHomography map;
    ok = FitHomography(from, to, count, map);
    return map;
}

bool DecodeGrid(QrSession& session, const QrHomography& map, int size, image::SymbolNode* node,
                QrOutline& outline) {
    QrMatrix& m = *session.Matrix;
    m.Micro = false;
    if (!SampleGrid(session.Image, map, size, m)) return false;
    bool transposed = false;
    if (!DecodeQrMatrix(m, *session.Work, node)) {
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
                               &cut);
    if (count < 21 - 14 + 2 || count == kMaxRuns) return 0;
    for (int i = 1; i + 1 < count; ++i) {
        if (runs[i] < 0.35 * module || runs[i] > 1.9 * module) return 0;
    }
    const int size = count - 2 + 14;
    return (size - 17) % 4 == 0 && size <= kMaxSize ? size : 0;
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

}  // namespace

bool QrSession::Covered(QrPoint p) const {
    for (int i = 0; i < ReadCount; ++i) {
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

double ModuleAcross(const QrImage& image, QrPoint p, QrPoint d) {
    double sum = 0.0;
    int sides = 0;
    for (const double sign : {1.0, -1.0}) {
        int runs[3];
        bool cut = false;
        if (WalkRuns(image, p, d * sign, 3, 4096, runs, &cut) != 3) continue;
        // An outer ring that runs into other ink leaves the light ring alone.
        sum += cut ? runs[1] : (runs[1] + runs[2]) / 2.0;
        ++sides;
    }
    return sides == 0 ? 0.0 : sum / sides;
}

void RecordOutline(QrSession& session, const QrOutline& outline, image::SymbolNode* node) {
    for (int i = 0; i < 4; ++i) {
        node->Corners[2 * i] = static_cast<std::int32_t>(std::lround(outline.Corners[i].x));
        node->Corners[2 * i + 1] = static_cast<std::int32_t>(std::lround(outline.Corners[i].y));
    }
    const QrPoint axis = outline.Corners[1] - outline.Corners[0];
    // Degrees clockwise on the page, from -0.5 up to 359.5 so that they
    // round to 0 .. 359.
    double angle = std::atan2(axis.y, axis.x) * kDegreesPerRadian;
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
    const double moduleTop = (ModuleAcross(image, tl, alongTop) + ModuleAcross(image, tr, alongTop)) / 2.0;
    const double moduleLeft = (ModuleAcross(image, tl, alongLeft) + ModuleAcross(image, bl, alongLeft)) / 2.0;
    if (moduleTop < 0.8 || moduleLeft < 0.8) return false;
    const double module = (moduleTop + moduleLeft) / 2.0;
    const double estimate = (top / moduleTop + left / moduleLeft) / 2.0 + 7.0;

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
        const QrHomography probe = FromFinders(tl, tr, bl, estimated[0], nullptr, nullptr, 0, ok);
        const int version = ok ? ReadVersionAt(image, probe, estimated[0]) : -1;
        if (version > 0) addSize(17 + 4 * version);
    }
    if (estimatedCount > 1) addSize(estimated[1]);

    for (int s = 0; s < sizeCount; ++s) {
        const int size = sizes[s];
        bool ok = false;
        const QrHomography base = FromFinders(tl, tr, bl, size, nullptr, nullptr, 0, ok);
        if (!ok) continue;
        const int version = (size - 17) / 4;
        QrHomography map = base;
        if (version >= 2) {
            const QrPoint at{size - 6.5, size - 6.5};
            const QrPoint predicted = base.Map(at.x, at.y);
            const double radius = std::max(4.0 * module, 0.06 * size * module);
            QrPoint found;
            if (LocateAlignment(image, predicted, module, radius, found)) {
                QrHomography four = FromFinders(tl, tr, bl, size, &found, &at, 1, ok);
                if (ok) map = four;
            }
        }
        if (version >= 7) {
            // Refit through every alignment pattern found near where the
            // map puts it.
            const QrAlignmentRow& row = kAlignmentTable[version - 1];
            QrPoint extra[kMaxVersion * 2];
            QrPoint at[kMaxVersion * 2];
            int count = 0;
            for (int i = 0; i < row.Count; ++i) {
                for (int j = 0; j < row.Count; ++j) {
                    const bool finder = (i == 0 && j == 0) || (i == 0 && j == row.Count - 1) ||
                                        (i == row.Count - 1 && j == 0);
                    if (finder || count == kMaxVersion * 2) continue;
                    const QrPoint where{row.Centres[j] + 0.5, row.Centres[i] + 0.5};
                    QrPoint found;
                    if (LocateAlignment(image, map.Map(where.x, where.y), module, 2.0 * module, found)) {
                        extra[count] = found;
                        at[count] = where;
                        ++count;
                    }
                }
            }
            if (count >= 2) {
                QrHomography refit = FromFinders(tl, tr, bl, size, extra, at, count, ok);
                if (ok) map = refit;
            }
        }
        QrOutline outline;
        if (DecodeGrid(session, map, size, node, outline) ||
            (version >= 2 && DecodeGrid(session, base, size, node, outline))) {
            RecordOutline(session, outline, node);
            return true;
        }
    }
    return false;
}

}  // namespace talv::qrcode
