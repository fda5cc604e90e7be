// Placing new line regions into clusters through a grid of the regions
// placed so far.
#include <algorithm>
#include <cstdint>
#include <new>
#include <unordered_map>

#include "postnet/line_regions.h"

namespace talv::postnet {

namespace {

constexpr std::int64_t kCellShift = 5;  // grid cells of 32 x 32 pixels
constexpr std::uint32_t kNoCluster = 0xFFFFFFFFu;

bool Near(const LineRegion& r, const RegionCluster& c) {
    const std::int64_t h = static_cast<std::int64_t>(r.Bottom) - r.Top;
    const std::int64_t w = static_cast<std::int64_t>(r.Right) - r.Left;
    if (static_cast<std::int64_t>(c.Left) - r.Right > 4 * h) return false;
    if (static_cast<std::int64_t>(r.Left) - c.Right > 4 * h) return false;
    if (static_cast<std::int64_t>(r.Top) - c.Bottom > 4 * w) return false;
    if (static_cast<std::int64_t>(c.Top) - r.Bottom > 4 * w) return false;
    return true;
}

std::int64_t CellOf(std::int64_t coordinate) { return coordinate >> kCellShift; }

}  // namespace

// A placed region: its box and thickness stay known after its cluster was
// given up, so that whatever links to a given-up cluster is given up too.
struct Placed {
    LineRegion Box;  // box and thickness only; no blobs
    LineRegion* Region;
    std::uint32_t Cluster;
    std::uint32_t Stamp;
};

// The placed regions whose boxes reach into one grid cell.  (A type of the
// library's own, so that the map's code stays inside the library.)
struct GridCell {
    std::vector<std::uint32_t> Placed;
};

struct Slot {
    std::unique_ptr<RegionCluster> Cluster;  // null once merged or given up
    std::uint32_t Parent;
    bool GivenUp;
    std::size_t Count;                 // regions, also those given up
    std::vector<std::uint32_t> Placed;  // indices of its placed regions
};

struct ClusterBuilder::State {
    explicit State(CallContext& context) : Context(context) {}

    CallContext& Context;
    std::vector<Placed> Regions;
    std::vector<Slot> Slots;
    // Grid cells keyed by their packed coordinates, each listing the placed
    // regions whose boxes reach into it.
    std::unordered_map<std::uint64_t, GridCell> Cells;
    std::uint32_t Stamp = 0;
    // The cells holding placed regions lie within these bounds.
    std::int64_t MinCx = 0, MaxCx = -1, MinCy = 0, MaxCy = -1;

    std::uint32_t Root(std::uint32_t s) {
        while (Slots[s].Parent != s) {
            Slots[s].Parent = Slots[Slots[s].Parent].Parent;
            s = Slots[s].Parent;
        }
        return s;
    }

    static std::uint64_t Key(std::int64_t cx, std::int64_t cy) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cy)) << 32) |
               static_cast<std::uint32_t>(cx);
    }

    std::vector<std::uint32_t>* FindCell(std::uint64_t key) {
        const auto it = Cells.find(key);
        return it == Cells.end() ? nullptr : &it->second.Placed;
    }

    void GiveUp(Slot& slot) {
        slot.GivenUp = true;
        slot.Cluster.reset();
        for (const std::uint32_t p : slot.Placed) Regions[p].Region = nullptr;
        slot.Placed.clear();
        slot.Placed.shrink_to_fit();
    }
};

ClusterBuilder::ClusterBuilder(CallContext& context) : state_(std::make_unique<State>(context)) {}

ClusterBuilder::~ClusterBuilder() = default;

int ClusterBuilder::Insert(std::unique_ptr<LineRegion> region) {
    State& s = *state_;
    try {
        LineRegion* r = region.get();
        // A link needs a box distance of at most four thicknesses, gaps
        // included, so only regions within that reach are weighed.
        const std::int64_t reach = 4 * static_cast<std::int64_t>(std::max(r->Thickness, 0));
        const std::int64_t x0 = std::max(CellOf(r->Left - reach), s.MinCx);
        const std::int64_t x1 = std::min(CellOf(r->Right + reach), s.MaxCx);
        const std::int64_t y0 = std::max(CellOf(r->Top - reach), s.MinCy);
        const std::int64_t y1 = std::min(CellOf(r->Bottom + reach), s.MaxCy);
        ++s.Stamp;
        struct Hit {
            std::uint32_t Root;
            std::uint32_t Placed;
            std::int32_t Weight;
        };
        std::vector<Hit> hits;
        for (std::int64_t cy = y0; cy <= y1; ++cy) {
            for (std::int64_t cx = x0; cx <= x1; ++cx) {
                std::vector<std::uint32_t>* cell = s.FindCell(State::Key(cx, cy));
                if (cell == nullptr) continue;
                for (const std::uint32_t p : *cell) {
                    Placed& q = s.Regions[p];
                    if (q.Stamp == s.Stamp) continue;
                    q.Stamp = s.Stamp;
                    const std::uint32_t root = s.Root(q.Cluster);
                    Slot& slot = s.Slots[root];
                    if (!slot.GivenUp && !Near(*r, *slot.Cluster)) continue;
                    ++s.Context.Weighings;
                    const std::int32_t weight = WeightWithoutDirection(*r, q.Box);
                    if (weight > 0) hits.push_back(Hit{root, p, weight});
                }
            }
        }
        // Clusters in the order they were made: the first keeps the others.
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
            return a.Root != b.Root ? a.Root < b.Root : a.Placed < b.Placed;
        });
        std::uint32_t keeper = kNoCluster;
        if (hits.empty()) {
            auto cluster = std::make_unique<RegionCluster>();
            cluster->Top = r->Top;
            cluster->Bottom = r->Bottom;
            cluster->Left = r->Left;
            cluster->Right = r->Right;
            cluster->Dx = 0;
            cluster->Dy = 0;
            keeper = static_cast<std::uint32_t>(s.Slots.size());
            s.Slots.push_back(Slot{std::move(cluster), keeper, false, 0, {}});
        } else {
            keeper = hits.front().Root;
            for (std::size_t i = 0; i < hits.size(); ++i) {
                const std::uint32_t root = hits[i].Root;
                Slot& slot = s.Slots[root];
                if (!slot.GivenUp && slot.Cluster != nullptr) {
                    slot.Cluster->Links.push_back(
                        RegionLink{r, s.Regions[hits[i].Placed].Region, hits[i].Weight, s.Context.LinkSequence++});
                }
                // A cluster is merged after the last of its hits, its links with it.
                if (root == keeper || (i + 1 < hits.size() && hits[i + 1].Root == root)) continue;
                Slot& keep = s.Slots[keeper];
                keep.Count += slot.Count;
                slot.Parent = keeper;
                if (!keep.GivenUp && !slot.GivenUp) {
                    RegionCluster& c = *slot.Cluster;
                    JoinClusterBox(*keep.Cluster, c.Top, c.Bottom, c.Left, c.Right);
                    for (auto& q : c.Regions) keep.Cluster->Regions.push_back(std::move(q));
                    keep.Cluster->Links.insert(keep.Cluster->Links.end(), c.Links.begin(), c.Links.end());
                    keep.Placed.insert(keep.Placed.end(), slot.Placed.begin(), slot.Placed.end());
                    slot.Placed.clear();
                    slot.Cluster.reset();
                } else {
                    // Whatever a given-up cluster touches is given up.
                    if (!keep.GivenUp) s.GiveUp(keep);
                    if (!slot.GivenUp) s.GiveUp(slot);
                }
            }
        }
        Slot& slot = s.Slots[keeper];
        const std::uint32_t placed = static_cast<std::uint32_t>(s.Regions.size());
        LineRegion box{};
        box.Top = r->Top;
        box.Bottom = r->Bottom;
        box.Left = r->Left;
        box.Right = r->Right;
        box.Thickness = r->Thickness;
        s.Regions.push_back(Placed{box, slot.GivenUp ? nullptr : r, keeper, s.Stamp});
        const bool first = s.Regions.size() == 1;
        s.MinCx = first ? CellOf(r->Left) : std::min(s.MinCx, CellOf(r->Left));
        s.MaxCx = first ? CellOf(r->Right - 1) : std::max(s.MaxCx, CellOf(r->Right - 1));
        s.MinCy = first ? CellOf(r->Top) : std::min(s.MinCy, CellOf(r->Top));
        s.MaxCy = first ? CellOf(r->Bottom - 1) : std::max(s.MaxCy, CellOf(r->Bottom - 1));
        for (std::int64_t cy = CellOf(r->Top); cy <= CellOf(r->Bottom - 1); ++cy) {
            for (std::int64_t cx = CellOf(r->Left); cx <= CellOf(r->Right - 1); ++cx) {
                s.Cells[State::Key(cx, cy)].Placed.push_back(placed);
            }
        }
        ++slot.Count;
        if (slot.GivenUp) return 0;  // the region goes with its texture
        JoinClusterBox(*slot.Cluster, r->Top, r->Bottom, r->Left, r->Right);
        slot.Cluster->Regions.push_back(std::move(region));
        slot.Placed.push_back(placed);
        if (slot.Count > kMaxClusterRegions) s.GiveUp(slot);
        return 0;
    } catch (const std::bad_alloc&) {
        return kRegionNoMemory;
    }
}

ClusterList ClusterBuilder::Take() {
    ClusterList clusters;
    for (Slot& slot : state_->Slots) {
        if (slot.Cluster != nullptr && !slot.GivenUp) clusters.push_back(std::move(slot.Cluster));
    }
    return clusters;
}

}  // namespace talv::postnet
