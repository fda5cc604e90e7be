#include "postnet/ink_blobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "support/drawing.h"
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

// The blobs of a plain 8-connected flood fill, in the order the labelling
// completes them: by the row after their last, then by where their last
// row's rightmost run starts.
std::vector<InkBlob> FloodFilled(const testing::BitImage& image) {
    struct Found {
        InkBlob Box;
        int LastRunStart;
    };
    std::vector<Found> found;
    std::vector<char> seen(static_cast<std::size_t>(image.Width) * image.Height, 0);
    auto at = [&](int x, int y) { return static_cast<std::size_t>(y) * image.Width + x; };
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < image.Height; ++y0) {
        for (int x0 = 0; x0 < image.Width; ++x0) {
            if (!image.IsBlack(x0, y0) || seen[at(x0, y0)] != 0) continue;
            InkBlob box{y0, y0 + 1, x0, x0 + 1, 0};
            int last = x0;  // rightmost ink pixel of the last row
            seen[at(x0, y0)] = 1;
            stack.assign(1, {x0, y0});
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                box.Top = std::min(box.Top, y);
                box.Left = std::min(box.Left, x);
                box.Right = std::max(box.Right, x + 1);
                if (y + 1 > box.Bottom || (y + 1 == box.Bottom && x > last)) last = x;
                box.Bottom = std::max(box.Bottom, y + 1);
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= image.Width || ny >= image.Height) continue;
                        if (!image.IsBlack(nx, ny) || seen[at(nx, ny)] != 0) continue;
                        seen[at(nx, ny)] = 1;
                        stack.emplace_back(nx, ny);
                    }
                }
            }
            int start = last;  // the run holding that pixel starts here
            while (start > 0 && image.IsBlack(start - 1, box.Bottom - 1)) --start;
            found.push_back({box, start});
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.Box.Bottom, a.LastRunStart) < std::tie(b.Box.Bottom, b.LastRunStart);
    });
    std::vector<InkBlob> blobs;
    for (std::size_t i = 0; i < found.size(); ++i) {
        blobs.push_back(found[i].Box);
        blobs.back().Sequence = static_cast<std::uint32_t>(i);
    }
    return blobs;
}

// Dots, stems and text across the word boundaries of the rows: every run
// that goes on from one piece, splits, joins or ends, and components opened
// in the places of completed ones, give the flood fill's boxes in its order.
TEST(PostNetInkBlobs, BoxesAndOrderAgreeWithAFloodFill) {
    struct Case {
        int Width;
        int Height;
        double Density;  // of random ink pixels; 0: text clutter instead
        int Stem;        // height of vertical stems added to the dots
    };
    for (const Case& c : {Case{63, 40, 0.05, 0}, Case{64, 40, 0.2, 0}, Case{65, 40, 0.45, 0}, Case{200, 60, 0.3, 0},
                          Case{130, 50, 0.1, 9}, Case{129, 80, 0.6, 0}, Case{320, 240, 0.0, 0}}) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " at " + std::to_string(c.Density));
        testing::BitImage image(c.Width, c.Height);
        std::mt19937 random(static_cast<unsigned>(c.Width * 131 + c.Height));
        std::bernoulli_distribution ink(c.Density);
        if (c.Density == 0.0) testing::DrawTextClutter(image, 9, 14);
        for (int y = 0; y < c.Height; ++y) {
            for (int x = 0; x < c.Width; ++x) {
                if (c.Density > 0.0 && ink(random)) image.SetBlack(x, y);
            }
        }
        for (int x = 1; c.Stem > 0 && x < c.Width; x += 5) {
            for (int y = 3; y < 3 + c.Stem; ++y) image.SetBlack(x, y);
        }
        const std::vector<InkBlob> blobs = Blobs(image);
        const std::vector<InkBlob> expected = FloodFilled(image);
        ASSERT_EQ(blobs.size(), expected.size());
        for (std::size_t i = 0; i < blobs.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectBox(blobs[i], expected[i].Top, expected[i].Bottom, expected[i].Left, expected[i].Right);
            EXPECT_EQ(blobs[i].Sequence, expected[i].Sequence);
        }
    }
}

}  // namespace
}  // namespace talv::postnet
