// talvread --annotate: outlines, labels, colours and file names.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "annotate.h"

namespace talvread {
namespace {

Found symbol(std::vector<int32_t> corners, uint32_t symbology, std::string text) {
    Found found;
    for (std::size_t i = 0; i < 8; ++i)
        found.corners[i] = corners[i];
    found.symbology = symbology;
    found.name = symbology ? "EAN 13" : "";
    found.text = std::move(text);
    return found;
}

int count(const Picture& picture, Rgb colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += picture.at(x, y) == colour ? 1 : 0;
    return n;
}

TEST(TalvreadAnnotate, OutlinesRunThroughTheCornersInTheirColours) {
    Page page = make_page(300, 200, true);
    // A black square inside the decoded symbol stays black.
    for (int y = 100; y < 110; ++y)
        page.pixels[std::size_t(y) * page.stride + 20] = 0;
    const std::vector<Found> results = {
        symbol({150, 80, 250, 90, 240, 180, 140, 170}, 0x1000, "5901234123457"),  // turned a little
        symbol({10, 60, 60, 60, 60, 150, 10, 150}, 0, "?"),                      // undecoded candidate
    };
    const Picture picture = annotate_page(page, results);
    ASSERT_EQ(picture.width, 300);
    ASSERT_EQ(picture.height, 200);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(picture.at(results[0].corners[2 * c], results[0].corners[2 * c + 1]), kDecodedColour) << c;
        EXPECT_EQ(picture.at(results[1].corners[2 * c], results[1].corners[2 * c + 1]), kCandidateColour) << c;
    }
    // Half way along an edge, and as wide as the outline is meant to be.
    EXPECT_EQ(picture.at(200, 85), kDecodedColour);
    EXPECT_EQ(picture.at(35, 150 + kOutlineWidth / 2), kCandidateColour);
    EXPECT_EQ(picture.at(35, 150 + kOutlineWidth / 2 + 1), (Rgb{255, 255, 255}));
    // The page shows through inside the outlines.
    EXPECT_EQ(picture.at(195, 130), (Rgb{255, 255, 255}));
    EXPECT_EQ(picture.at(165, 104), (Rgb{0, 0, 0}));
    // Each label is drawn in its symbol's colour, above the symbol where
    // there is room.
    EXPECT_GT(count(picture, kDecodedColour, 140, 50, 300, 77), 50);
    EXPECT_GT(count(picture, kCandidateColour, 0, 30, 120, 57), 20);
}

TEST(TalvreadAnnotate, LabelGoesBelowASymbolAtTheTopAndWildCornersStayHarmless) {
    const Page page = make_page(120, 80, true);
    const std::vector<Found> results = {
        symbol({5, 0, 60, 0, 60, 30, 5, 30}, 0x800, std::string(200, 'x') + "\n\x01"),
        symbol({INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX}, 0x800, "far"),
    };
    const Picture picture = annotate_page(page, results);
    EXPECT_GT(count(picture, kDecodedColour, 0, 33, 120, 50), 20);
}

TEST(TalvreadAnnotate, FileNamesAreFlattenedInputPathsWithThePage) {
    struct Case {
        const char* input;
        int page;
        const char* path;
    } cases[] = {
        {"scan.tif", 2, "out/scan.tif-p2.png"},
        {"./a/b/scan.pbm", 1, "out/a_b_scan.pbm-p1.png"},
        {"/abs/scan.png", 1, "out/abs_scan.png-p1.png"},
        {"-", 3, "out/stdin-p3.png"},
        {"/", 1, "out/page-p1.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(annotation_path("out", c.input, c.page), c.path) << c.input;
}

}  // namespace
}  // namespace talvread
