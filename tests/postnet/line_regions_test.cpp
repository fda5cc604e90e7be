/*
 * Checks how ink boxes are grouped into clusters and turned into fitted lines. The boxes are made
 * by hand, so no image is involved. Most tests turn each box into a region, insert it into a
 * builder and take the resulting clusters; Analyse then finds a cluster's direction and merges its
 * regions along it, and Split is run on clusters already analysed. Fit is tested alone, on regions
 * filled in field by field.
 */
#include "postnet/line_regions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "postnet/ink_blobs.h"

namespace talv::postnet {
namespace {

// Right and Bottom are exclusive: Box(10, 20, 5, 21) spans columns 10 to 14 and rows 20 to 40. The
// braces follow the field order Top, Bottom, Left, Right, Sequence.
InkBlob Box(int left, int top, int width, int height) {
    return InkBlob{top, top + height, left, left + width, 0};
}

// Each blob enters as a region of its own, whose ownership passes to the builder. A failed insert
// is reported without stopping the loop.
ClusterList InsertAll(const std::vector<InkBlob>& blobs, CallContext& context) {
    ClusterBuilder builder(context);
    for (const InkBlob& blob : blobs) EXPECT_EQ(builder.Insert(MakeRegion(blob, context)), 0);
    return builder.Take();
}


TEST(PostNetLineRegions, ARegionOfOneBlobSitsAtItsCentre) {
    CallContext context;
    const std::unique_ptr<LineRegion> region = MakeRegion(Box(10, 20, 5, 21), context);
    ASSERT_NE(region, nullptr);
    // Centres round down: 10 + 5 / 2 = 12 and 20 + 21 / 2 = 30. The thickness is the mean of the
    // sides, (5 + 21) / 2 = 13.
    EXPECT_EQ(region->X1, 12);
    EXPECT_EQ(region->X2, 12);
    EXPECT_EQ(region->Y1, 30);
    EXPECT_EQ(region->Y2, 30);
    EXPECT_EQ(region->Thickness, 13);
    EXPECT_EQ(region->Deviation, 0);
    EXPECT_EQ(region->BlobCount(), 1);
}

TEST(PostNetLineRegions, EqualBarsLinkByTheSquareOfTheirGap) {
    // Bars 4 x 20: thickness 12, so gaps up to 48 link.
    struct Case {
        int Gap;
        std::size_t Clusters;
        std::int32_t Weight;
    };
    // The limit is inclusive: 48 is four times the thickness and links with weight 2304, while 49
    // leaves two clusters. With gap 0 the second box starts at 104, where the first ends, and such
    // touching boxes do not link either.
    for (const Case& c : {Case{10, 1, 100}, Case{48, 1, 48 * 48}, Case{49, 2, 0}, Case{0, 2, 0}}) {
        CallContext context;
        ClusterList clusters = InsertAll({Box(100, 50, 4, 20), Box(104 + c.Gap, 50, 4, 20)}, context);
        ASSERT_EQ(clusters.size(), c.Clusters) << c.Gap;
        if (c.Clusters == 1) {
            ASSERT_EQ(clusters[0]->Links.size(), 1u);
            EXPECT_EQ(clusters[0]->Links[0].Weight, c.Weight);
            EXPECT_EQ(clusters[0]->Left, 100);
            EXPECT_EQ(clusters[0]->Right, 108 + c.Gap);
        }
    }
}

TEST(PostNetLineRegions, ALoneBlobStaysAlone) {
    CallContext context;
    ClusterList clusters = InsertAll({Box(10, 10, 30, 30), Box(500, 500, 4, 20)}, context);
    ASSERT_EQ(clusters.size(), 2u);
    for (const auto& cluster : clusters) {
        // A cluster without links is valid input: Analyse succeeds and leaves the direction at (0,
        // 0).
        EXPECT_EQ(Analyse(*cluster, context), 0);
        EXPECT_EQ(cluster->Dx, 0);
        EXPECT_EQ(cluster->Dy, 0);
        EXPECT_TRUE(cluster->Links.empty());
        EXPECT_EQ(cluster->Regions.size(), 1u);
    }
}

TEST(PostNetLineRegions, ARowOfBarsBecomesOneHorizontalLine) {
    std::vector<InkBlob> bars;
    // The gaps are 6 columns wide, and the last bar starts at 390, which puts the line's right
    // edge at 394.
    for (int i = 0; i < 20; ++i) bars.push_back(Box(200 + 10 * i, 300, 4, 24));
    CallContext context;
    ClusterList clusters = InsertAll(bars, context);
    ASSERT_EQ(clusters.size(), 1u);
    RegionCluster& cluster = *clusters[0];
    ASSERT_EQ(Analyse(cluster, context), 0);
    EXPECT_EQ(cluster.Dx, 16);
    EXPECT_EQ(cluster.Dy, 0);
    ASSERT_EQ(cluster.Regions.size(), 1u);
    const LineRegion& line = *cluster.Regions[0];
    EXPECT_EQ(line.BlobCount(), 20);
    EXPECT_EQ(line.Left, 200);
    EXPECT_EQ(line.Right, 394);
    EXPECT_EQ(line.Top, 300);
    EXPECT_EQ(line.Bottom, 324);
    // The merged line is as thick as its bars are high; a single 4 x 24 bar would start with the
    // mean, 14.
    EXPECT_EQ(line.Thickness, 24);
    EXPECT_EQ(line.Y1, 312);
    EXPECT_EQ(line.Y2, 312);
    EXPECT_EQ(line.X1, 200);
    EXPECT_EQ(line.X2, 394);
    // The blobs are kept in order of their boxes.
    for (int i = 1; i < line.BlobCount(); ++i) EXPECT_LT(line.Blobs[i - 1].Left, line.Blobs[i].Left);
}

TEST(PostNetLineRegions, AColumnOfBarsRunsVertically) {
    std::vector<InkBlob> bars;
    for (int i = 0; i < 12; ++i) bars.push_back(Box(50, 100 + 10 * i, 24, 4));
    CallContext context;
    ClusterList clusters = InsertAll(bars, context);
    ASSERT_EQ(clusters.size(), 1u);
    ASSERT_EQ(Analyse(*clusters[0], context), 0);
    // The sign is left open, since a vertical line may run up or down.
    EXPECT_EQ(std::abs(clusters[0]->Dy), 16);
    EXPECT_EQ(clusters[0]->Dx, 0);
    ASSERT_EQ(clusters[0]->Regions.size(), 1u);
    const LineRegion& line = *clusters[0]->Regions[0];
    EXPECT_EQ(line.X1, 62);
    EXPECT_EQ(line.X2, 62);
    // The last bar starts at row 210 and ends at 214, so the line is 214 - 100 = 114 long.
    EXPECT_EQ(std::abs(line.Y2 - line.Y1), 114);
    EXPECT_EQ(line.Thickness, 24);
}

TEST(PostNetLineRegions, SplitGivesEveryRegionItsOwnCluster) {
    // Two rows far enough apart not to merge, but linked before the
    // direction is known.
    std::vector<InkBlob> bars;
    // The upper row ends at 120 and the lower starts at 134. That gap of 14 is well under the link
    // limit of 48 for 4 x 20 bars, hence the single cluster before Analyse.
    for (int i = 0; i < 8; ++i) {
        bars.push_back(Box(100 + 10 * i, 100, 4, 20));
        bars.push_back(Box(100 + 10 * i, 134, 4, 20));
    }
    CallContext context;
    ClusterList clusters = InsertAll(bars, context);
    ASSERT_EQ(clusters.size(), 1u);
    ASSERT_EQ(Analyse(*clusters[0], context), 0);
    // Counted before Split, which changes the cluster list.
    const std::size_t regions = clusters[0]->Regions.size();
    ASSERT_GE(regions, 2u);
    ASSERT_EQ(Split(clusters), 0);
    ASSERT_EQ(clusters.size(), regions);
    for (const auto& cluster : clusters) {
        ASSERT_EQ(cluster->Regions.size(), 1u);
        const LineRegion& region = *cluster->Regions[0];
        EXPECT_EQ(cluster->Left, region.Left);
        EXPECT_EQ(cluster->Right, region.Right);
        EXPECT_EQ(cluster->Top, region.Top);
        EXPECT_EQ(cluster->Bottom, region.Bottom);
        // The direction found for the common cluster carries over to each piece.
        EXPECT_EQ(cluster->Dx, 16);
    }
}

TEST(PostNetLineRegions, FitFollowsTheBlobsByLeastSquares) {
    LineRegion region{};
    // Blobs 4 x 20 rising 2 rows for every 10 columns.
    for (int i = 0; i < 10; ++i) region.Blobs.push_back(Box(100 + 10 * i, 200 - 2 * i, 4, 20));
    // The box encloses all ten blobs: the last one starts at column 190 and row 182, the first
    // ends at row 220.
    region.Left = 100;
    region.Right = 194;
    region.Top = 182;
    region.Bottom = 220;
    region.X1 = 100;
    // The starting ends lie flat at 200, off the true centre line, so the checks pass only if Fit
    // moves them.
    region.Y1 = 200;
    region.X2 = 194;
    region.Y2 = 200;
    // A stale value, to show that Fit overwrites it; the centres lie exactly on a line, so the
    // result is 0.
    region.Deviation = 7;
    Fit(region, 0, 0);
    EXPECT_EQ(region.Deviation, 0);
    EXPECT_EQ(region.X1, 100);
    EXPECT_EQ(region.X2, 194);
    // The centre line runs through (102, 210) with slope -0.2.
    EXPECT_NEAR(region.Y1, 210, 1);
    // X2 = 194 is 92 columns past the first centre, giving 191.6; the tolerance of 1 leaves room
    // for whole-number coordinates.
    EXPECT_NEAR(region.Y2, 210 - 0.2 * 92, 1);
    // A vertical axis is fitted with x as a function of y.
    LineRegion column{};
    // All centres share x = 310, so fitting y as a function of x would have no spread to work
    // with.
    for (int i = 0; i < 10; ++i) column.Blobs.push_back(Box(300, 100 + 10 * i, 20, 4));
    column.Left = 300;
    column.Right = 320;
    column.Top = 100;
    column.Bottom = 194;
    column.X1 = column.X2 = 310;
    column.Y1 = 100;
    column.Y2 = 194;
    Fit(column, 0, 0);
    EXPECT_EQ(column.X1, 310);
    EXPECT_EQ(column.X2, 310);
    EXPECT_EQ(column.Y1, 100);
    EXPECT_EQ(column.Y2, 194);
}

}  // namespace
}  // namespace talv::postnet
