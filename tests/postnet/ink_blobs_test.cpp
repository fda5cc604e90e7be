#include "postnet/ink_blobs.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/library_fixture.h"

namespace talv::postnet {
namespace {

std::vector<InkBlob> Blobs(const testing::BitImage& image) {
    std::vector<InkBlob> blobs;
    CallContext context;
    ExtractBlobs(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, blobs, context);
    return blobs;
}

void ExpectBox(const InkBlob& blob, int top, int bottom, int left, int right) {
    EXPECT_EQ(blob.Top, top);
    EXPECT_EQ(blob.Bottom, bottom);
    EXPECT_EQ(blob.Left, left);
    EXPECT_EQ(blob.Right, right);
}

TEST(PostNetInkBlobs, AnImageWithoutInkHasNoBlobs) { EXPECT_TRUE(Blobs(testing::BitImage(30, 10)).empty()); }

TEST(PostNetInkBlobs, DiagonalNeighboursBelongTogether) {
    struct Case {
        int x0, y0, x1, y1;
    };
    // Within a byte, across a byte boundary, and both diagonals.
    for (const Case& c : {Case{3, 2, 4, 3}, Case{7, 2, 8, 3}, Case{8, 2, 7, 3}, Case{15, 0, 16, 1}}) {
        testing::BitImage image(24, 6);
        image.SetBlack(c.x0, c.y0);
        image.SetBlack(c.x1, c.y1);
        const std::vector<InkBlob> blobs = Blobs(image);
        ASSERT_EQ(blobs.size(), 1u) << c.x0 << "," << c.y0;
        ExpectBox(blobs[0], c.y0, c.y1 + 1, std::min(c.x0, c.x1), std::max(c.x0, c.x1) + 1);
    }
    // One pixel apart they are two blobs.
    testing::BitImage apart(24, 6);
    apart.SetBlack(3, 2);
    apart.SetBlack(5, 3);
    EXPECT_EQ(Blobs(apart).size(), 2u);
}

TEST(PostNetInkBlobs, AUShapeIsOneBlobCompletedAfterItsBottomRow) {
    testing::BitImage image(40, 12);
    for (int y = 1; y < 8; ++y) {
        image.SetBlack(2, y);
        image.SetBlack(12, y);
    }
    for (int x = 2; x <= 12; ++x) image.SetBlack(x, 8);
    // A dot that ends earlier (row 3) and one that ends later (row 10).
    image.SetBlack(30, 3);
    image.SetBlack(20, 10);
    const std::vector<InkBlob> blobs = Blobs(image);
    ASSERT_EQ(blobs.size(), 3u);
    ExpectBox(blobs[0], 3, 4, 30, 31);
    ExpectBox(blobs[1], 1, 9, 2, 13);
    ExpectBox(blobs[2], 10, 11, 20, 21);
    EXPECT_LT(blobs[0].Sequence, blobs[1].Sequence);
    EXPECT_LT(blobs[1].Sequence, blobs[2].Sequence);
}

TEST(PostNetInkBlobs, ARunThatSplitsAndRejoinsStaysOneBlob) {
    // An inverted U over a second U: the pieces split and meet again.
    testing::BitImage image(20, 10);
    for (int x = 2; x < 12; ++x) image.SetBlack(x, 1);
    for (int y = 2; y < 8; ++y) {
        image.SetBlack(2, y);
        image.SetBlack(11, y);
    }
    for (int x = 2; x < 12; ++x) image.SetBlack(x, 8);
    const std::vector<InkBlob> blobs = Blobs(image);
    ASSERT_EQ(blobs.size(), 1u);
    ExpectBox(blobs[0], 1, 9, 2, 12);
}

TEST(PostNetInkBlobs, RunsEndAtTheWidthWhateverThePaddingHolds) {
    for (const int width : {13, 16}) {
        testing::BitImage image(width, 6, 4);
        // Padding bits and bytes read as ink if they were looked at.
        for (int y = 0; y < image.Height; ++y) {
            for (int x = width; x < 32; ++x) image.SetBlack(x, y);
        }
        for (int y = 1; y < 3; ++y) {
            for (int x = width - 3; x < width; ++x) image.SetBlack(x, y);
        }
        image.SetBlack(0, 4);
        const std::vector<InkBlob> blobs = Blobs(image);
        ASSERT_EQ(blobs.size(), 2u) << width;
        ExpectBox(blobs[0], 1, 3, width - 3, width);
        ExpectBox(blobs[1], 4, 5, 0, 1);
    }
    // A blob still open in the last row ends at the height.
    testing::BitImage full(9, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 9; ++x) full.SetBlack(x, y);
    }
    const std::vector<InkBlob> blobs = Blobs(full);
    ASSERT_EQ(blobs.size(), 1u);
    ExpectBox(blobs[0], 0, 3, 0, 9);
}

TEST(PostNetInkBlobs, BlobsOpenAtTheEndFollowLeftToRight) {
    testing::BitImage image(30, 5);
    for (int y = 2; y < 5; ++y) {
        image.SetBlack(20, y);
        image.SetBlack(5, y);
    }
    const std::vector<InkBlob> blobs = Blobs(image);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0].Left, 5);
    EXPECT_EQ(blobs[1].Left, 20);
    EXPECT_EQ(blobs[1].Bottom, 5);
    // Unusable geometry yields nothing.
    std::vector<InkBlob> none;
    CallContext context;
    ExtractBlobs(image.Pixels.data(), 30, 5, 3, none, context);
    ExtractBlobs(nullptr, 30, 5, 4, none, context);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace talv::postnet
