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
    std::int32_t Sequence;

    std::int32_t BlobCount() const { return static_cast<std::int32_t>(Blobs.size()); }
};

struct RegionLink {
    LineRegion* A;
    LineRegion* B;
    std::int32_t Weight;
    std::int32_t Sequence;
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

inline constexpr int kRegionNoMemory = -1;

// A region of one blob, or null without memory.
std::unique_ptr<LineRegion> MakeRegion(const InkBlob& blob);

// Places a new region into the cluster that it links to, joining every
// cluster it links; 0, or -1 without memory (the region is then lost).
int Insert(ClusterList& clusters, std::unique_ptr<LineRegion> region);

// Measures the cluster's direction, links its regions again with it and
// merges them along their links; 0, or -1 without memory.
int Analyse(RegionCluster& cluster);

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

}  // namespace talv::postnet
