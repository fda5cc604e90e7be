/*
 * Turns single ink blobs into line regions and merges the regions of a cluster that run along a
 * common direction. A region starts as one blob with a point for its axis. Analyse takes the
 * cluster's direction from a histogram of angles, lays the axes along it, replaces the links by
 * ones weighed against that direction and merges along them, cheapest first. A weight of 0 means
 * no link, both here and in the clustering. Weighing and merging change regions in place, and
 * links hold bare pointers to them, so a region may be freed only after its links are gone. Split
 * then leaves at most one region in each cluster.
 */
#include "postnet/line_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <set>
#include <unordered_map>

#include "postnet/profile.h"

namespace talv::postnet {

namespace {

// AddAngle's lowest value is 16 - 15.7, cut to bin 0, and its highest 16 + 15.7 + 0.7852, cut to
// bin 32, so 33 bins hold all angles at the offsets used here. A larger factor or offset needs
// more bins.
constexpr int kDirectionBins = 33;
// For bins 0 to 32 this makes |Dx| + |Dy| equal 16 in Analyse. WeightWithDirection divides by a
// literal 16 to undo that scale, so the two must change together.
constexpr std::int32_t kDirectionLength = 16;

std::int64_t Abs(std::int64_t value) { return value < 0 ? -value : value; }

// Results are worked out in 64 bits and saturate here; a plain cast could turn a huge weight or
// deviation into a small or negative one.
std::int32_t Clamp32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int64_t NonZero(std::int64_t value) { return value == 0 ? 1 : value; }

// The blob lists of a region are kept in this order, which std::merge requires of both its inputs.
// Sequence settles equal boxes, so the result does not hang on which region absorbed the other.
bool BlobBefore(const InkBlob& a, const InkBlob& b) {
    if (a.Top != b.Top) return a.Top < b.Top;
    if (a.Left != b.Left) return a.Left < b.Left;
    if (a.Right != b.Right) return a.Right < b.Right;
    if (a.Bottom != b.Bottom) return a.Bottom < b.Bottom;
    return a.Sequence < b.Sequence;
}

// Sequence keeps two links of equal weight distinct. Without it the set in LinkQueue would drop
// the second one as a duplicate.
bool LinkBefore(const RegionLink& a, const RegionLink& b) {
    if (a.Weight != b.Weight) return a.Weight < b.Weight;
    return a.Sequence < b.Sequence;
}

// The gap is negative where the boxes overlap on this axis, so callers raise it to 0 before
// adding. Right is exclusive: a box ending at 10 and one starting at 14 are 4 apart.
template <class Box>
std::int64_t HorizontalGap(const LineRegion& r, const Box& q) {
    return std::max<std::int64_t>(static_cast<std::int64_t>(q.Left) - r.Right,
                                  static_cast<std::int64_t>(r.Left) - q.Right);
}

template <class Box>
std::int64_t VerticalGap(const LineRegion& r, const Box& q) {
    return std::max<std::int64_t>(static_cast<std::int64_t>(q.Top) - r.Bottom,
                                  static_cast<std::int64_t>(r.Top) - q.Bottom);
}

// Difference of the boxes' sizes plus their gaps, or 0 when too far apart:
// the gaps within four of r's thicknesses, the whole within four of the
// thicker's, so that a short bar beside a tall one three times its height
// still links.
std::int64_t BoxDistance(const LineRegion& r, const LineRegion& q) {
    // Take a 2 x 12 bar (thickness 7) and a 2 x 4 bar (thickness 3) inside its rows, 3 pixels
    // away: d = 0 + 8 + 3 = 11. The gap of 3 is within 4 * 7 and 4 * 3, and 11 is within 4 * 7, so
    // both call orders return 11.
    const std::int64_t wr = static_cast<std::int64_t>(r.Right) - r.Left;
    const std::int64_t wq = static_cast<std::int64_t>(q.Right) - q.Left;
    const std::int64_t hr = static_cast<std::int64_t>(r.Bottom) - r.Top;
    const std::int64_t hq = static_cast<std::int64_t>(q.Bottom) - q.Top;
    const std::int64_t gaps =
        std::max<std::int64_t>(HorizontalGap(r, q), 0) + std::max<std::int64_t>(VerticalGap(r, q), 0);
    const std::int64_t d = Abs(wr - wq) + Abs(hr - hq) + gaps;
    const std::int64_t thicker = std::max(r.Thickness, q.Thickness);
    return gaps <= 4 * static_cast<std::int64_t>(r.Thickness) && d <= 4 * thicker ? d : 0;
}

template <class Box>
void JoinBox(RegionCluster& c, const Box& box) {
    JoinClusterBox(c, box.Top, box.Bottom, box.Left, box.Right);
}

// A vector pointing left is turned round, so (-10, -10) counts like (10, 10): 10 * 0.785 + 16 =
// 23.85, bin 23. A zero vector would count as horizontal, bin 16, which is why Analyse leaves out
// regions whose axis is still a point.
void AddAngle(Profile& histogram, std::int64_t vx, std::int64_t vy, double offset) {
    if (vx < 0) {
        vx = -vx;
        vy = -vy;
    }
    const double bin = 10.0 * std::atan2(static_cast<double>(vy), static_cast<double>(vx)) + offset + 16.0;
    const std::int32_t index = static_cast<std::int32_t>(bin);
    histogram.AddRange(index, index + 1, 1);
}

// Axis and thickness along the cluster's direction, through the box centre.
void SetAxisFromDirection(LineRegion& r, std::int32_t dx, std::int32_t dy) {
    const std::int64_t w = static_cast<std::int64_t>(r.Right) - r.Left;
    const std::int64_t h = static_cast<std::int64_t>(r.Bottom) - r.Top;
    if (dx == 0) {
        r.Thickness = Clamp32(w);
    } else if (dy == 0) {
        r.Thickness = Clamp32(h);
    } else {
        // The extent across the direction, as a mean of width and height weighted by the opposite
        // components. A 2 x 12 box along (8, 8) gets (16 + 96) / 16 = 7.
        r.Thickness = Clamp32((Abs(w * dy) + Abs(h * dx)) / NonZero(Abs(dx) + Abs(dy)));
    }
    SetAxisAlong(r, dx, dy, (static_cast<std::int64_t>(r.Left) + r.Right) / 2,
                 (static_cast<std::int64_t>(r.Top) + r.Bottom) / 2);
}

// Each coordinate counts by its share of the direction: along (16, 0) only the difference in x
// matters. The values are scaled by the direction, so they serve for comparing with each other and
// not as pixels.
std::int64_t DirectionalDistance(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by, std::int64_t dx,
                                 std::int64_t dy) {
    return Abs((ax - bx) * dx) + Abs((ay - by) * dy);
}

// A absorbs B along the cluster's direction.
void MergeWithDirection(LineRegion& a, LineRegion& b, std::int32_t dx, std::int32_t dy) {
    // A cluster without a direction has Dx and Dy of 0; the guard keeps the divisions below
    // defined.
    const std::int64_t sumDir = NonZero(Abs(dx) + Abs(dy));
    const std::int64_t ha = static_cast<std::int64_t>(a.Bottom) - a.Top;
    const std::int64_t wa = static_cast<std::int64_t>(a.Right) - a.Left;
    const std::int64_t hb = static_cast<std::int64_t>(b.Bottom) - b.Top;
    const std::int64_t wb = static_cast<std::int64_t>(b.Right) - b.Left;
    // The lengths along the direction, used as weights: a long line keeps its thickness and centre
    // when a stray bar joins it. With thickness 12 over length 20 and thickness 5 over length 2,
    // the result is 250 / 22 = 11. All this must be worked out before a's box is widened below.
    const std::int64_t ea = (Abs(ha * dy) + Abs(wa * dx)) / sumDir;
    const std::int64_t eb = (Abs(hb * dy) + Abs(wb * dx)) / sumDir;
    const std::int64_t sumE = NonZero(ea + eb);
    a.Thickness =
        Clamp32((static_cast<std::int64_t>(b.Thickness) * eb + static_cast<std::int64_t>(a.Thickness) * ea) / sumE);
    a.Deviation = Clamp32(static_cast<std::int64_t>(a.Deviation) + b.Deviation);
    const std::int64_t cx =
        ((static_cast<std::int64_t>(a.Left) + a.Right) * ea + (static_cast<std::int64_t>(b.Left) + b.Right) * eb) /
        (2 * sumE);
    const std::int64_t cy =
        ((static_cast<std::int64_t>(a.Top) + a.Bottom) * ea + (static_cast<std::int64_t>(b.Top) + b.Bottom) * eb) /
        (2 * sumE);

    a.Top = std::min(a.Top, b.Top);
    a.Bottom = std::max(a.Bottom, b.Bottom);
    a.Left = std::min(a.Left, b.Left);
    a.Right = std::max(a.Right, b.Right);
    std::vector<InkBlob> blobs;
    blobs.reserve(a.Blobs.size() + b.Blobs.size());
    std::merge(a.Blobs.begin(), a.Blobs.end(), b.Blobs.begin(), b.Blobs.end(), std::back_inserter(blobs), BlobBefore);
    a.Blobs.swap(blobs);

    // The new axis spans the outermost of the four old ends: p is the end farthest from the common
    // centre, q the end farthest from p. a's own ends are still the old ones here, since its axis
    // is set last.
    const std::int64_t ends[4][2] = {{a.X1, a.Y1}, {a.X2, a.Y2}, {b.X1, b.Y1}, {b.X2, b.Y2}};
    int p = 0;
    for (int k = 1; k < 4; ++k) {
        if (DirectionalDistance(ends[k][0], ends[k][1], cx, cy, dx, dy) >
            DirectionalDistance(ends[p][0], ends[p][1], cx, cy, dx, dy)) {
            p = k;
        }
    }
    int q = 0;
    for (int k = 1; k < 4; ++k) {
        if (DirectionalDistance(ends[k][0], ends[k][1], ends[p][0], ends[p][1], dx, dy) >
            DirectionalDistance(ends[q][0], ends[q][1], ends[p][0], ends[p][1], dx, dy)) {
            q = k;
        }
    }
    std::int64_t ux = ends[q][0] - ends[p][0];
    std::int64_t uy = ends[q][1] - ends[p][1];
    const std::int64_t ax = static_cast<std::int64_t>(a.X2) - a.X1;
    const std::int64_t ay = static_cast<std::int64_t>(a.Y2) - a.Y1;
    std::int64_t bx = static_cast<std::int64_t>(b.X2) - b.X1;
    std::int64_t by = static_cast<std::int64_t>(b.Y2) - b.Y1;
    // The signs of the axes are arbitrary. They are compared on the direction's longer component
    // and flipped to agree; otherwise two opposite axes would cancel in the sum below.
    const bool alongY = Abs(dx) < Abs(dy);
    auto major = [alongY](std::int64_t x, std::int64_t y) { return alongY ? y : x; };
    if ((major(bx, by) < 0 && major(ax, ay) > 0) || (major(bx, by) > 0 && major(ax, ay) < 0)) {
        bx = -bx;
        by = -by;
    }
    // Adding the unscaled axis vectors lets the longer region weigh more in the new direction.
    const std::int64_t sx = ax + bx;
    const std::int64_t sy = ay + by;
    if ((major(sx, sy) < 0 && major(ux, uy) > 0) || (major(sx, sy) > 0 && major(ux, uy) < 0)) {
        ux = -ux;
        uy = -uy;
    }
    // The cross product is 0 when the span between the outer ends runs parallel to the summed axes
    // and grows with the bend between them. For s = (30, 0) and u = (40, 2) it adds 60.
    a.Deviation = Clamp32(static_cast<std::int64_t>(a.Deviation) + Abs(sx * uy - sy * ux));
    // Once the gathered bend outgrows the line's size, a region of more than five blobs is fitted
    // anew. With thickness 10, the figures above compare 2 * (42 + 20) = 124 with 60, so the axis
    // is just set along (40 + 60, 2 + 0).
    if (2 * (Abs(ux) + Abs(uy) + 2 * static_cast<std::int64_t>(a.Thickness)) < a.Deviation && a.BlobCount() > 5) {
        Fit(a, 0, 0);
    } else {
        SetAxisAlong(a, ux + 2 * sx, uy + 2 * sy, cx, cy);
    }
}

// The sum of both components, not the Euclidean length, and at least 1 so that a point axis still
// gives a usable limit.
std::int64_t AxisLength(const LineRegion& r) {
    return std::max<std::int64_t>(
        Abs(static_cast<std::int64_t>(r.X2) - r.X1) + Abs(static_cast<std::int64_t>(r.Y2) - r.Y1), 1);
}

// Regions whose boxes lie farther apart than eight times the longer axis
// never link; without a deviation to refit, the weight need not be computed.
bool TooFarApart(const LineRegion& a, const LineRegion& b) {
    // A refit during weighing may lengthen the axis and so raise the limit; such a pair has to go
    // through the full weighing.
    if (a.Deviation > 0 || b.Deviation > 0) return false;
    const std::int64_t gap =
        std::max<std::int64_t>(VerticalGap(a, b), 0) + std::max<std::int64_t>(HorizontalGap(a, b), 0);
    // This is the final gap test of WeightWithDirection made early. The factor 8 must match there
    // and in NeighbourPairs, or links would be lost or weighed for nothing.
    return gap > 8 * std::max(AxisLength(a), AxisLength(b));
}

// The pairs (i, j), i < j, of the cluster's regions that are not too far
// apart to link, in the order i, then j.  A sweep along the cluster's longer
// side skips the pairs whose gap alone exceeds eight times the longest axis.
std::vector<std::pair<std::size_t, std::size_t>> NeighbourPairs(const RegionCluster& cluster) {
    const auto& regions = cluster.Regions;
    const bool alongX = static_cast<std::int64_t>(cluster.Right) - cluster.Left >=
                        static_cast<std::int64_t>(cluster.Bottom) - cluster.Top;
    auto low = [alongX](const LineRegion& r) { return static_cast<std::int64_t>(alongX ? r.Left : r.Top); };
    auto high = [alongX](const LineRegion& r) { return static_cast<std::int64_t>(alongX ? r.Right : r.Bottom); };
    std::int64_t longest = 1;
    for (const auto& r : regions) longest = std::max(longest, AxisLength(*r));
    bool deviating = false;
    for (const auto& r : regions) deviating = deviating || r->Deviation > 0;
    std::vector<std::size_t> order(regions.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // The index breaks ties because std::sort does not keep the order of equal elements.
        return low(*regions[a]) != low(*regions[b]) ? low(*regions[a]) < low(*regions[b]) : a < b;
    });
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const LineRegion& a = *regions[order[k]];
        for (std::size_t m = k + 1; m < order.size(); ++m) {
            const LineRegion& b = *regions[order[m]];
            // Sorted by their low ends: every later region is as far or farther.
            if (!deviating && low(b) - high(a) > 8 * longest) break;
            if (TooFarApart(a, b)) continue;
            // Sweep order differs from region order, so the pair is put as i < j here and the list
            // sorted at the end. Analyse hands out link sequence numbers in that order, and they
            // decide between equal weights.
            pairs.emplace_back(std::min(order[k], order[m]), std::max(order[k], order[m]));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// The pointers take no part in the comparison, so a key with null regions finds the stored link by
// weight and sequence alone.
struct LinkOrder {
    bool operator()(const RegionLink& a, const RegionLink& b) const { return LinkBefore(a, b); }
};

// The ordered links of a cluster, each findable from both of its regions.
// Entries of the index may be stale (the link was taken out or reweighed);
// they are skipped when the link they name is no longer in the set.
class LinkQueue {
public:
    void Add(const RegionLink& link) {
        links_.insert(link);
        index_[link.A].push_back(Key(link));
        index_[link.B].push_back(Key(link));
    }

    bool Empty() const { return links_.empty(); }

    // The queue must not be empty. The index entries of the link stay behind and go stale.
    RegionLink TakeFirst() {
        const RegionLink first = *links_.begin();
        links_.erase(links_.begin());
        return first;
    }

    // Takes out every link naming a or b, in link order.
    std::vector<RegionLink> TakeLinksOf(LineRegion* a, LineRegion* b) {
        std::vector<RegionLink> taken;
        for (LineRegion* region : {a, b}) {
            auto entry = index_.find(region);
            if (entry == index_.end()) continue;
            for (const RegionLink& key : entry->second) {
                auto found = links_.find(key);
                // A link between a and b, or one listed twice under the same weight, is already
                // gone at its second listing and is not taken again.
                if (found == links_.end()) continue;
                taken.push_back(*found);
                links_.erase(found);
            }
            // Both lists are spent. The one for b must go because b is about to be freed; the one
            // for a is built up again by Add.
            index_.erase(entry);
        }
        std::sort(taken.begin(), taken.end(), LinkBefore);
        return taken;
    }

private:
    static RegionLink Key(const RegionLink& link) { return RegionLink{nullptr, nullptr, link.Weight, link.Sequence}; }

    std::set<RegionLink, LinkOrder> links_;
    std::unordered_map<LineRegion*, std::vector<RegionLink>> index_;
};

// Merges the cluster's regions along their links, cheapest link first.
void MergeAlongLinks(RegionCluster& cluster, CallContext& context) {
    LinkQueue queue;
    for (const RegionLink& link : cluster.Links) queue.Add(link);
    cluster.Links.clear();
    std::vector<RegionLink> collected;
    while (!queue.Empty()) {
        const RegionLink first = queue.TakeFirst();
        LineRegion* a = first.A;
        LineRegion* b = first.B;
        MergeWithDirection(*a, *b, cluster.Dx, cluster.Dy);
        collected.clear();
        for (RegionLink link : queue.TakeLinksOf(a, b)) {
            if (link.A == b) link.A = a;
            if (link.B == b) link.B = a;
            if (link.A == link.B) continue;
            // Every collected link names a: the other region tells repeats.
            LineRegion* other = link.A == a ? link.B : link.A;
            // A region c linked to both a and b now has two links to a. They come in link order,
            // so the cheaper one is kept, with its sequence number.
            const bool repeated = std::any_of(collected.begin(), collected.end(), [a, other](const RegionLink& seen) {
                return (seen.A == a ? seen.B : seen.A) == other;
            });
            if (!repeated) collected.push_back(link);
        }
        // This frees b. Its blobs have been copied into a and the queue no longer holds a link
        // naming it, so no pointer to it is used afterwards.
        auto gone = std::find_if(cluster.Regions.begin(), cluster.Regions.end(),
                                 [b](const std::unique_ptr<LineRegion>& r) { return r.get() == b; });
        if (gone != cluster.Regions.end()) cluster.Regions.erase(gone);
        for (RegionLink& link : collected) {
            ++context.Weighings;
            // a has a new box and axis, so the old weights no longer hold. A link whose new weight
            // is 0 is dropped.
            link.Weight = WeightWithDirection(*link.A, *link.B, cluster.Dx, cluster.Dy);
            if (link.Weight != 0) queue.Add(link);
        }
    }
}

// Two lines of several blobs whose boxes overlap and whose centre lines
// coincide are one row that a noisy blob kept from linking: they are
// merged.  Merging has left few regions, so all pairs are looked at.
void JoinOverlappingLines(RegionCluster& cluster) {
    auto& regions = cluster.Regions;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        for (std::size_t j = i + 1; j < regions.size();) {
            LineRegion& a = *regions[i];
            const LineRegion& b = *regions[j];
            const bool overlap = a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
            const std::int64_t ax = static_cast<std::int64_t>(a.X2) - a.X1;
            const std::int64_t ay = static_cast<std::int64_t>(a.Y2) - a.Y1;
            const double length = std::hypot(static_cast<double>(ax), static_cast<double>(ay));
            // The distance of b's midpoint from the line through a's axis. With that axis level at
            // y = 10 and a greater thickness of 12, a midpoint at y = 15 passes (2 * 5 <= 12) and
            // one at y = 17 does not (14 > 12).
            const double across =
                length > 0 ? std::fabs(static_cast<double>(ax) * ((b.Y1 + b.Y2) / 2.0 - a.Y1) -
                                       static_cast<double>(ay) * ((b.X1 + b.X2) / 2.0 - a.X1)) / length
                           : 0.0;
            if (!overlap || a.BlobCount() < 2 || b.BlobCount() < 2 || 2 * across > std::max(a.Thickness, b.Thickness)) {
                ++j;
                continue;
            }
            MergeWithDirection(a, *regions[j], cluster.Dx, cluster.Dy);
            regions.erase(regions.begin() + static_cast<std::ptrdiff_t>(j));
            // a has grown and may now overlap regions it passed over before, so the search starts
            // again behind it. The reference b is dead after the erase.
            j = i + 1;
        }
    }
}

}  // namespace

// The axis is a point at the box centre until a direction is known, and the thickness is the mean
// of width and height: 7 for a 2 x 12 bar. Returns null when memory runs out; callers must check
// that before ClusterBuilder::Insert, which reads the region at once.
std::unique_ptr<LineRegion> MakeRegion(const InkBlob& blob, CallContext& context) {
    try {
        auto region = std::make_unique<LineRegion>();
        region->Top = blob.Top;
        region->Bottom = blob.Bottom;
        region->Left = blob.Left;
        region->Right = blob.Right;
        region->X1 = region->X2 = (blob.Left + blob.Right) / 2;
        region->Y1 = region->Y2 = (blob.Top + blob.Bottom) / 2;
        region->Deviation = 0;
        region->Thickness = ((blob.Right - blob.Left) + (blob.Bottom - blob.Top)) / 2;
        region->Blobs.push_back(blob);
        region->Sequence = context.RegionSequence++;
        return region;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int Analyse(RegionCluster& cluster, CallContext& context) {
    try {
        Profile histogram;
        if (histogram.Resize(kDirectionBins) != 0) return kRegionNoMemory;
        for (const auto& r : cluster.Regions) {
            if (r->X1 != r->X2 || r->Y1 != r->Y2) {
                AddAngle(histogram, static_cast<std::int64_t>(r->X1) - r->X2, static_cast<std::int64_t>(r->Y1) - r->Y2,
                         0.0);
            }
        }
        for (const RegionLink& link : cluster.Links) {
            const std::int64_t ax = (static_cast<std::int64_t>(link.A->Left) + link.A->Right) / 2;
            const std::int64_t ay = (static_cast<std::int64_t>(link.A->Top) + link.A->Bottom) / 2;
            const std::int64_t bx = (static_cast<std::int64_t>(link.B->Left) + link.B->Right) / 2;
            const std::int64_t by = (static_cast<std::int64_t>(link.B->Top) + link.B->Bottom) / 2;
            AddAngle(histogram, ax - bx, ay - by, 0.7852);
        }
        if (histogram.FindPeaks(1, 1) < 0) return kRegionNoMemory;
        const ProfilePeak* peak = histogram.PeakAt(0);
        // With no peak there is no direction to merge along: the regions stay as they are, and
        // this counts as success.
        if (peak == nullptr) return 0;
        const std::int32_t b = peak->TopEnd;
        // Bin 16 gives (16, 0), a level line; bin 24 gives (8, 8), a diagonal; bin 32 gives (0,
        // 16), an upright one.
        cluster.Dx = kDirectionLength - std::abs(b - kDirectionLength);
        cluster.Dy = b - kDirectionLength;
        for (const auto& r : cluster.Regions) SetAxisFromDirection(*r, cluster.Dx, cluster.Dy);
        // The links so far were weighed by box size and distance alone and have served their
        // purpose in the histogram. They are replaced by links that respect the direction, also
        // between regions not linked before.
        cluster.Links.clear();
        for (const auto& [i, j] : NeighbourPairs(cluster)) {
            LineRegion& a = *cluster.Regions[i];
            LineRegion& c = *cluster.Regions[j];
            ++context.Weighings;
            const std::int32_t weight = WeightWithDirection(a, c, cluster.Dx, cluster.Dy);
            if (weight != 0) cluster.Links.push_back(RegionLink{&a, &c, weight, context.LinkSequence++});
        }
        MergeAlongLinks(cluster, context);
        JoinOverlappingLines(cluster);
        return 0;
    } catch (const std::bad_alloc&) {
        return kRegionNoMemory;
    }
}

int Split(ClusterList& clusters) {
    try {
        // The clusters appended below hold a single region each, so the loop stops at the old end.
        // c points at the cluster itself and stays valid when the list reallocates.
        const std::size_t original = clusters.size();
        for (std::size_t i = 0; i < original; ++i) {
            RegionCluster* c = clusters[i].get();
            // Links would join regions that are about to lie in different clusters.
            c->Links.clear();
            while (c->Regions.size() > 1) {
                auto single = std::make_unique<RegionCluster>();
                LineRegion& r = *c->Regions.front();
                single->Top = r.Top;
                single->Bottom = r.Bottom;
                single->Left = r.Left;
                single->Right = r.Right;
                single->Dx = c->Dx;
                single->Dy = c->Dy;
                single->Regions.push_back(std::move(c->Regions.front()));
                c->Regions.erase(c->Regions.begin());
                clusters.push_back(std::move(single));
                const LineRegion& keep = *c->Regions.front();
                // The box is rebuilt from the regions that remain, since joining can widen a box
                // but not shrink it.
                c->Top = keep.Top;
                c->Bottom = keep.Bottom;
                c->Left = keep.Left;
                c->Right = keep.Right;
                for (const auto& other : c->Regions) JoinBox(*c, *other);
            }
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return kRegionNoMemory;
    }
}

// The gap limit in BoxDistance depends on its first argument, so both orders must pass. The bars
// described there, at distance 11 each way, weigh 121.
std::int32_t WeightWithoutDirection(const LineRegion& r, const LineRegion& q) {
    const std::int64_t a = BoxDistance(r, q);
    const std::int64_t b = BoxDistance(q, r);
    if (a == 0 || b == 0) return 0;
    return Clamp32(a * b);
}

// May refit a or b, changing their axes, even when the result is 0. The loop relies on Fit leaving
// Deviation at 0 or less: then each region is refitted at most once before the pair is judged as
// it stands.
std::int32_t WeightWithDirection(LineRegion& a, LineRegion& b, std::int32_t dx, std::int32_t dy) {
    std::int64_t la = 1, lb = 1, offA = 0, offB = 0, limit = 0;
    bool accepted = false;
    for (;;) {
        const std::int64_t ax = static_cast<std::int64_t>(a.X2) - a.X1;
        const std::int64_t ay = static_cast<std::int64_t>(a.Y2) - a.Y1;
        const std::int64_t bx = static_cast<std::int64_t>(b.X2) - b.X1;
        const std::int64_t by = static_cast<std::int64_t>(b.Y2) - b.Y1;
        la = std::max<std::int64_t>(Abs(ax) + Abs(ay), 1);
        lb = std::max<std::int64_t>(Abs(bx) + Abs(by), 1);
        // Twice the offset between the two axis midpoints, which avoids halving; the distances
        // derived from it are doubled too.
        const std::int64_t ex = static_cast<std::int64_t>(a.X1) + a.X2 - b.X1 - b.X2;
        const std::int64_t ey = static_cast<std::int64_t>(a.Y1) + a.Y2 - b.Y1 - b.Y2;
        const std::int64_t along = (Abs(dx * ex) + Abs(dy * ey)) / 16;
        offA = Abs(ax * ey - ay * ex) - along;
        offB = Abs(bx * ey - by * ex) - along;
        const std::int64_t limit0 =
            3 * (static_cast<std::int64_t>(a.Thickness) * la + static_cast<std::int64_t>(b.Thickness) * lb) /
            (2 * (la + lb));
        // The limit starts at one and a half times the mean thickness, weighted by length, and
        // grows with the distance along the direction. Two level axes of length 20 and thickness
        // 10, centres 30 apart in x and 4 in y, give along = 60 and limit 15 + 11 = 26; each
        // offset is (160 - 60) / 20 = 5, so they are accepted.
        limit = limit0 + limit0 * along / (la + lb) / 2;
        if (offA / la < limit && offB / lb < limit) {
            accepted = true;
            break;
        }
        if (a.Deviation > 0) {
            Fit(a, 1024 * dx, 1024 * dy);
        } else if (b.Deviation > 0) {
            Fit(b, 1024 * dx, 1024 * dy);
        } else {
            break;
        }
    }
    if (!accepted) {
        // If just one of the two offsets is too large, the pair gets a second chance: both are
        // pooled over the lengths and thicknesses and must stay below the limit together.
        if (offA / la >= limit && offB / lb >= limit) return 0;
        const std::int64_t spread = la + lb + 4 * (static_cast<std::int64_t>(a.Thickness) + b.Thickness);
        if ((offA + offB) / NonZero(spread) >= limit) return 0;
    }
    const std::int64_t gap =
        std::max<std::int64_t>(VerticalGap(a, b), 0) + std::max<std::int64_t>(HorizontalGap(a, b), 0);
    if (gap > 8 * std::max(la, lb)) return 0;
    // The pair above, with a gap of 10, weighs 200 / 40 + 20 + 1 = 26. Well aligned pairs have
    // negative offsets, so a weight may fall below 0; callers therefore test for != 0, and such
    // links sort first.
    return Clamp32((offA + offB) / (la + lb) + 2 * gap + 1);
}

}  // namespace talv::postnet
