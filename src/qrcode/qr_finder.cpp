#include "qrcode/qr_finder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/tracked_buffer.h"

namespace talv::qrcode {

namespace {

bool Near(double value, double expected, double tolerance) { return std::fabs(value - expected) <= tolerance; }

// Adds a confirmed centre to the list, merging it into a neighbour.
void AddFinder(QrFinder* list, int& count, int capacity, QrPoint centre, double module) {
    for (int i = 0; i < count; ++i) {
        QrFinder& f = list[i];
        const double reach = std::max(f.Module, module) * 1.5;
        if (std::fabs(f.Centre.x - centre.x) <= reach && std::fabs(f.Centre.y - centre.y) <= reach &&
            module < 1.6 * f.Module && f.Module < 1.6 * module) {
            const double w = 1.0 / (f.Hits + 1);
            f.Centre = f.Centre * (1.0 - w) + centre * w;
            f.Module = f.Module * (1.0 - w) + module * w;
            ++f.Hits;
            return;
        }
    }
    if (count < capacity) list[count++] = QrFinder{centre, module, 1, false};
}

// Eight bytes as one word, the first the most significant.
std::uint64_t BigEndianWord(const std::uint8_t* bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = ((word & 0x00000000FFFFFFFFull) << 32) | ((word & 0xFFFFFFFF00000000ull) >> 32);
        word = ((word & 0x0000FFFF0000FFFFull) << 16) | ((word & 0xFFFF0000FFFF0000ull) >> 16);
        word = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word & 0xFF00FF00FF00FF00ull) >> 8);
    } else if constexpr (std::endian::native != std::endian::big) {
        word = 0;
        for (int b = 0; b < 8; ++b) word = (word << 8) | bytes[b];
    }
    return word;
}

}  // namespace

namespace {

// The walk of WalkRuns over any sampler: inside(step) and ink(step) tell
// whether step lies in the image and is ink.
template <class Inside, class Ink>
int Walk(bool colour, int maxRuns, int limit, int* runs, bool* cut, int minRun, Inside inside, Ink ink) {
    int filled = 0;
    int length = 0;  // of the current run, stored when it ends
    *cut = true;
    for (int step = 0; step < limit && inside(step); ++step) {
        if (ink(step) != colour) {
            // A change shorter than minRun samples is a speck: it stays in
            // the current run.
            bool speck = false;
            for (int k = 1; k < minRun && !speck; ++k) speck = step + k < limit && inside(step + k) && ink(step + k) == colour;
            if (!speck) {
                runs[filled] = length;
                if (filled + 1 == maxRuns) {
                    *cut = false;
                    return maxRuns;
                }
                colour = !colour;
                ++filled;
                length = 0;
            }
        }
        ++length;
    }
    runs[filled] = length;
    return filled + 1;
}

}  // namespace

int WalkRuns(const QrImage& image, QrPoint p, QrPoint d, int maxRuns, int limit, int* runs, bool* cut,
             int minRun) {
    // Along a row or a column from inside the image: whole pixel steps.
    const bool axis = (d.x == 0.0 && (d.y == 1.0 || d.y == -1.0)) || (d.y == 0.0 && (d.x == 1.0 || d.x == -1.0));
    if (axis && p.x >= 0.0 && p.y >= 0.0) {
        const int x = static_cast<int>(p.x);
        const int y = static_cast<int>(p.y);
        const int dx = static_cast<int>(d.x);
        const int dy = static_cast<int>(d.y);
        // The steps up to the image's edge.
        int steps = 0;
        if (image.Inside(x, y)) {
            steps = dx > 0 ? image.Width - x : dx < 0 ? x + 1 : dy > 0 ? image.Height - y : y + 1;
        }
        if (dx == 0 && steps > 0) {
            // Down or up a column: one byte a row, the same bit of each.
            const std::uint8_t* start = image.Pixels + static_cast<std::int64_t>(y) * image.BytesPerLine + (x >> 3);
            const std::int64_t stride = static_cast<std::int64_t>(dy) * image.BytesPerLine;
            const int shift = 7 - (x & 7);
            const int inkValue = image.InkValue;
            return Walk(
                image.IsInk(x, y), maxRuns, limit, runs, cut, minRun, [steps](int step) { return step < steps; },
                [=](int step) { return ((start[step * stride] >> shift) & 1) == inkValue; });
        }
        return Walk(
            image.IsInk(x, y), maxRuns, limit, runs, cut, minRun, [steps](int step) { return step < steps; },
            [&](int step) { return image.IsInkInside(x + dx * step, y + dy * step); });
    }
    auto inside = [&](int step) {
        const double x = p.x + d.x * step;
        const double y = p.y + d.y * step;
        return x >= 0.0 && y >= 0.0 && x < image.Width && y < image.Height;
    };
    // The point moves monotonically along each axis, so the steps inside
    // the image are a prefix of the walk: its length found by bisection
    // instead of four comparisons at every step.
    int steps = 0;
    if (limit > 0 && inside(0)) {
        if (inside(limit - 1)) {
            steps = limit;
        } else {
            int in = 0;
            int out = limit - 1;
            while (out - in > 1) {
                const int mid = in + (out - in) / 2;
                if (inside(mid)) {
                    in = mid;
                } else {
                    out = mid;
                }
            }
            steps = out;
        }
    }
    return Walk(
        image.IsInkAt(p.x, p.y), maxRuns, limit, runs, cut, minRun, [steps](int step) { return step < steps; },
        [&](int step) {
            return image.IsInkInside(static_cast<std::int32_t>(p.x + d.x * step),
                                     static_cast<std::int32_t>(p.y + d.y * step));
        });
}

// Specks shorter than this are ignored where modules are at least 4 pixels.
int SpeckLength(double module) { return module >= 3.5 ? 2 : 1; }

bool FinderRatio(const int* r, bool longEdge, double& module) {
    // The centre run is the widest of the inner three: most runs of text
    // fail here, before any arithmetic.
    if (r[2] < r[1] || r[2] < r[3] || r[0] <= 0 || r[1] <= 0 || r[3] <= 0 || r[4] <= 0) return false;
    const int total = r[0] + r[1] + r[2] + r[3] + r[4];
    if (total < 7) return false;
    // Edge-to-edge distances: a dark run grown by ink spread shrinks its
    // light neighbours by as much.
    double m = total / 7.0;
    bool ok = Near(r[0] + r[1], 2 * m, 0.75 * m) && Near(r[3] + r[4], 2 * m, 0.75 * m) &&
              Near(r[1] + r[2], 4 * m, m) && Near(r[2] + r[3], 4 * m, m);
    if (!ok && longEdge) {
        // One outer run may run on into neighbouring ink.
        for (int side = 0; side < 2 && !ok; ++side) {
            const int inner = side == 0 ? r[1] + r[2] + r[3] + r[4] : r[0] + r[1] + r[2] + r[3];
            m = inner / 6.0;
            const int edge = side == 0 ? r[0] : r[4];
            const int pairOuter = side == 0 ? r[3] + r[4] : r[0] + r[1];
            ok = edge + (side == 0 ? r[1] : r[3]) >= 1.25 * m && Near(pairOuter, 2 * m, 0.75 * m) &&
                 Near(r[1] + r[2], 4 * m, m) && Near(r[2] + r[3], 4 * m, m);
        }
    }
    if (!ok || r[2] < r[1] || r[2] < r[3] || 2 * r[2] < std::min(r[0], r[4])) return false;
    module = (r[1] + 2.0 * r[2] + r[3]) / 8.0;
    return true;
}

bool CrossCheck(const QrImage& image, QrPoint p, QrPoint d, double module, double& offset, double& measured) {
    const int limit = static_cast<int>(7.0 * module) + 4;
    int forward[3];
    int backward[3];
    bool cutForward = false;
    bool cutBackward = false;
    const QrPoint back{-d.x, -d.y};
    const int speck = SpeckLength(module);
    if (WalkRuns(image, p, d, 3, limit, forward, &cutForward, speck) != 3) return false;
    if (WalkRuns(image, p, back, 3, limit, backward, &cutBackward, speck) != 3) return false;
    if (!image.IsInkAt(p.x, p.y)) return false;
    const int runs[5] = {backward[2], backward[1], backward[0] + forward[0] - 1, forward[1], forward[2]};
    // A cut outer run is a finder touching other ink (or the image edge).
    if (!FinderRatio(runs, cutForward || cutBackward, measured)) return false;
    offset = (forward[0] - backward[0]) / 2.0;
    return true;
}

int FindFinders(const QrImage& image, int rowStep, QrFinder* out, int capacity) {
    int count = 0;
    const std::int32_t width = image.Width;
    // Run lengths of one row, starting with a light run (possibly empty).
    runtime::TrackedArray<std::int32_t> runs(static_cast<std::size_t>(width) + 2);
    if (!runs) return 0;
    const std::uint64_t flip = image.InkValue == 1 ? 0 : ~std::uint64_t{0};
    for (std::int32_t y = rowStep / 2; y < image.Height; y += rowStep) {
        const std::uint8_t* row = image.Pixels + static_cast<std::int64_t>(y) * image.BytesPerLine;
        int n = 0;
        bool colour = false;
        runs[0] = 0;
        for (std::int32_t x0 = 0; x0 < width; x0 += 64) {
            // Ink bits of the next 64 pixels, the first most significant;
            // the colour changes found by counting leading bits equal to
            // the run's.  Bytes past the row's last pixel are not read.
            const int pixels = std::min(64, width - x0);
            const std::uint8_t* bytes = row + (x0 >> 3);
            std::uint64_t ink = 0;
            if (pixels == 64) {
                ink = BigEndianWord(bytes);
            } else {
                const int count = (pixels + 7) / 8;
                for (int b = 0; b < 8; ++b) ink = (ink << 8) | (b < count ? bytes[b] : 0u);
            }
            ink ^= flip;
            int used = 0;
            while (used < pixels) {
                const std::uint64_t differs = (colour ? ~ink : ink) << used;
                const int same = std::min(std::countl_zero(differs), pixels - used);
                runs[n] += same;
                used += same;
                if (used < pixels) {
                    colour = !colour;
                    runs[++n] = 0;
                }
            }
        }
        ++n;
        // A one-pixel speck between two long runs joins them.
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (runs[i] == 1 && kept >= 1 && i + 1 < n && runs[kept - 1] >= 4 && runs[i + 1] >= 4) {
                runs[kept - 1] += 1 + runs[i + 1];
                ++i;
                continue;
            }
            runs[kept++] = runs[i];
        }
        n = kept;
        // Dark runs have odd indices; test each dark run that closes five.
        std::int32_t end = 0;
        for (int i = 0; i < n; ++i) {
            end += runs[i];
            if (i % 2 == 0 || i < 5) continue;
            const int* five = &runs[i - 4];
            double module = 0.0;
            if (!FinderRatio(five, true, module)) continue;
            const double cx = end - five[4] - five[3] - five[2] / 2.0;
            bool known = false;
            for (int k = 0; k < count && !known; ++k) {
                known = std::fabs(out[k].Centre.x - cx) < out[k].Module && std::fabs(out[k].Centre.y - y) < 3.0 * out[k].Module;
                if (known) ++out[k].Hits;
            }
            if (known) continue;
            double dy = 0.0, mv = 0.0, dx = 0.0, mh = 0.0, dd = 0.0, md = 0.0;
            constexpr double kHalfRoot2 = 0.70710678118654752;
            const QrPoint start{std::floor(cx) + 0.5, y + 0.5};
            if (!CrossCheck(image, start, {0, 1}, module, dy, mv)) continue;
            const QrPoint mid{start.x, std::floor(start.y + dy) + 0.5};
            if (!CrossCheck(image, mid, {1, 0}, module, dx, mh)) continue;
            const QrPoint centre{std::floor(mid.x + dx) + 0.5, mid.y};
            // Either diagonal: a finder with a damaged corner keeps the other.
            const bool diagonal = CrossCheck(image, centre, {kHalfRoot2, kHalfRoot2}, module, dd, md) ||
                                  CrossCheck(image, centre, {kHalfRoot2, -kHalfRoot2}, module, dd, md);
            if (!diagonal || mv > 1.7 * mh || mh > 1.7 * mv) continue;
            // Chord midpoints of a turned square lie on a slanted line through
            // its centre: alternate the two cross-checks a few more times.
            QrPoint refined{mid.x + dx, start.y + dy};
            for (int round = 0; round < 3; ++round) {
                const QrPoint column{std::floor(refined.x) + 0.5, std::floor(refined.y) + 0.5};
                if (!CrossCheck(image, column, {0, 1}, module, dy, mv)) break;
                const QrPoint across{column.x, std::floor(column.y + dy) + 0.5};
                if (!CrossCheck(image, across, {1, 0}, module, dx, mh)) break;
                refined = {across.x + dx, column.y + dy};
            }
            AddFinder(out, count, capacity, refined, (mv + mh) / 2.0);
        }
    }
    std::sort(out, out + count, [](const QrFinder& a, const QrFinder& b) { return a.Hits > b.Hits; });
    return count;
}

}  // namespace talv::qrcode
