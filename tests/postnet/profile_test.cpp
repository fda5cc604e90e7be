#include "postnet/profile.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/library_fixture.h"

namespace talv::postnet {
namespace {

Profile Filled(const std::vector<int>& values) {
    Profile profile;
    EXPECT_EQ(profile.Resize(static_cast<std::int32_t>(values.size())), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        profile.AddRange(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i) + 1, values[i]);
    }
    return profile;
}

TEST(PostNetProfile, FindsPeaksWithTheirPlateausValleysAndEdges) {
    Profile profile = Filled({0, 5, 5, 1, 6, 0});
    ASSERT_EQ(profile.FindPeaks(0, 2), 2);
    const ProfilePeak& first = *profile.PeakAt(0);
    EXPECT_EQ(first.TopStart, 1);
    EXPECT_EQ(first.TopPosition, 1);
    EXPECT_EQ(first.TopEnd, 2);
    EXPECT_EQ(first.Height, 5);
    EXPECT_EQ(first.LeftValley, 0);
    EXPECT_EQ(first.RightValley, 1);
    EXPECT_EQ(first.LeftEdge, 1);
    EXPECT_EQ(first.RightEdge, 2);
    const ProfilePeak& second = *profile.PeakAt(1);
    EXPECT_EQ(second.TopStart, 4);
    EXPECT_EQ(second.Height, 6);
    EXPECT_EQ(second.LeftValley, 1);
    EXPECT_EQ(second.RightValley, 0);
    EXPECT_EQ(profile.PeakAt(2), nullptr);
    EXPECT_EQ(profile.PeakAt(-1), nullptr);
}

TEST(PostNetProfile, EdgesReachHalfHeightAboveTheValleys) {
    Profile profile = Filled({0, 3, 8, 9, 8, 4, 0});
    ASSERT_EQ(profile.FindPeaks(0, 2), 1);
    const ProfilePeak& peak = *profile.PeakAt(0);
    EXPECT_EQ(peak.TopPosition, 3);
    EXPECT_EQ(peak.RightValley, 0);  // the last peak's right valley is 0
    EXPECT_EQ(peak.LeftEdge, 2);     // entries above (0 + 9) / 2
    EXPECT_EQ(peak.RightEdge, 4);
}

TEST(PostNetProfile, ALimitedSearchKeepsTheStrongerPeak) {
    // The second rise (9 - 1) exceeds the first peak's 5 - 0: it replaces it.
    Profile stronger = Filled({0, 5, 1, 9, 0});
    ASSERT_EQ(stronger.FindPeaks(1, 2), 1);
    EXPECT_EQ(stronger.PeakAt(0)->Height, 9);
    EXPECT_EQ(stronger.PeakAt(0)->TopPosition, 3);
    EXPECT_EQ(stronger.PeakAt(0)->LeftValley, 1);  // the valley it rose from
    // A smaller second rise raises the minimum rise instead: no new peak.
    Profile weaker = Filled({0, 9, 1, 5, 0, 9, 0});
    ASSERT_EQ(weaker.FindPeaks(1, 2), 1);
    EXPECT_EQ(weaker.PeakAt(0)->TopPosition, 1);
    // Without a limit all three are found.
    EXPECT_EQ(weaker.FindPeaks(0, 2), 3);
}

TEST(PostNetProfile, FlatOrMissingSignalsHaveNoPeaks) {
    Profile flat = Filled({0, 1, 0, 1, 1, 0});
    EXPECT_EQ(flat.FindPeaks(0, 2), 0);
    EXPECT_EQ(flat.PeakCount(), 0);
    Profile empty;
    EXPECT_EQ(empty.FindPeaks(0, 1), kProfileFailed);
    EXPECT_EQ(flat.FindPeaks(-1, 1), kProfileFailed);
    // minRise below 1 counts as 1.
    EXPECT_EQ(flat.FindPeaks(0, 0), 2);
}

TEST(PostNetProfile, MaxIsNeverNegativeAndIndexesOutsideAreHarmless) {
    Profile profile = Filled({-3, -1, -7});
    EXPECT_EQ(profile.Max(), 0);
    EXPECT_EQ(profile.ValueAt(-1), 0);
    EXPECT_EQ(profile.ValueAt(3), 0);
    EXPECT_EQ(profile.ValueAt(2), -7);
    profile.AddRange(-5, 100, 10);
    EXPECT_EQ(profile.ValueAt(0), 7);
    EXPECT_EQ(profile.Max(), 9);
    EXPECT_EQ(profile.Resize(0), 0);
    EXPECT_EQ(profile.Count(), 0);
    profile.AddRange(0, 5, 1);
    profile.MergePeaks(0);
    profile.RemovePeak(0);
    EXPECT_EQ(profile.PeakCount(), 0);
}

TEST(PostNetProfile, MergeAndRemoveKeepNeighboursConsistent) {
    Profile profile = Filled({0, 6, 2, 8, 3, 7, 0});
    ASSERT_EQ(profile.FindPeaks(0, 2), 3);
    profile.MergePeaks(0);
    ASSERT_EQ(profile.PeakCount(), 2);
    const ProfilePeak& merged = *profile.PeakAt(0);
    EXPECT_EQ(merged.TopStart, 1);
    EXPECT_EQ(merged.TopEnd, 3);
    EXPECT_EQ(merged.TopPosition, 3);  // the higher top wins
    EXPECT_EQ(merged.Height, 8);
    EXPECT_EQ(merged.RightValley, 3);
    profile.MergePeaks(1);  // no peak after the last: nothing happens
    EXPECT_EQ(profile.PeakCount(), 2);

    Profile other = Filled({0, 6, 2, 8, 1, 7, 0});
    ASSERT_EQ(other.FindPeaks(0, 2), 3);
    other.RemovePeak(1);
    ASSERT_EQ(other.PeakCount(), 2);
    EXPECT_EQ(other.PeakAt(0)->RightValley, 1);  // min(2, 1)
    EXPECT_EQ(other.PeakAt(1)->LeftValley, 1);   // min(1, 2)
    EXPECT_EQ(other.PeakAt(1)->Height, 7);
    other.RemovePeak(5);
    EXPECT_EQ(other.PeakCount(), 2);
}

TEST(PostNetProfile, AxisAlignedProjectionsCountTheirRectangles) {
    // Ink fills the columns 4 and 5 of rows 2 to 7 of a 12 x 10 image.
    testing::BitImage image(12, 10);
    for (int y = 2; y < 8; ++y) {
        image.SetBlack(4, y);
        image.SetBlack(5, y);
    }
    const ProfileImage view{image.Pixels.data(), image.Width, image.Height, image.BytesPerLine};
    Profile profile;
    // Down: columns x0 .. x0 + depth - 1 of each row.
    ASSERT_EQ(profile.ProjectAlong(&view, 4, 0, 4, 10, 3), 0);
    ASSERT_EQ(profile.Count(), 10);
    EXPECT_EQ(profile.ValueAt(0), 0);
    EXPECT_EQ(profile.ValueAt(2), 2);
    EXPECT_EQ(profile.ValueAt(7), 2);
    EXPECT_EQ(profile.ValueAt(8), 0);
    // Up: columns x0 - depth .. x0 - 1, the line's own column left out.
    ASSERT_EQ(profile.ProjectAlong(&view, 5, 9, 5, 0, 2), 0);
    ASSERT_EQ(profile.Count(), 9);
    EXPECT_EQ(profile.ValueAt(1), 0);  // row 8
    EXPECT_EQ(profile.ValueAt(2), 1);  // row 7: only column 4 counts
    // Right: rows y0 - depth + 1 .. y0 of each column.
    ASSERT_EQ(profile.ProjectAlong(&view, 0, 7, 12, 7, 4), 0);
    EXPECT_EQ(profile.ValueAt(4), 4);
    EXPECT_EQ(profile.ValueAt(6), 0);
    // Left: rows y0 + 1 .. y0 + depth, the line's own row left out.
    ASSERT_EQ(profile.ProjectAlong(&view, 11, 1, 0, 1, 3), 0);
    EXPECT_EQ(profile.Count(), 11);
    EXPECT_EQ(profile.ValueAt(6), 3);  // column 5, rows 2 to 4
    EXPECT_EQ(profile.ValueAt(7), 3);  // column 4
    EXPECT_EQ(profile.ValueAt(5), 0);
    EXPECT_EQ(profile.ProjectAlong(&view, 3, 3, 3, 3, 1), kProfileFailed);
    EXPECT_EQ(profile.ProjectAlong(&view, 0, 0, 5, 0, 0), kProfileFailed);
    EXPECT_EQ(profile.ProjectAlong(nullptr, 0, 0, 5, 0, 1), kProfileFailed);
}

TEST(PostNetProfile, ProjectionsAcrossAndOnSlantedLines) {
    testing::BitImage image(20, 20);
    for (int y = 0; y < 20; ++y) image.SetBlack(10, y);
    const ProfileImage view{image.Pixels.data(), image.Width, image.Height, image.BytesPerLine};
    Profile profile;
    // Entries step along -x from column 15; each samples 20 pixels going
    // along (0, 1).
    ASSERT_EQ(profile.ProjectAcross(&view, 15, 0, -1, 0, 10, 20), 0);
    EXPECT_EQ(profile.Count(), 10);
    EXPECT_EQ(profile.ValueAt(5), 20);
    EXPECT_EQ(profile.ValueAt(4), 0);
    EXPECT_EQ(profile.ProjectAcross(&view, 5, 0, 0, 0, 10, 20), kProfileFailed);
    EXPECT_EQ(profile.ProjectAcross(&view, 5, 0, 1, 0, 0, 20), kProfileFailed);
    EXPECT_EQ(profile.ProjectAcross(&view, 5, 0, 1, 0, 10, 0), kProfileFailed);
    // A slanted line has max(|dx|, |dy|) entries; the walk never leaves the
    // image unchecked, even far outside it.
    ASSERT_EQ(profile.ProjectAlong(&view, 50, 20, -30, -40, 25), 0);
    EXPECT_EQ(profile.Count(), 80);
    EXPECT_GT(profile.Max(), 0);
    const DigitalPoint p = PointOnLine(0, 0, 4, -2, 3);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, -2);  // (2 + 3 * 2) / 4 = 2 steps, toward negative y
    const DigitalPoint q = PointOnLine(0, 0, 0, 5, 2);
    EXPECT_EQ(q.x, 0);
    EXPECT_EQ(q.y, 2);
}

}  // namespace
}  // namespace talv::postnet
