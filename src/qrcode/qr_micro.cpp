// Micro QR Code: one finder in a corner, timing patterns along the top row
// and the left column, and the format information beside the finder.
#include <cmath>
#include <initializer_list>
#include <utility>

#include "qrcode/qr_grid.h"
#include "qrcode/qr_layout.h"
#include "qrcode/qr_locate.h"
#include "runtime/tracked_alloc.h"

namespace talv::qrcode {

namespace {

constexpr double kPi = 3.14159265358979323846;

QrPoint Direction(double angle) { return {std::cos(angle), std::sin(angle)}; }

// The speck length of the walks in quarter pixels.
int QuarterSpeck(double module) { return SpeckLength(module) > 1 ? 6 : 1; }

// Distance from the centre to the far edge of the outer dark ring along d,
// walked in quarter pixels.
double RingReach(const QrImage& image, QrPoint centre, QrPoint d, int limit, double module) {
    int runs[3];
    bool cut = false;
    if (WalkRuns(image, centre, d * 0.25, 3, 4 * limit, runs, &cut, QuarterSpeck(module)) != 3) return 0.0;
    const int total = runs[0] + runs[1] + runs[2];
    // A ring cut by the image's edge ends there; one that runs on to the
    // limit has run into other ink.
    if (cut && total >= 4 * limit) return 0.0;
    return (total - 0.5) / 4.0;
}

// The affine map of a frame: module (u, v) at origin + u axisU + v axisV.
QrHomography Affine(QrPoint origin, QrPoint axisU, QrPoint axisV) {
    QrHomography map;
    map.H[0] = axisU.x, map.H[1] = axisV.x, map.H[2] = origin.x;
    map.H[3] = axisU.y, map.H[4] = axisV.y, map.H[5] = origin.y;
    return map;
}

bool InkAt(const QrImage& image, const QrHomography& map, double u, double v) {
    const QrPoint p = map.Map(u, v);
    return image.IsInkAt(p.x, p.y);
}

// Matches of the separator and the first timing modules beside the finder.
int TimingScore(const QrImage& image, const QrHomography& map) {
    int score = 0;
    for (int k = 7; k <= 9; ++k) {
        const bool dark = k % 2 == 0;
        score += InkAt(image, map, k + 0.5, 0.5) == dark ? 1 : 0;
        score += InkAt(image, map, 0.5, k + 0.5) == dark ? 1 : 0;
    }
    return score;
}

// The share of the timing modules along the top row and the left column
// (from the separator to the edge) that read as they should.
double TimingAgreement(const QrImage& image, const QrHomography& map, int size) {
    int matches = 0;
    int total = 0;
    for (int k = 7; k < size; ++k) {
        const bool dark = k % 2 == 0;
        matches += InkAt(image, map, k + 0.5, 0.5) == dark ? 1 : 0;
        matches += InkAt(image, map, 0.5, k + 0.5) == dark ? 1 : 0;
        total += 2;
    }
    return total == 0 ? 0.0 : static_cast<double>(matches) / total;
}

// Reads the format information through map; transposed reads it as the
// mirror image.
std::uint32_t FormatAt(const QrImage& image, const QrHomography& map, bool transposed) {
    std::uint32_t bits = 0;
    auto bit = [&](int row, int col) {
        return (transposed ? InkAt(image, map, row + 0.5, col + 0.5) : InkAt(image, map, col + 0.5, row + 0.5)) ? 1u
                                                                                                                : 0u;
    };
    for (int col = 1; col <= 8; ++col) bits = (bits << 1) | bit(8, col);
    for (int row = 7; row >= 1; --row) bits = (bits << 1) | bit(row, 8);
    return bits;
}

// The centre of the last timing module along the edge that starts at the
// separator point start and runs along d (unit): the timing modules
// alternate, then the quiet zone follows.  False unless exactly timing
// modules dark runs of about one module are met.
bool TimingEnd(const QrImage& image, QrPoint start, QrPoint d, double module, int timing, QrPoint& end) {
    // Quarter-pixel steps keep the run ends within a quarter pixel.
    int runs[24];
    bool cut = false;
    const int wanted = timing + 2;
    const int limit = static_cast<int>(4.0 * ((timing + 4) * module + 8));
    if (WalkRuns(image, start, d * 0.25, wanted, limit, runs, &cut, QuarterSpeck(module)) != wanted) return false;
    const double quarter = 4.0 * module;
    double t = runs[0];
    for (int i = 1; i <= timing; ++i) {
        // Run pairs edge to edge are two modules.
        if (i + 1 <= timing && (runs[i] + runs[i + 1] < 1.2 * quarter || runs[i] + runs[i + 1] > 3.0 * quarter)) {
            return false;
        }
        t += runs[i];
    }
    if (runs[timing + 1] < 0.8 * quarter) return false;  // the quiet zone
    t -= runs[timing] / 2.0;
    end = start + d * (t / 4.0);
    return true;
}

// Refines the angle of the finder's u axis: boundary points of the outer
// ring near the middle of each side, fitted by a line per side.
double RefineAxis(const QrImage& image, QrPoint centre, double angle, int limit, double module) {
    constexpr int kRays = 6;  // each side of the middle, over 30 degrees
    double correction = 0.0;
    int sides = 0;
    for (int k = 0; k < 4; ++k) {
        const double normalAngle = angle + k * kPi / 2;
        const QrPoint n = Direction(normalAngle);
        const QrPoint along = Direction(normalAngle + kPi / 2);
        double ss = 0.0, st = 0.0, s1 = 0.0, t1 = 0.0;
        int count = 0;
        for (int j = -kRays; j <= kRays; ++j) {
            const QrPoint d = Direction(normalAngle + j * (kPi / 6) / kRays);
            const double r = RingReach(image, centre, d, limit, module);
            if (r <= 0.0) continue;
            const QrPoint p = d * r;
            const double s = p.x * along.x + p.y * along.y;
            const double t = p.x * n.x + p.y * n.y;
            ss += s * s, st += s * t, s1 += s, t1 += t;
            ++count;
        }
        if (count < kRays) continue;
        const double var = ss - s1 * s1 / count;
        if (var <= 0.0) continue;
        // On a side turned by delta, t = c - delta s.
        correction -= std::atan((st - s1 * t1 / count) / var);
        ++sides;
    }
    return sides >= 3 ? angle + correction / sides : angle;
}

// The centre of the dark timing module around p: halfway along the run
// through p in the direction along (unit) the edge, and half a module in
// from the quiet zone in the direction out (unit).  Quarter-pixel steps.
bool TimingModuleCentre(const QrImage& image, QrPoint p, QrPoint along, QrPoint out, double module, QrPoint& centre) {
    if (!image.IsInkAt(p.x, p.y)) return false;
    const int limit = static_cast<int>(8.0 * module) + 8;
    const int speck = QuarterSpeck(module);
    int forward[2];
    int backward[2];
    int outward[2];
    bool cut = false;
    if (WalkRuns(image, p, along * 0.25, 2, limit, forward, &cut, speck) != 2) return false;
    if (WalkRuns(image, p, along * -0.25, 2, limit, backward, &cut, speck) != 2) return false;
    const double width = (forward[0] + backward[0] - 1) / 4.0;
    if (width < 0.5 * module || width > 1.6 * module) return false;
    const QrPoint mid = p + along * ((forward[0] - backward[0]) / 8.0);
    if (WalkRuns(image, mid, out * 0.25, 2, limit, outward, &cut, speck) != 2) return false;
    const double edge = (outward[0] - 0.5) / 4.0;
    if (edge > 1.2 * module) return false;
    centre = mid + out * (edge - 0.5 * module);
    return true;
}

// Refits map projectively through the finder centre and the dark modules of
// both timing patterns, so that a symbol seen at an angle samples right.
bool RefitThroughTiming(QrSession& session, QrHomography& map, int size, double module, QrPoint centre) {
    const QrImage& image = session.Image;
    QrGridPoints& points = *session.Points;
    points.Count = 0;
    points.Add({3.5, 3.5}, centre);
    int timingFound = 0;
    // Module by module away from the finder, each prediction from the last
    // two modules found, so that the steps follow the perspective.
    for (int edge = 0; edge < 2; ++edge) {
        auto place = [edge](double k, double across) { return edge == 0 ? QrPoint{k, across} : QrPoint{across, k}; };
        QrPoint step = map.Map(place(9.5, 0.5).x, place(9.5, 0.5).y) - map.Map(place(8.5, 0.5).x, place(8.5, 0.5).y);
        QrPoint previous;
        for (int k = 8; k < size; k += 2) {
            const QrPoint at = place(k + 0.5, 0.5);
            const QrPoint p = k == 8 ? map.Map(at.x, at.y) : previous + step * 2.0;
            const QrPoint inward = place(k + 0.5, 1.5);
            QrPoint out = map.Map(at.x, at.y) - map.Map(inward.x, inward.y);
            if (Length(step) <= 0.0 || Length(out) <= 0.0) return false;
            out = out * (1.0 / Length(out));
            QrPoint found;
            if (!TimingModuleCentre(image, p, step * (1.0 / Length(step)), out, module, found)) break;
            if (k > 8) step = (found - previous) * 0.5;
            previous = found;
            points.Add(at, found);
            ++timingFound;
        }
    }
    AddEdgePoints(image, map, size, module, 1, size - 1, points);
    // Most of the timing modules must be there.
    if (3 * timingFound < 2 * (size - 7)) return false;
    QrHomography fitted;
    if (!points.Fit(fitted)) return false;
    map = fitted;
    return true;
}

}  // namespace

bool TryMicro(QrSession& session, const QrFinder& finder, image::SymbolNode* node) {
    const QrImage& image = session.Image;
    const QrPoint centre = finder.Centre;
    const int limit = static_cast<int>(8.0 * finder.Module) + 4;
    // The corners of the outer ring are its farthest points: the sum of
    // four reaches a quarter turn apart peaks at the corner directions.
    constexpr int kSteps = 24;
    double best = 0.0;
    int bestStep = -1;
    for (int i = 0; i < kSteps; ++i) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            const double r = RingReach(image, centre, Direction(i * (kPi / 2) / kSteps + k * kPi / 2), limit, finder.Module);
            if (r <= 0.0) {
                sum = 0.0;
                break;
            }
            sum += r;
        }
        if (sum > best) {
            best = sum;
            bestStep = i;
        }
    }
    if (bestStep < 0) return false;
    double axisAngle = bestStep * (kPi / 2) / kSteps - kPi / 4;
    for (int pass = 0; pass < 2; ++pass) axisAngle = RefineAxis(image, centre, axisAngle, limit, finder.Module);
    const QrPoint u = Direction(axisAngle);
    const QrPoint v = Direction(axisAngle + kPi / 2);
    // Along each axis on its own: at an angle to the page they differ.
    const double moduleU = ModuleAcross(image, centre, Direction(axisAngle), finder.Module);
    const double moduleV = ModuleAcross(image, centre, Direction(axisAngle + kPi / 2), finder.Module);
    if (moduleU < 0.8 || moduleV < 0.8) return false;
    const double module = (moduleU + moduleV) / 2.0;

    const QrPoint axes[4] = {u, v, u * -1.0, v * -1.0};
    for (int turn = 0; turn < 4; ++turn) {
        const QrPoint a = axes[turn] * (turn % 2 == 0 ? moduleU : moduleV);
        const QrPoint b = axes[(turn + 1) % 4] * (turn % 2 == 0 ? moduleV : moduleU);
        const QrHomography frame = Affine(centre - a * 3.5 - b * 3.5, a, b);
        if (TimingScore(image, frame) < 5) continue;
        // The mirror image reads the format bits in the other order: take
        // the reading nearer to a codeword first.
        int distances[2] = {4, 4};
        int formats[2];
        for (int t = 0; t < 2; ++t) {
            const std::uint32_t bits = FormatAt(image, frame, t == 1);
            formats[t] = DecodeFormat(bits, bits, kMicroFormatMask, &distances[t]);
        }
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool transposed = (attempt == 0) == (distances[1] < distances[0]);
            const int format = formats[transposed ? 1 : 0];
            if (format < 0) continue;
            const int version = kMicroSymbols[format >> 2].Version;
            const int size = MicroSize(version);
            // Refit the frame through the ends of the two timing patterns.
            const QrPoint unitA = a * (1.0 / Length(a));
            const QrPoint unitB = b * (1.0 / Length(b));
            QrPoint endA;
            QrPoint endB;
            QrHomography map = Affine(centre - a * 3.5 - b * 3.5, a, b);
            if (TimingEnd(image, frame.Map(7.5, 0.5), unitA, module, size - 8, endA) &&
                TimingEnd(image, frame.Map(0.5, 7.5), unitB, module, size - 8, endB)) {
                // centre = O + 3.5 P + 3.5 Q; endA = O + (s - 0.5) P + 0.5 Q;
                // endB = O + 0.5 P + (s - 0.5) Q.
                const double n = size - 4.0;
                const QrPoint x = endA - centre;  // n P - 3 Q
                const QrPoint y = endB - centre;  // -3 P + n Q
                const double det = n * n - 9.0;
                const QrPoint p = (x * n + y * 3.0) * (1.0 / det);
                const QrPoint q = (x * 3.0 + y * n) * (1.0 / det);
                map = Affine(centre - p * 3.5 - q * 3.5, p, q);
            }
            QrMatrix& m = *session.Matrix;
            m.Micro = true;
            // The affine map, then the map refitted through the timing modules
            // (twice, each fit placing the modules better for the next).
            bool read = false;
            for (int fit = 0; fit < 3 && !read; ++fit) {
                if (fit > 0 && !RefitThroughTiming(session, map, size, module, centre)) break;
                if (!SampleGrid(image, map, size, m)) continue;
                if (transposed) Transpose(m);
                read = DecodeMicroMatrix(m, *session.Work, node);
            }
            if (!read) continue;
            // Both timing patterns must run their whole length.
            if (TimingAgreement(image, map, size) < 0.85) {
                runtime::TrackedFree(node->Text);
                node->Text = nullptr;
                node->TextLength = 0;
                continue;
            }
            const double s = size;
            QrOutline outline;
            outline.Corners[0] = map.Map(0, 0);
            outline.Corners[1] = transposed ? map.Map(0, s) : map.Map(s, 0);
            outline.Corners[2] = map.Map(s, s);
            outline.Corners[3] = transposed ? map.Map(s, 0) : map.Map(0, s);
            RecordOutline(session, outline, size, node);
            return true;
        }
    }
    return false;
}

}  // namespace talv::qrcode
