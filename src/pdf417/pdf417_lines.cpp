// The line reader: each codeword measured on several lines across its row
// and settled by vote.  Edge-to-similar-edge widths are measured against the
// codeword's own length, so ink spread, blur and modules of under two
// pixels cancel out; lines through a smudge or a row boundary are outvoted.
#include <cmath>
#include <cstring>

#include "pdf417/pdf417_codewords.h"
#include "pdf417/pdf417_tables.h"
#include "image/geometry.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

using runtime::TrackedArray;

namespace {

constexpr int kCandidates = 6;
// Where the lines cross each row, as fractions of the row height.
constexpr double kLineOffsets[] = {0.5, 0.3, 0.7, 0.15, 0.85};
// Samples per pixel along a line.
constexpr double kSamplesPerPixel = 2.0;

struct Votes {
    std::int16_t Value[kCandidates];
    std::uint8_t Count[kCandidates];
};

void Vote(Votes& v, std::int32_t value) {
    for (int i = 0; i < kCandidates; ++i) {
        if (v.Count[i] != 0 && v.Value[i] == value) {
            if (v.Count[i] < 255) ++v.Count[i];
            return;
        }
    }
    for (int i = 0; i < kCandidates; ++i) {
        if (v.Count[i] == 0) {
            v.Value[i] = static_cast<std::int16_t>(value);
            v.Count[i] = 1;
            return;
        }
    }
}

// The square-to-quadrilateral map: (0, 0) upper-left, (1, 0) upper-right,
// (1, 1) lower-right, (0, 1) lower-left.
struct Projection {
    double A, B, C, D, E, F, G, H;

    bool Map(double u, double v, double& x, double& y) const {
        const double den = G * u + H * v + 1;
        if (!(std::fabs(den) > 1e-9)) return false;
        x = (A * u + B * v + C) / den;
        y = (D * u + E * v + F) / den;
        return x == x && y == y;
    }
};

bool MakeProjection(const Pdf417Geometry& g, Projection& p) {
    double x[4];
    double y[4];
    for (int i = 0; i < 4; ++i) {
        x[i] = g.Corners[i].x;
        y[i] = g.Corners[i].y;
    }
    image::SquareMap m;
    if (!image::MapUnitSquare(x, y, m)) return false;
    p = Projection{m.A, m.B, m.C, m.D, m.E, m.F, m.G, m.H};
    return true;
}

struct Run {
    std::int32_t Start;
    std::int32_t Length;
    bool Ink;
};

// One line across a row: its runs, and where along it each codeword should
// start.  Returns the number of runs.
std::int32_t MeasureLine(const Pdf417Context& c, double x0, double y0, double x1, double y1, std::int32_t samples,
                         Run* runs, std::int32_t capacity) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < samples; ++i) {
        const double f = static_cast<double>(i) / samples;
        const Point q{static_cast<std::int32_t>(std::floor(x0 + (x1 - x0) * f)),
                      static_cast<std::int32_t>(std::floor(y0 + (y1 - y0) * f))};
        const bool ink = IsInk(c, q);
        if (count > 0 && runs[count - 1].Ink == ink) {
            ++runs[count - 1].Length;
        } else {
            if (count == capacity) return count;
            runs[count++] = {i, 1, ink};
        }
    }
    return count;
}

}  // namespace

bool SampleLines(const Pdf417Context& c, const Pdf417Geometry& g, const CodewordReading* extra1,
                 const CodewordReading* extra2, CodewordReading& reading) {
    if (g.Rows < 1 || g.Rows > 90 || g.Columns < 1 || g.Columns > 30 || !(g.ModuleWidth > 0)) return false;
    Projection p{};
    if (!MakeProjection(g, p)) return false;
    const std::int32_t count = g.Rows * g.Columns;
    const double modules = 17.0 * g.Columns + (g.NoStop ? 35 : 69);
    const double width = modules * g.ModuleWidth;
    const double diagonal = std::hypot(static_cast<double>(c.Width), static_cast<double>(c.Height));
    if (!(width < 2 * diagonal)) return false;
    // Samples along the data columns and a margin of two modules each side.
    const double span = (17.0 * g.Columns + 4) * g.ModuleWidth;
    const std::int32_t samples = static_cast<std::int32_t>(span * kSamplesPerPixel) + 1;
    TrackedArray<Run> runs(static_cast<std::size_t>(samples) + 1);
    TrackedArray<Votes> votes(static_cast<std::size_t>(count));
    reading.Values = TrackedArray<std::int32_t>(static_cast<std::size_t>(count));
    reading.Known = TrackedArray<std::uint8_t>(static_cast<std::size_t>(count));
    if (!runs || !votes || !reading.Values || !reading.Known) return false;
    reading.Count = count;

    for (std::int32_t r = 0; r < g.Rows; ++r) {
        // The lines across a row mostly cross a codeword's elements at the
        // same widths: the last widths of each column and what they read.
        std::int32_t lastWidths[30][8] = {};
        std::int32_t lastResult[30] = {};
        for (double offset : kLineOffsets) {
            const double v = (r + offset) / g.Rows;
            double xa = 0, ya = 0, xb = 0, yb = 0;
            if (!p.Map((34.0 - 2) / modules, v, xa, ya) || !p.Map((34.0 + 17.0 * g.Columns + 2) / modules, v, xb, yb)) {
                continue;
            }
            const double length = std::hypot(xb - xa, yb - ya);
            if (!(length > 0)) continue;
            const std::int32_t n = runs.size() > 1 ? static_cast<std::int32_t>(runs.size()) - 1 : 0;
            const std::int32_t runCount = MeasureLine(c, xa, ya, xb, yb, n, runs.get(), n);
            const double samplesPerModule = n / (17.0 * g.Columns + 4);
            std::int32_t next = 0;  // the first run not yet used
            for (std::int32_t k = 0; k < g.Columns; ++k) {
                // The expected start of codeword k, as a sample index along
                // the line: projected from the map, so perspective holds.
                double xk = 0, yk = 0;
                if (!p.Map((34.0 + 17.0 * k) / modules, v, xk, yk)) break;
                const double along = ((xk - xa) * (xb - xa) + (yk - ya) * (yb - ya)) / (length * length) * n;
                // The ink run starting nearest there, within two modules.
                std::int32_t best = -1;
                double bestDistance = 2 * samplesPerModule;
                for (std::int32_t i = next; i < runCount; ++i) {
                    const double d = runs[static_cast<std::size_t>(i)].Start - along;
                    if (d > bestDistance) break;
                    if (runs[static_cast<std::size_t>(i)].Ink && std::fabs(d) < bestDistance) {
                        best = i;
                        bestDistance = std::fabs(d);
                    }
                }
                if (best < 0 || best + 8 > runCount) continue;
                std::int32_t widths[8];
                std::int32_t total = 0;
                for (int j = 0; j < 8; ++j) {
                    widths[j] = runs[static_cast<std::size_t>(best + j)].Length;
                    total += widths[j];
                }
                // A codeword is 17 modules long; a run sequence far from that
                // length crossed a smudge or a gap.
                if (total < 14 * samplesPerModule || total > 20 * samplesPerModule) continue;
                next = best + 8;
                // The codeword whose elements fit clearly best; else rounded
                // widths, and blurred ones to the nearest codeword.
                std::int32_t result = lastResult[k];
                if (std::memcmp(widths, lastWidths[k], sizeof widths) != 0) {
                    result = ClosestByElements(widths, r % 3);
                    if (!IsReadable(result)) result = WidthsToCodeword(widths);
                    if (!IsReadable(result) || ClusterOf(result) != r % 3) result = ClosestCodeword(widths, r % 3);
                    std::memcpy(lastWidths[k], widths, sizeof widths);
                    lastResult[k] = result;
                }
                if (!IsReadable(result) || ClusterOf(result) != r % 3) continue;
                Vote(votes[static_cast<std::size_t>(r * g.Columns + k)], ValueOf(result));
            }
        }
    }
    for (const CodewordReading* extra : {extra1, extra2}) {
        if (extra == nullptr || extra->Count != count || !extra->Known) continue;
        for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
            if (extra->Known[i]) Vote(votes[i], extra->Values[i]);
        }
    }
    reading.Unknown = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        int best = -1;
        int second = 0;
        for (int j = 0; j < kCandidates; ++j) {
            const int n = votes[i].Count[j];
            if (n == 0) continue;
            if (best < 0 || n > votes[i].Count[best]) {
                if (best >= 0) second = votes[i].Count[best];
                best = j;
            } else if (n > second) {
                second = n;
            }
        }
        if (best >= 0 && votes[i].Count[best] > second) {
            reading.Known[i] = 1;
            reading.Values[i] = votes[i].Value[best];
        } else {
            reading.Known[i] = 0;
            ++reading.Unknown;
        }
    }
    return true;
}

}  // namespace talv::pdf417
