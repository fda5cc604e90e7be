#include "pdf417/pdf417_codewords.h"

#include <cmath>

#include "pdf417/pdf417_data.h"
#include "pdf417/pdf417_reed_solomon.h"
#include "pdf417/pdf417_tables.h"
#include "runtime/tracked_alloc.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

using image::MovePoint;
using image::SymbolNode;
using runtime::TrackedArray;
using runtime::TrackedFree;

namespace {

// Symbols hold at most 90 rows of 30 data columns.
constexpr std::int32_t kMaxRows = 90;
constexpr std::int32_t kMaxColumns = 30;

std::int32_t Round(double v) {
    if (!(v == v) || v >= 2147483647.0 || v <= -2147483647.0) return -1;
    return static_cast<std::int32_t>(v < 0 ? v - 0.5 : v + 0.5);
}

std::int32_t Trunc(double v) {
    if (!(v == v) || v >= 2147483647.0 || v <= -2147483647.0) return -1;
    return static_cast<std::int32_t>(v);
}

// The square-to-quadrilateral map through the four corners.
struct Grid {
    double A, B, D, E, G, H, X0, Y0, U, Rows;

    Point At(double k, double r) const {
        const double den = k * G / U + r * H / Rows + 1;
        return {Round((k * A / U + r * B / Rows + X0) / den), Round((k * D / U + r * E / Rows + Y0) / den)};
    }
};

bool MakeGrid(const Pdf417Geometry& g, Grid& grid) {
    const Point ul = g.Corners[0];
    const Point ur = g.Corners[1];
    const Point lr = g.Corners[2];
    const Point ll = g.Corners[3];
    const double t1 = static_cast<double>(ur.x) - ul.x - lr.x + ll.x;
    const double t2 = static_cast<double>(ur.y) - ul.y - lr.y + ll.y;
    const double dx1 = static_cast<double>(lr.x) - ll.x;
    const double dy1 = static_cast<double>(lr.y) - ll.y;
    const double dx2 = static_cast<double>(lr.x) - ur.x;
    const double dy2 = static_cast<double>(lr.y) - ur.y;
    const double den = dx2 * dy1 - dy2 * dx1;
    if (den == 0.0) return false;
    grid.G = (dy1 * t1 - dx1 * t2) / den;
    grid.H = (dx2 * t2 - dy2 * t1) / den;
    grid.A = ur.x - ul.x + grid.G * ur.x;
    grid.B = ll.x - ul.x + grid.H * ll.x;
    grid.D = ur.y - ul.y + grid.G * ur.y;
    grid.E = ll.y - ul.y + grid.H * ll.y;
    grid.U = g.Columns + (g.NoStop ? 35.0 : 69.0) / 17.0;
    grid.Rows = g.Rows;
    // Constant terms half a row down.
    const double below = 2 + grid.H / grid.Rows;
    if (below == 0.0) return false;
    grid.X0 = Round((2 * ul.x + grid.B / grid.Rows) / below);
    grid.Y0 = Round((2 * ul.y + grid.E / grid.Rows) / below);
    return true;
}

bool Plausible(const Pdf417Geometry& g) {
    return g.Rows >= 1 && g.Rows <= kMaxRows && g.Columns >= 1 && g.Columns <= kMaxColumns && g.Level >= 0 &&
           g.Level <= 8 && g.ModuleWidth > 0;
}

bool TakeIfInRow(std::int32_t result, std::int32_t row, std::int32_t& value) {
    if (!IsReadable(result) || ClusterOf(result) != row % 3) return false;
    value = ValueOf(result);
    return true;
}

// Samples the 17 module centres between s and t.
std::int32_t SampleCodeword(const Pdf417Context& c, Point s, Point t) {
    const std::int32_t background = 1 - InkValue(c);
    std::uint32_t key = 0;
    for (int j = 0; j < 17; ++j) {
        const Point q{Round(((33.0 - 2 * j) * s.x + (1.0 + 2 * j) * t.x) / 34),
                      Round(((33.0 - 2 * j) * s.y + (1.0 + 2 * j) * t.y) / 34)};
        const std::int32_t bit = Inside(c, q) ? PixelBit(c, q.x, q.y) : background;
        const bool space = bit == background;
        if (j == 0 && space) return kNoCodeword;
        if (j == 16) return space ? PatternToCodeword(key * 2 + 1) : kNoCodeword;
        key = key * 2 + (space ? 1u : 0u);
    }
    return kNoCodeword;
}

// How likely codewords that are no symbol at all would have been corrected
// as these were: the words within reach of some codeword, e errors among the
// n - s positions not erased, over the 929^(t - s) syndromes the erasures
// leave.  A correction that uses up every check (all t codewords erased, say)
// would accept anything; it must leave this chance below a small bound.
constexpr double kMaximumChance = 2e-3;

bool Trustworthy(std::int32_t n, std::int32_t t, std::int32_t erasures, std::int32_t errors) {
    if (errors == 0 && erasures == 0) return true;
    double logChance = -(t - erasures) * std::log(929.0);
    // log C(n - s, e) + e log 928
    for (std::int32_t i = 0; i < errors; ++i) {
        logChance += std::log(static_cast<double>(n - erasures - i) / (i + 1)) + std::log(928.0);
    }
    return logChance <= std::log(kMaximumChance);
}

}  // namespace

int CorrectAndDecode(std::int32_t* codewords, std::int32_t count, std::int32_t level, const std::int32_t* erasures,
                     std::int32_t erasureCount, SymbolNode* node, bool decode) {
    if (level < 0 || level > 8) return -1;
    const std::int32_t t = 2 << level;
    if (count <= t || erasureCount > t) return -1;
    int errors = 0;
    const int corrected = CorrectErrors(codewords, count, t, erasures, erasureCount, &errors);
    if (corrected < 0 || !SyndromesZero(codewords, count, t)) return -1;
    if (!Trustworthy(count, t, erasureCount, errors)) return -1;
    // The length descriptor counts itself, the data and the padding: it
    // must leave the error-correction codewords out.
    if (codewords[0] < 1 || codewords[0] > count - t) return -1;
    if (!decode) return corrected;
    if (!DecodeCodewords(codewords, count, node)) return -1;
    return corrected;
}

int FinishReading(CodewordReading& reading, std::int32_t level, SymbolNode* node) {
    if (!reading.Values || !reading.Known || reading.Count <= 0) return -1;
    const std::int32_t t = 2 << (level < 0 || level > 8 ? 0 : level);
    if (reading.Unknown > t) return -1;
    TrackedArray<std::int32_t> values(static_cast<std::size_t>(reading.Count));
    TrackedArray<std::int32_t> erasures(static_cast<std::size_t>(reading.Unknown) + 1);
    if (!values || !erasures) return -1;
    std::int32_t erased = 0;
    for (std::int32_t i = 0; i < reading.Count; ++i) {
        values[static_cast<std::size_t>(i)] = reading.Known[static_cast<std::size_t>(i)] ? reading.Values[static_cast<std::size_t>(i)] : 0;
        if (!reading.Known[static_cast<std::size_t>(i)] && erased < reading.Unknown) erasures[static_cast<std::size_t>(erased++)] = i;
    }
    return CorrectAndDecode(values.get(), reading.Count, level, erasures.get(), erased, node, true);
}

bool MergeReadings(const CodewordReading& a, const CodewordReading& b, CodewordReading& out) {
    if (a.Count != b.Count || !a.Values || !b.Values) return false;
    out.Values = TrackedArray<std::int32_t>(static_cast<std::size_t>(a.Count));
    out.Known = TrackedArray<std::uint8_t>(static_cast<std::size_t>(a.Count));
    if (!out.Values || !out.Known) return false;
    out.Count = a.Count;
    out.Unknown = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(a.Count); ++i) {
        // A codeword the two readings disagree on is unknown: an erasure
        // costs half of what a wrong value costs.
        const bool both = a.Known[i] && b.Known[i];
        if (both && a.Values[i] != b.Values[i]) {
            out.Known[i] = 0;
        } else if (a.Known[i] || b.Known[i]) {
            out.Known[i] = 1;
            out.Values[i] = a.Known[i] ? a.Values[i] : b.Values[i];
        }
        if (!out.Known[i]) ++out.Unknown;
    }
    return true;
}

namespace {

// Moves p along a to the leading edge of its ink, or of the next ink, when
// that lies within reach; else p stays.
bool SnapNear(const Pdf417Context& c, Point& p, Direction a, double reach) {
    Point q = p;
    if (!SnapToInkEdge(c, q, a) || image::Distance(p, q) > reach) return false;
    p = q;
    return true;
}

bool StartReading(CodewordReading& reading, std::int32_t count) {
    reading.Values = TrackedArray<std::int32_t>(static_cast<std::size_t>(count));
    reading.Known = TrackedArray<std::uint8_t>(static_cast<std::size_t>(count));
    reading.Count = count;
    reading.Unknown = count;
    return reading.Values && reading.Known;
}

void Take(CodewordReading& reading, std::int32_t index, std::int32_t value) {
    if (index < 0 || index >= reading.Count || reading.Known[static_cast<std::size_t>(index)]) return;
    reading.Known[static_cast<std::size_t>(index)] = 1;
    reading.Values[static_cast<std::size_t>(index)] = value;
    --reading.Unknown;
}

}  // namespace

bool SampleGrid(const Pdf417Context& c, const Pdf417Geometry& g, CodewordReading& reading) {
    if (!Plausible(g)) return false;
    Grid grid{};
    if (!MakeGrid(g, grid)) return false;
    if (!StartReading(reading, g.Rows * g.Columns)) return false;
    const double m = g.ModuleWidth;
    const Direction a = g.RowDirection;
    const std::int32_t l18 = Trunc(18 * m + 0.5);
    // An edge further than this from where the grid puts it belongs to
    // another codeword: a blank or smudged one must not shift its row.
    const double reach = 3 * m;
    for (std::int32_t r = 0; r < g.Rows; ++r) {
        Point s = grid.At(2, r);
        SnapNear(c, s, a, reach);
        for (std::int32_t k = 3; k <= g.Columns + 2; ++k) {
            Point n = grid.At(k, r);
            Point e = MovePoint(s, a, 17 * m);
            SnapNear(c, n, a, reach);
            if (!SnapNear(c, e, a, reach)) e = n;
            const Point end{e.x, n.y};
            std::int32_t value = 0;
            bool taken = TakeIfInRow(SampleCodeword(c, s, end), r, value);
            // The edge walks, from the start and from beside it; a read that
            // ends far from this codeword's end read another codeword.
            auto walk = [&](Point from) {
                const std::int32_t result = ReadCodewordAlong(c, from, a, l18);
                return image::Distance(from, end) <= reach && TakeIfInRow(result, r, value);
            };
            if (!taken) taken = walk(s);
            static constexpr Point kOffsets[6] = {{-2, 2}, {-2, -2}, {-2, 0}, {2, 2}, {2, -2}, {2, 0}};
            for (int i = 0; i < 6 && !taken; ++i) {
                Point x{s.x + kOffsets[i].x, s.y + kOffsets[i].y};
                if (SnapNear(c, x, a, reach)) taken = walk(x);
            }
            if (taken) Take(reading, r * g.Columns + (k - 3), value);
            s = end;
        }
    }
    return true;
}

int ReadGrid(const Pdf417Context& c, const Pdf417Geometry& g, SymbolNode* node) {
    CodewordReading reading;
    if (!SampleGrid(c, g, reading)) return -1;
    return FinishReading(reading, g.Level, node);
}

bool SampleScanRows(const Pdf417Context& c, const Pdf417Geometry& g, CodewordReading& reading) {
    if (!Plausible(g)) return false;
    const double m = g.ModuleWidth;
    const std::int32_t modules = (g.Columns + (g.NoStop ? 2 : 4)) * 17 + 1;
    const double rowLength = modules * m;
    const std::int32_t n = Trunc(rowLength + 0.5);
    const std::int32_t hr = Trunc(g.RowHeight);
    // A row longer than the image's diagonal cannot be in it.
    const double diagonal = std::hypot(static_cast<double>(c.Width), static_cast<double>(c.Height));
    if (n <= 0 || hr <= 0 || n > diagonal + 1 || static_cast<double>(hr) * g.Rows > diagonal + 1) return false;
    // A profile position is ink when fewer than a third of its hr - 2 samples
    // are background, whichever bit value ink has.  (Measuring the ink-1 case
    // against 67 % of hr instead would need more ink samples than are taken
    // on rows of up to 6 lines.)
    const std::int32_t samples = hr > 2 ? hr - 2 : 0;
    const std::int32_t threshold = InkValue(c) == 0 ? 33 * hr / 100 : samples - 33 * hr / 100;
    TrackedArray<std::uint8_t> profile(static_cast<std::size_t>(n));
    if (!profile || !StartReading(reading, g.Rows * g.Columns)) return false;

    const Direction a = g.RowDirection;
    const double length = std::hypot(static_cast<double>(a.x), static_cast<double>(a.y));
    const double alongX = a.x * rowLength / (n * length);
    const double alongY = a.y * rowLength / (n * length);
    const double across = (g.Rows * g.RowHeight) / (static_cast<double>(hr) * g.Rows * length);
    const double sign = Handedness(c) != (g.Flipped != 0) ? 1.0 : -1.0;
    const double acrossX = -a.y * across * sign;
    const double acrossY = a.x * across * sign;
    const Point ul = g.Corners[0];
    const std::int32_t backgroundBit = 1 - InkValue(c);

    for (std::int32_t r = 0; r < g.Rows; ++r) {
        for (std::int32_t i = 0; i < n; ++i) {
            std::int32_t ones = 0;
            for (std::int32_t j = r * hr + 1; j <= r * hr + hr - 2; ++j) {
                const Point q{Trunc(ul.x + 0.5 + i * alongX + j * acrossX), Trunc(ul.y + 0.5 + i * alongY + j * acrossY)};
                ones += Inside(c, q) ? PixelBit(c, q.x, q.y) : backgroundBit;
            }
            profile[static_cast<std::size_t>(i)] = InkValue(c) == 0 ? ones < threshold : ones > threshold;
        }
        std::int32_t pos = 0;
        while (pos < n && profile[static_cast<std::size_t>(pos)] == 0) ++pos;
        for (std::int32_t k = 0; k <= g.Columns + 1; ++k) {
            const std::int32_t e = Trunc(17 * k * m + 0.5);
            if (pos > e) {
                pos = e;
                while (pos < n && profile[static_cast<std::size_t>(pos)] == 0) ++pos;
            }
            // Ink first found well past where the codeword starts: this one
            // is blank, and the ink is the next one's.
            if (pos > e + 3 * m) continue;
            std::int32_t widths[8];
            bool ended = false;
            for (int run = 0; run < 8 && !ended; ++run) {
                const std::uint8_t ink = run % 2 == 0 ? 1 : 0;
                std::int32_t w = 0;
                while (pos < n && profile[static_cast<std::size_t>(pos)] == ink) {
                    ++w;
                    ++pos;
                }
                if (pos >= n) ended = true;
                widths[run] = w;
            }
            if (ended) break;  // the rest of the row stays unknown
            if (k < 2) continue;
            std::int32_t value = 0;
            if (TakeIfInRow(WidthsToCodeword(widths), r, value)) Take(reading, r * g.Columns + (k - 2), value);
        }
    }
    return true;
}

int ReadScanRows(const Pdf417Context& c, const Pdf417Geometry& g, SymbolNode* node, int gridResult) {
    CodewordReading reading;
    if (!SampleScanRows(c, g, reading)) return -1;
    SymbolNode scratch{};
    // Decoded into the node only when it did better than the grid reading.
    const int result = FinishReading(reading, g.Level, &scratch);
    if (result >= 0 && (gridResult < 0 || result < gridResult)) {
        if (node->Text != nullptr) TrackedFree(node->Text);
        if (node->Auxiliary != nullptr) TrackedFree(node->Auxiliary);
        scratch.Next = node->Next;
        *node = scratch;
        return result;
    }
    if (scratch.Text != nullptr) TrackedFree(scratch.Text);
    if (scratch.Auxiliary != nullptr) TrackedFree(scratch.Auxiliary);
    return result;
}

}  // namespace talv::pdf417
