// Thick straight lines made of ink blobs: regions, the links between them
// and the clusters in which they are merged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "postnet/ink_blobs.h"

namespace talv::postnet {

struct LineRegion {
    std::int32_t Top;
    std::int32_t Bottom;  // exclusive
    std::int32_t Left;
    std::int32_t Right;  // exclusive
    std::int32_t X1;
    std::int32_t Y1;
    std::int32_t X2;
    std::int32_t Y2;
    std::int32_t Deviation;
    std::int32_t Thickness;
    std::vector<InkBlob> Blobs;  // ordered by top, left, right, bottom, sequence
    std::uint32_t Sequence;

    std::int32_t BlobCount() const { return static_cast<std::int32_t>(Blobs.size()); }
};

struct RegionLink {
    LineRegion* A;
    LineRegion* B;
    std::int32_t Weight;
    std::uint32_t Sequence;
};

struct RegionCluster {
    std::vector<std::unique_ptr<LineRegion>> Regions;  // insertion order
    std::vector<RegionLink> Links;
    std::int32_t Top;
    std::int32_t Bottom;
    std::int32_t Left;
    std::int32_t Right;
    std::int32_t Dx;
    std::int32_t Dy;
};

using ClusterList = std::vector<std::unique_ptr<RegionCluster>>;

inline void JoinClusterBox(RegionCluster& c, std::int32_t top, std::int32_t bottom, std::int32_t left,
                           std::int32_t right) {
    c.Top = c.Top < top ? c.Top : top;
    c.Bottom = c.Bottom > bottom ? c.Bottom : bottom;
    c.Left = c.Left < left ? c.Left : left;
    c.Right = c.Right > right ? c.Right : right;
}

inline constexpr int kRegionNoMemory = -1;

// Clusters holding more regions than this are far larger than the bars of
// one symbol (at most 62): texture or text.  They are given up.
inline constexpr std::size_t kMaxClusterRegions = 8 * 62;

// A region of one blob, or null without memory.
std::unique_ptr<LineRegion> MakeRegion(const InkBlob& blob, CallContext& context);

// Gathers regions into clusters.  The regions placed so far are found
// through a grid of their boxes, so a new region is weighed only against
// those close enough to link with it; the quadratic work stays within the
// clusters, which are bounded by kMaxClusterRegions.
class ClusterBuilder {
public:
    explicit ClusterBuilder(CallContext& context);
    ~ClusterBuilder();
    ClusterBuilder(const ClusterBuilder&) = delete;
    ClusterBuilder& operator=(const ClusterBuilder&) = delete;

    // Places a new region into the cluster that it links to, joining every
    // cluster it links; 0, or -1 without memory (the region is then lost).
    int Insert(std::unique_ptr<LineRegion> region);

    // The clusters in the order they were made, without those given up.
    ClusterList Take();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Measures the cluster's direction, links its regions again with it and
// merges them along their links; 0, or -1 without memory.
int Analyse(RegionCluster& cluster, CallContext& context);

// Gives every region of a multi-region cluster a cluster of its own;
// 0, or -1 without memory.
int Split(ClusterList& clusters);

// Least-squares axis through the region's blobs, with a prior that weighs in
// as an extra term of the sums.
void Fit(LineRegion& region, std::int32_t priorDx, std::int32_t priorDy);

// Sets the axis ends (not the thickness) along (dx, dy) through (cx, cy)
// across the region's box.
void SetAxisAlong(LineRegion& region, std::int64_t dx, std::int64_t dy, std::int64_t cx, std::int64_t cy);

// The link weight of two regions once the cluster's direction is known;
// may refit either region.  0: not linked.
std::int32_t WeightWithDirection(LineRegion& a, LineRegion& b, std::int32_t dx, std::int32_t dy);

// The link weight of two regions before a direction is known.  0: not linked.
std::int32_t WeightWithoutDirection(const LineRegion& r, const LineRegion& q);

}  // namespace talv::postnet
