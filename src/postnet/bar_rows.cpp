#include "postnet/bar_rows.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace talv::postnet {

namespace {

// A bar is far shorter than this; longer blobs are lines, frames or text.
constexpr std::int32_t kMaxBarExtent = 256;
constexpr std::int32_t kCellShift = 3;  // 8 x 8 pixel cells
// A row holds at most 62 bars and a few blobs beside them; larger groups
// are text or texture.
constexpr std::uint32_t kMaxRowBlobs = 4 * 62;
// Neighbour candidates looked at in one step of the search (two calls of
// its look): ranges are short, so wider steps waste more than they save.
constexpr std::size_t kScanWidth = 2;

struct Candidate {
    float X;  // centre (halves of pixels: exact in single precision)
    float Y;
    std::int16_t Width;  // of the box: at most kMaxBarExtent
    std::int16_t Height;
    std::uint32_t Blob;
};

// What the neighbour search found for a candidate.
struct Nearest {
    std::int32_t First;  // doubled distances squared
    std::int32_t Second;
    std::int32_t Twin;
    std::int16_t NearDx, NearDy;  // doubled steps to the nearest compatible neighbour
    std::int16_t TwinDx, TwinDy;  // and to the nearest of about the same size

    float NearX() const { return static_cast<float>(NearDx) / 2; }
    float NearY() const { return static_cast<float>(NearDy) / 2; }
    float TwinX() const { return static_cast<float>(TwinDx) / 2; }
    float TwinY() const { return static_cast<float>(TwinDy) / 2; }
};

// Bars of one height in a row have their centres on one line.
// (Written on values so that it compiles without branches.)
bool Twins(std::int32_t a, std::int32_t b) { return a < b ? 5 * a >= 4 * b : 5 * b >= 4 * a; }

// A monotone stand-in for the angle of (x, y) over the full turn, in [0, 4).
double DiamondAngle(double x, double y) {
    if (y >= 0) return x >= 0 ? y / (x + y) : 1 - x / (y - x);
    return x < 0 ? 2 - y / (-x - y) : 3 + x / (x - y);
}

// The direction of the row: the most common direction from the members to
// their twins, averaged over its neighbourhood.  Directions are taken as
// doubled angles (a line has no sense), without trigonometry per member.
double RowAngle(const std::vector<Nearest>& nearest, const std::vector<std::uint32_t>& members) {
    constexpr int kBins = 32;
    auto doubled = [](const Nearest& c, double& x, double& y) {
        const float tx = c.TwinX(), ty = c.TwinY();
        const double r2 = tx * tx + ty * ty;
        if (r2 == 0) return false;
        x = (tx * tx - ty * ty) / r2;
        y = 2 * tx * ty / r2;
        return true;
    };
    auto binOf = [](double x, double y) { return std::min(static_cast<int>(DiamondAngle(x, y) * kBins / 4), kBins - 1); };
    // Each member's direction is found once; the second pass sums those
    // near the most common one.
    struct Direction {
        double X;
        double Y;
        int Bin;
    };
    std::vector<Direction> directions;
    directions.reserve(members.size());
    int histogram[kBins] = {};
    double x = 0, y = 0;
    for (const std::uint32_t m : members) {
        if (!doubled(nearest[m], x, y)) continue;
        directions.push_back(Direction{x, y, binOf(x, y)});
        ++histogram[directions.back().Bin];
    }
    int best = 0;
    for (int b = 1; b < kBins; ++b) {
        if (histogram[b] > histogram[best]) best = b;
    }
    double sx = 0, sy = 0;
    for (const Direction& d : directions) {
        if (std::min((d.Bin - best + kBins) % kBins, (best - d.Bin + kBins) % kBins) > 1) continue;
        sx += d.X;
        sy += d.Y;
    }
    return 0.5 * std::atan2(sy, sx);
}

std::uint32_t Root(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Tall and short bars differ by less than this factor in width + height,
// give or take a pixel on either side of the smaller box: at 2 px bars a
// turned short bar may come out one pixel wide.
bool Compatible(std::int32_t a, std::int32_t b) { return a < b ? 3 * a + 2 >= b : 3 * b + 2 >= a; }

struct Placement {
    double Along;   // centre along the row's direction
    double Across;  // and across it
    double Extent;  // of the box across the row
};

// The bars of a row stand on one edge, the baseline: a tall and a short bar
// have their centres apart across the row by half their difference in
// height, however tall the bars are drawn; bars of one height have them on
// one line.  Either edge may be the baseline (the row may be upside down),
// and noise on one edge of a bar leaves the other.
bool OnCommonEdge(const Placement& a, const Placement& b, double tolerance) {
    const double across = a.Across - b.Across;
    const double shift = (a.Extent - b.Extent) / 2;
    return std::fabs(across - shift) <= tolerance || std::fabs(across + shift) <= tolerance;
}

// Whether a run along the row for the pitch holds kMinRowBars blobs.  Each
// step goes to the next blob along the row on a common edge with it, one
// pitch on; a blob between them breaks the run, blobs at one place along the
// row (pieces of a bar) do not.  Text, whose letters are spaced unevenly and
// whose words are short, makes short runs.  The look ends as soon as the
// answer is known.
bool HasRun(const std::vector<Placement>& placed, double pitch, std::vector<int>& run) {
    const double tolerance = std::max(1.25, 0.15 * pitch);
    const double edgeTolerance = 0.5 * pitch + 1;
    const std::size_t n = placed.size();
    run.assign(n, 1);
    int longest = 1;
    for (std::size_t i = 1; i < n; ++i) {
        // A run grows by one blob at most per blob still to come.
        if (static_cast<std::size_t>(longest) + (n - i) < static_cast<std::size_t>(kMinRowBars)) return false;
        for (std::size_t j = i; j-- > 0;) {
            const double d = placed[i].Along - placed[j].Along;
            if (d > pitch + tolerance) break;
            if (!OnCommonEdge(placed[i], placed[j], edgeTolerance) || d < tolerance) continue;
            if (d < pitch - tolerance) break;  // a blob between
            run[i] = std::max(run[i], run[j] + 1);
        }
        longest = std::max(longest, run[i]);
        if (longest >= kMinRowBars) return true;
    }
    return longest >= kMinRowBars;
}

// Along the row's direction the members' centres hold a run of at least
// kMinRowBars blobs spaced by one pitch.  The pitches tried are the steps to
// the members' nearest neighbours, seen along the axis.  Text, whose letters
// are spaced unevenly and whose words are short, breaks the run.
bool EvenlyPitched(const std::vector<Candidate>& candidates, const std::vector<Nearest>& nearest,
                   const std::vector<std::uint32_t>& members) {
    const double n = static_cast<double>(members.size());
    double mx = 0, my = 0;
    for (const std::uint32_t m : members) {
        mx += candidates[m].X;
        my += candidates[m].Y;
    }
    mx /= n;
    my /= n;
    const double angle = RowAngle(nearest, members);
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double acrossX = std::fabs(uy), acrossY = std::fabs(ux);  // a box's extent across the row per side
    std::vector<Placement> placed;
    std::vector<int> steps;  // half pixels
    placed.reserve(members.size());
    steps.reserve(members.size());
    for (const std::uint32_t m : members) {
        const Candidate& c = candidates[m];
        placed.push_back(Placement{(c.X - mx) * ux + (c.Y - my) * uy, (c.Y - my) * ux - (c.X - mx) * uy,
                                   c.Width * acrossX + c.Height * acrossY});
        const Nearest& near = nearest[m];
        steps.push_back(static_cast<int>(std::lround(2 * std::fabs(near.NearX() * ux + near.NearY() * uy))));
    }
    std::sort(placed.begin(), placed.end(), [](const Placement& a, const Placement& b) { return a.Along < b.Along; });
    std::vector<int> run;
    // The three steps most members share are tried as the pitch; one that
    // fewer than a quarter of a row share is not.
    std::sort(steps.begin(), steps.end());
    std::vector<std::pair<std::size_t, int>> shared;  // members, step
    for (std::size_t i = 0; i < steps.size();) {
        std::size_t j = i;
        while (j < steps.size() && steps[j] == steps[i]) ++j;
        if (steps[i] >= 4 && j - i >= static_cast<std::size_t>(kMinRowBars / 4)) shared.emplace_back(j - i, steps[i]);
        i = j;
    }
    std::sort(shared.begin(), shared.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    if (shared.size() > 3) shared.resize(3);
    for (const auto& [members, step] : shared) {
        if (HasRun(placed, step / 2.0, run)) return true;
    }
    return false;
}

}  // namespace

void MarkBarRows(const std::vector<InkBlob>& blobs, std::vector<std::uint8_t>& keep) {
    keep.assign(blobs.size(), 0);
    try {
        auto qualifies = [](const InkBlob& b) {
            const std::int64_t w = static_cast<std::int64_t>(b.Right) - b.Left;
            const std::int64_t h = static_cast<std::int64_t>(b.Bottom) - b.Top;
            return w + h >= kMinBarSize && w <= kMaxBarExtent && h <= kMaxBarExtent && b.Left >= 0 && b.Top >= 0;
        };
        std::int64_t maxX = 0, maxY = 0;
        std::size_t qualified = 0;
        for (const InkBlob& b : blobs) {
            if (!qualifies(b)) continue;
            ++qualified;
            maxX = std::max<std::int64_t>(maxX, b.Right);
            maxY = std::max<std::int64_t>(maxY, b.Bottom);
        }
        if (qualified < static_cast<std::size_t>(kMinRowBars)) return;

        // Candidates in the order of the cell of their centre: each cell's
        // are contiguous, found through the index of its first.
        const std::int64_t columns = (maxX >> kCellShift) + 1;
        const std::int64_t rows = (maxY >> kCellShift) + 1;
        auto cellOf = [columns](const InkBlob& b) {
            const std::int64_t cx = (static_cast<std::int64_t>(b.Left) + b.Right) / 2;
            const std::int64_t cy = (static_cast<std::int64_t>(b.Top) + b.Bottom) / 2;
            return static_cast<std::size_t>((cy >> kCellShift) * columns + (cx >> kCellShift));
        };
        std::vector<std::uint32_t> first(static_cast<std::size_t>(columns * rows) + 1, 0);
        for (const InkBlob& b : blobs) {
            if (qualifies(b)) ++first[cellOf(b) + 1];
        }
        for (std::size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
        std::vector<Candidate> candidates(qualified);
        {
            // Each cell's index runs on to the next cell's first while it is
            // filled, and is moved back by one cell after.
            std::uint32_t* fill = first.data();
            for (std::size_t i = 0; i < blobs.size(); ++i) {
                const InkBlob& b = blobs[i];
                if (!qualifies(b)) continue;
                const std::int64_t w = static_cast<std::int64_t>(b.Right) - b.Left;
                const std::int64_t h = static_cast<std::int64_t>(b.Bottom) - b.Top;
                candidates[fill[cellOf(b)]++] = Candidate{static_cast<float>((static_cast<double>(b.Left) + b.Right) / 2),
                                                          static_cast<float>((static_cast<double>(b.Top) + b.Bottom) / 2),
                                                          static_cast<std::int16_t>(w),
                                                          static_cast<std::int16_t>(h),
                                                          static_cast<std::uint32_t>(i)};
            }
            for (std::size_t k = first.size() - 1; k > 0; --k) first[k] = first[k - 1];
            first[0] = 0;
        }
        // The search runs over doubled centres in integers, kept compact: it
        // is the reader's costliest step on pages full of small blobs.
        struct Point {
            std::int32_t X2;
            std::int32_t Y2;
            std::int32_t Size;
            std::int32_t Reach2;  // doubled reach, squared: below 2^21 for boxes of kMaxBarExtent
        };
        std::vector<Point> points;
        points.reserve(candidates.size() + kScanWidth);
        for (const Candidate& c : candidates) {
            // Less than its width + height and less than four and a half of
            // its widths, a pixel added: enough for the diagonal step to a bar
            // of the other height, whose centre may lie a pitch and a half
            // across the row where bars are drawn tall.  At a slant the
            // smaller box side grows and stops counting.
            const std::int32_t size = c.Width + c.Height;
            const double reach = std::min(1.2 * size + 2, 4.5 * (std::min(c.Width, c.Height) + 1));
            points.push_back(Point{static_cast<std::int32_t>(2 * c.X), static_cast<std::int32_t>(2 * c.Y), size,
                                   static_cast<std::int32_t>(4 * reach * reach) + 1});
        }
        points.insert(points.end(), kScanWidth, Point{0, 0, 0, -1});

        // Each candidate joins its nearest compatible neighbours: in a row of
        // bars those are the bars beside it, whose pitch is at most about
        // the size of the smaller bars.  A pair lies within the reach of both
        // its blobs and is found once, from the earlier in cell order.
        // Doubled steps lie within twice the reach.
        std::vector<Nearest> nearest(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::int32_t reach2 = points[i].Reach2;
            nearest[i] = Nearest{reach2, reach2, reach2, 0, 0, 0, 0};
        }
        struct Pair {
            std::uint32_t A;
            std::uint32_t B;
            std::int32_t Distance2;
        };
        std::vector<Pair> pairs;
        pairs.reserve(2 * candidates.size());
        // Without branches: which neighbour is nearer is anybody's guess.
        auto offer = [&nearest](std::size_t i, bool twins, std::int32_t dx, std::int32_t dy, std::int32_t d2) {
            Nearest& n = nearest[i];
            const bool nearer = d2 < n.First;
            n.Second = nearer ? n.First : (d2 < n.Second ? d2 : n.Second);
            n.First = nearer ? d2 : n.First;
            n.NearDx = nearer ? static_cast<std::int16_t>(dx) : n.NearDx;
            n.NearDy = nearer ? static_cast<std::int16_t>(dy) : n.NearDy;
            const bool twin = twins && d2 < n.Twin;
            n.Twin = twin ? d2 : n.Twin;
            n.TwinDx = twin ? static_cast<std::int16_t>(dx) : n.TwinDx;
            n.TwinDy = twin ? static_cast<std::int16_t>(dy) : n.TwinDy;
        };
        std::vector<std::uint32_t> hit(64);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Point pa = points[i];
            const double reach = std::sqrt(static_cast<double>(pa.Reach2)) / 2;
            const double x = pa.X2 / 2.0, y = pa.Y2 / 2.0;
            const std::int64_t cellY = static_cast<std::int64_t>(y) >> kCellShift;
            const std::int64_t cx0 = std::max<std::int64_t>(static_cast<std::int64_t>(x - reach) >> kCellShift, 0);
            const std::int64_t cx1 = std::min<std::int64_t>(static_cast<std::int64_t>(x + reach) >> kCellShift, columns - 1);
            const std::int64_t cy1 = std::min<std::int64_t>(static_cast<std::int64_t>(y + reach) >> kCellShift, rows - 1);
            // The neighbours within reach are gathered first, then paired.  The
            // ranges are short and of every length, so they are looked at two
            // candidates at a time without a branch per candidate; the padding
            // after the last point is never within reach.
            std::size_t hits = 0;
            for (std::int64_t cy = cellY; cy <= cy1; ++cy) {
                std::size_t from = first[static_cast<std::size_t>(cy * columns + cx0)];
                const std::size_t to = first[static_cast<std::size_t>(cy * columns + cx1) + 1];
                if (cy == cellY) from = std::max(from, i + 1);
                if (to > from && hits + (to - from) + kScanWidth > hit.size()) hit.resize(hits + (to - from) + kScanWidth);
                auto look = [&](std::size_t k) {
                    const Point b = points[k];
                    const std::int64_t dx = b.X2 - pa.X2, dy = b.Y2 - pa.Y2;
                    // Checked in 64 bits; a pair within the reaches fits in 32.
                    const std::int64_t d2 = dx * dx + dy * dy;
                    hit[hits] = static_cast<std::uint32_t>(k);
                    hits += static_cast<std::size_t>((k < to) & (d2 <= pa.Reach2) & (d2 <= b.Reach2) &
                                                     Compatible(pa.Size, b.Size));
                };
                for (std::size_t j = from; j < to; j += kScanWidth) {
                    look(j);
                    look(j + 1);
                }
            }
            for (std::size_t h = 0; h < hits; ++h) {
                const std::uint32_t j = hit[h];
                const Point b = points[j];
                const std::int32_t dx = b.X2 - pa.X2, dy = b.Y2 - pa.Y2;
                const std::int32_t d2 = dx * dx + dy * dy;
                pairs.push_back(Pair{static_cast<std::uint32_t>(i), j, d2});
                const bool twins = Twins(pa.Size, b.Size);
                offer(i, twins, dx, dy, d2);
                offer(j, twins, -dx, -dy, d2);
            }
        }
        // The bars on either side, up to the diagonal step to a bar of the
        // other height.  The second nearest sets the reach, so that a blob
        // off the row (a stub cut off a bar) does not hide them.
        // A pair links within 1.6 times that: 100 d2 <= 256 limit, in integers
        // (limits stay below 2^23).
        std::vector<std::int32_t> limit(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const Nearest& n = nearest[i];
            const std::int32_t second = n.Second < points[i].Reach2 ? n.Second : n.First;
            limit[i] = std::min(second, 3 * n.First);
        }
        std::vector<std::uint32_t> parent(candidates.size());
        for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<std::uint32_t>(i);
        for (const Pair& p : pairs) {
            const std::int64_t both = std::min(limit[p.A], limit[p.B]);
            if (100 * static_cast<std::int64_t>(p.Distance2) > 256 * both) continue;
            const std::uint32_t ra = Root(parent, p.A);
            const std::uint32_t rb = Root(parent, p.B);
            if (ra != rb) parent[std::max(ra, rb)] = std::min(ra, rb);
        }

        // Rows long enough and evenly pitched keep their blobs.
        std::vector<std::uint32_t> count(candidates.size(), 0);
        for (std::size_t i = 0; i < candidates.size(); ++i) ++count[Root(parent, static_cast<std::uint32_t>(i))];
        std::vector<std::vector<std::uint32_t>> rowMembers;
        std::vector<std::int32_t> rowOf(candidates.size(), -1);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::uint32_t root = Root(parent, static_cast<std::uint32_t>(i));
            if (count[root] < static_cast<std::uint32_t>(kMinRowBars) || count[root] > kMaxRowBlobs) continue;
            if (rowOf[root] < 0) {
                rowOf[root] = static_cast<std::int32_t>(rowMembers.size());
                rowMembers.emplace_back();
            }
            rowMembers[static_cast<std::size_t>(rowOf[root])].push_back(static_cast<std::uint32_t>(i));
        }
        for (const std::vector<std::uint32_t>& members : rowMembers) {
            if (!EvenlyPitched(candidates, nearest, members)) continue;
            for (const std::uint32_t m : members) keep[candidates[m].Blob] = 1;
        }
    } catch (const std::bad_alloc&) {
        // Without memory for the look, every blob is kept and the reader
        // fails where it would have.
        keep.assign(blobs.size(), 1);
    }
}

}  // namespace talv::postnet
