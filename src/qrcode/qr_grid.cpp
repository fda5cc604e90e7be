#include "qrcode/qr_grid.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "qrcode/qr_finder.h"
#include "qrcode/qr_layout.h"
#include "qrcode/qr_tables.h"

namespace talv::qrcode {

namespace {

// Light-dark-light across the alignment pattern's centre, the rings beyond
// dark: returns the centre offset along d from p and the run scale.
bool AlignmentCross(const QrImage& image, QrPoint p, QrPoint d, double module, double& offset) {
    const int limit = static_cast<int>(4.0 * module) + 3;
    int forward[3];
    int backward[3];
    bool cut = false;
    if (!image.IsInkAt(p.x, p.y)) return false;
    const int speck = SpeckLength(module);
    // The outer ring only has to begin: beyond it other dark modules may follow.
    if (WalkRuns(image, p, d, 3, limit, forward, &cut, speck) != 3) return false;
    if (WalkRuns(image, p, {-d.x, -d.y}, 3, limit, backward, &cut, speck) != 3) return false;
    const int centre = forward[0] + backward[0] - 1;
    const int left = backward[1] + centre;
    const int right = centre + forward[1];
    // Edge-to-edge: dark centre plus one light ring is two modules, along
    // any direction up to a factor of 1.5.
    if (left < 1.2 * module || left > 3.4 * module || right < 1.2 * module || right > 3.4 * module) return false;
    if (std::abs(left - right) > 0.6 * (left + right) / 2.0 + 1.0) return false;
    if (centre > 2.2 * module) return false;
    offset = (forward[0] - backward[0]) / 2.0;
    return true;
}

// Modules of the 5 x 5 pattern around centre that match it (of 25).
int TemplateMatches(const QrImage& image, QrPoint centre, QrPoint across, QrPoint down) {
    int matches = 0;
    for (int i = -2; i <= 2; ++i) {
        for (int j = -2; j <= 2; ++j) {
            const bool dark = std::max(std::abs(i), std::abs(j)) != 1;
            const QrPoint p = centre + across * j + down * i;
            matches += image.IsInkAt(p.x, p.y) == dark ? 1 : 0;
        }
    }
    return matches;
}

}  // namespace

bool LocateAlignment(const QrImage& image, QrPoint predicted, double module, double radius, QrPoint across,
                     QrPoint down, QrPoint& found) {
    bool any = false;
    double best = 0.0;
    const int x0 = static_cast<int>(std::floor(predicted.x - radius));
    const int x1 = static_cast<int>(std::ceil(predicted.x + radius));
    const int y0 = static_cast<int>(std::floor(predicted.y - radius));
    const int y1 = static_cast<int>(std::ceil(predicted.y + radius));
    const int step = module >= 4.0 ? 2 : 1;
    for (int y = y0; y <= y1; y += step) {
        if (y < 0 || y >= image.Height) continue;
        for (int x = x0; x <= x1; ++x) {
            // Light pixels are passed sixteen at a time.
            std::uint32_t window = 0;
            while (x <= x1 && (window = image.InkWindow(x, y)) == 0) x += 16;
            if (x > x1) break;
            x += std::countl_zero(static_cast<std::uint16_t>(window));
            if (x > x1) break;
            // Start once per dark run: at its left end.
            if (image.IsInk(x - 1, y) && x > x0) continue;
            // The run's length, up to a limit.
            const int limit = static_cast<int>(2.5 * module) + 2;
            int run = 0;
            while (run < limit && image.IsInk(x + run, y)) ++run;
            const QrPoint p{x + run / 2.0, y + 0.5};
            x += run;
            // In the grid's own directions: light a module away, dark two away.
            auto ink = [&](QrPoint q) { return image.IsInkAt(q.x, q.y); };
            if (ink(p + across) || ink(p - across) || ink(p + down) || ink(p - down) || !ink(p + across * 2.0) ||
                !ink(p - across * 2.0)) {
                continue;
            }
            double dx = 0.0;
            double dy = 0.0;
            if (!AlignmentCross(image, {std::floor(p.x) + 0.5, p.y}, {1, 0}, module, dx)) continue;
            const QrPoint q{std::floor(p.x + dx) + 0.5, p.y};
            if (!AlignmentCross(image, q, {0, 1}, module, dy)) continue;
            const QrPoint r{q.x, std::floor(q.y + dy) + 0.5};
            double dx2 = 0.0;
            if (!AlignmentCross(image, r, {1, 0}, module, dx2)) continue;
            const QrPoint centre{r.x + dx2, r.y};
            const double distance = Length(centre - predicted);
            if (distance > radius || TemplateMatches(image, centre, across, down) < 23) continue;
            if (!any || distance < best) {
                any = true;
                best = distance;
                found = centre;
            }
        }
    }
    return any;
}

namespace {

// The outline must lie about the image (a corner may reach past its edge,
// where the pixels read as light); a map that throws it far away (or to
// infinity) is no grid.
bool GridNearImage(const QrImage& image, const QrHomography& map, int size) {
    if (size <= 0 || size > kMaxSize) return false;
    const double marginX = 0.25 * image.Width + 8.0;
    const double marginY = 0.25 * image.Height + 8.0;
    for (const QrPoint corner : {map.Map(0, 0), map.Map(size, 0), map.Map(size, size), map.Map(0, size)}) {
        if (!(corner.x > -marginX && corner.y > -marginY && corner.x < image.Width + marginX &&
              corner.y < image.Height + marginY)) {
            return false;
        }
    }
    return true;
}

// The module centred at p, with the centres of its right and lower
// neighbours: five samples, a split vote unsure.  Within a module the map is
// as good as affine, so the side samples step along the differences.
void SampleModule(const QrImage& image, QrPoint p, QrPoint right, QrPoint below, bool& dark, bool& unsure) {
    constexpr double kOffset = 0.15;
    const QrPoint across = (right - p) * kOffset;
    const QrPoint down = (below - p) * kOffset;
    int votes = image.IsInkAt(p.x, p.y) ? 1 : 0;
    votes += image.IsInkAt(p.x - across.x, p.y - across.y) ? 1 : 0;
    votes += image.IsInkAt(p.x + across.x, p.y + across.y) ? 1 : 0;
    votes += image.IsInkAt(p.x - down.x, p.y - down.y) ? 1 : 0;
    votes += image.IsInkAt(p.x + down.x, p.y + down.y) ? 1 : 0;
    dark = votes >= 3;
    unsure = votes == 2 || votes == 3;
}

}  // namespace

bool SampleGrid(const QrImage& image, const QrHomography& map, int size, QrMatrix& out) {
    if (!GridNearImage(image, map, size)) return false;
    out.Size = size;
    // Module centres of this row and the next, one beyond the last column.
    QrPoint rows[2][kMaxSize + 1];
    for (int col = 0; col <= size; ++col) rows[0][col] = map.Map(col + 0.5, 0.5);
    for (int row = 0; row < size; ++row) {
        const QrPoint* here = rows[row % 2];
        QrPoint* next = rows[(row + 1) % 2];
        for (int col = 0; col <= size; ++col) next[col] = map.Map(col + 0.5, row + 1.5);
        for (int col = 0; col < size; ++col) {
            bool dark = false;
            bool unsure = false;
            SampleModule(image, here[col], here[col + 1], next[col], dark, unsure);
            out.Set(row, col, dark, unsure);
        }
    }
    return true;
}

namespace {

// Calls visit(row, col) once for each pair of modules (row, col) and
// (col, row) that hold the format and version information: row 8 and
// column 8 beside the three finders (both format copies, in either
// orientation), and the two version blocks.
template <class Visit>
void ForHeaderPairs(int size, Visit visit) {
    for (int i = 0; i < size; ++i) {
        if (i <= 8 || i >= size - 8) visit(8, i);
    }
    if (size < 17 + 4 * 7) return;
    for (int a = size - 11; a < size - 8; ++a) {
        for (int b = 0; b < 6; ++b) visit(a, b);
    }
}

}  // namespace

bool SampleHeader(const QrImage& image, const QrHomography& map, int size, QrMatrix& out) {
    if (!GridNearImage(image, map, size)) return false;
    out.Size = size;
    auto sample = [&](int row, int col) {
        bool dark = false;
        bool unsure = false;
        SampleModule(image, map.Map(col + 0.5, row + 0.5), map.Map(col + 1.5, row + 0.5),
                     map.Map(col + 0.5, row + 1.5), dark, unsure);
        out.Set(row, col, dark, unsure);
    };
    ForHeaderPairs(size, [&](int row, int col) {
        sample(row, col);
        sample(col, row);
    });
    return true;
}

void MirrorHeader(QrMatrix& m) {
    const int n = m.Size;
    ForHeaderPairs(n, [&](int row, int col) {
        std::swap(m.Dark[row * n + col], m.Dark[col * n + row]);
        std::swap(m.Unsure[row * n + col], m.Unsure[col * n + row]);
    });
}

int AddTimingPoints(const QrImage& image, const QrHomography& map, int size, double module, QrGridPoints& points) {
    const int timing = size - 16;  // modules between the separators
    int added = 0;
    for (int edge = 0; edge < 2; ++edge) {
        auto place = [edge](double along) { return edge == 0 ? QrPoint{along, 6.5} : QrPoint{6.5, along}; };
        // From inside one finder's edge row (long enough that the map's
        // error does not matter) to inside the other's: the finder, the
        // separator, the timing modules, the other separator, the finder.
        const QrPoint start = map.Map(place(3.5).x, place(3.5).y);
        const QrPoint end = map.Map(place(size - 3.5).x, place(size - 3.5).y);
        const double length = Length(end - start);
        if (length < 1.0 || !image.IsInkAt(start.x, start.y)) continue;
        const QrPoint d = (end - start) * (1.0 / length);
        int runs[kMaxSize + 4];
        bool cut = false;
        const int wanted = timing + 4;
        const int speck = SpeckLength(module) > 1 ? 6 : 1;
        if (WalkRuns(image, start, d * 0.25, wanted, static_cast<int>(4 * length), runs, &cut, speck) != wanted) {
            continue;
        }
        // Quarter-pixel runs of single modules between the finders.
        bool clean = true;
        for (int i = 1; i <= timing + 2 && clean; ++i) clean = runs[i] >= 1.6 * module && runs[i] <= 7.2 * module;
        if (!clean) continue;
        double t = runs[0] + runs[1];
        for (int i = 2; i <= timing + 1; ++i) {
            if (i % 2 == 0) {
                // Only the position along the line is measured.
                points.Add(place(6 + i + 0.5), start + d * ((t + runs[i] / 2.0) / 4.0), edge == 0 ? 1 : 2);
                ++added;
            }
            t += runs[i];
        }
    }
    return added;
}

int AddEdgePoints(const QrImage& image, const QrHomography& map, int size, double module, int first, int last,
                  QrGridPoints& points) {
    int added = 0;
    const int speck = SpeckLength(module) > 1 ? 6 : 1;
    for (int edge = 0; edge < 2; ++edge) {
        for (int k = first; k <= last; ++k) {
            // From a module out in the quiet zone, inwards to the first ink.
            auto place = [&](double out) { return edge == 0 ? QrPoint{size + out, k + 0.5} : QrPoint{k + 0.5, size + out}; };
            const QrPoint start = map.Map(place(1.0).x, place(1.0).y);
            const QrPoint inner = map.Map(place(-1.0).x, place(-1.0).y);
            const double length = Length(inner - start);
            if (length < 1.0) continue;
            const QrPoint d = (inner - start) * (1.0 / length);
            int runs[2];
            bool cut = false;
            if (image.IsInkAt(start.x, start.y) ||
                WalkRuns(image, start, d * 0.25, 2, static_cast<int>(4 * length), runs, &cut, speck) != 2) {
                continue;
            }
            const double reach = runs[0] / 4.0;
            if (std::fabs(reach - length / 2.0) > 0.5 * length / 2.0) continue;
            // Only the position across the edge is measured.
            points.Add(place(0.0), start + d * reach, edge == 0 ? 1 : 2);
            ++added;
        }
    }
    return added;
}

QrHomography ThroughAlignment(const QrImage& image, const QrHomography& base, int size, double module,
                              QrGridPoints& points, int provisional) {
    const int version = (size - 17) / 4;
    const QrAlignmentRow& row = kAlignmentTable[version - 1];
    QrHomography map = base;
    int found = 0;
    // The module steps of the grid about a place, from the map.
    auto find = [&](QrPoint at, double radius, int replace) {
        const QrPoint p = map.Map(at.x, at.y);
        const QrPoint across = map.Map(at.x + 1.0, at.y) - p;
        const QrPoint down = map.Map(at.x, at.y + 1.0) - p;
        QrPoint centre;
        if (!LocateAlignment(image, p, module, radius, across, down, centre)) return;
        if (replace >= 0 && replace < points.Count) {
            points.Points[replace] = {at, centre, 3};
        } else {
            points.Add(at, centre);
        }
        // Refit after each of the first few, then after every fourth.
        ++found;
        QrHomography fitted;
        if ((found <= 4 || found % 4 == 0) && points.Count >= 4 && points.Fit(fitted)) map = fitted;
    };
    find({size - 6.5, size - 6.5}, std::max(5.0 * module, 0.12 * size * module), provisional);
    if (version < 7) return map;
    // The others by their distance (in alignment steps) from the nearest finder.
    struct Place {
        QrPoint Where;
        int Distance;
    };
    Place places[7 * 7];
    int placeCount = 0;
    const int last = row.Count - 1;
    for (int i = 0; i <= last; ++i) {
        for (int j = 0; j <= last; ++j) {
            if ((i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0) || (i == last && j == last)) {
                continue;
            }
            const int steps = std::min({i + j, i + last - j, last - i + j});
            places[placeCount++] = {{row.Centres[j] + 0.5, row.Centres[i] + 0.5}, steps};
        }
    }
    std::sort(places, places + placeCount, [](const Place& a, const Place& b) { return a.Distance < b.Distance; });
    for (int k = 0; k < placeCount; ++k) find(places[k].Where, 2.0 * module, -1);
    QrHomography fitted;
    if (found > 4 && found % 4 != 0 && points.Fit(fitted)) map = fitted;
    return map;
}

int ReadVersionAt(const QrImage& image, const QrHomography& map, int size) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    for (int i = 0; i < 18; ++i) {
        const int a = size - 11 + i % 3;
        const int b = i / 3;
        const QrPoint upper = map.Map(a + 0.5, b + 0.5);
        const QrPoint lower = map.Map(b + 0.5, a + 0.5);
        first |= (image.IsInkAt(upper.x, upper.y) ? 1u : 0u) << i;
        second |= (image.IsInkAt(lower.x, lower.y) ? 1u : 0u) << i;
    }
    return DecodeVersion(first, second);
}

}  // namespace talv::qrcode
