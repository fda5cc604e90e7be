#include "pdf417/pdf417_tables.h"

#include <gtest/gtest.h>

namespace talv::pdf417 {
namespace {

TEST(Pdf417Tables, StartPatternAtSeveralScales) {
    for (int scale = 1; scale <= 7; ++scale) {
        std::int32_t w[8] = {8, 1, 1, 1, 1, 1, 1, 3};
        for (auto& v : w) v *= scale;
        EXPECT_EQ(WidthsToCodeword(w), kStartPattern) << scale;
    }
    const std::int32_t stop[8] = {14, 2, 2, 6, 2, 2, 2, 4};
    EXPECT_EQ(WidthsToCodeword(stop), kStopPattern);
}

TEST(Pdf417Tables, CodewordsOfEachCluster) {
    struct Case {
        std::int32_t Widths[8];
        std::uint32_t Pattern;  // 1 = space module
        std::int32_t Result;
    } const cases[] = {
        // cluster 0 codeword 0: 31111136, 11101010111000000
        {{3, 1, 1, 1, 1, 1, 3, 6}, 0b00010101000111111, 0},
        // cluster 6 codeword 928: 33611111, 11100011111101010
        {{3, 3, 6, 1, 1, 1, 1, 1}, 0b00011100000010101, 928 + 2 * 1024},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PatternToCodeword(c.Pattern), c.Result);
        EXPECT_EQ(WidthsToCodeword(c.Widths), c.Result);
        std::int32_t doubled[8];
        for (int i = 0; i < 8; ++i) doubled[i] = 2 * c.Widths[i];
        EXPECT_EQ(WidthsToCodeword(doubled), c.Result);
    }
    EXPECT_EQ(PatternToCodeword(0), kNoCodeword);
    EXPECT_EQ(PatternToCodeword(0x1FFFF), kNoCodeword);
}

TEST(Pdf417Tables, InkSpreadCancelsOutAndWildWidthsMatchNothing) {
    // Codeword 0 of cluster 0 (3 1 1 1 1 1 3 6) at 3 pixels a module, with
    // ink spread: every bar a pixel wider, every space a pixel narrower.
    const std::int32_t spread[8] = {10, 2, 4, 2, 4, 2, 10, 17};
    EXPECT_EQ(WidthsToCodeword(spread), 0);
    // A first width that takes nearly everything matches nothing.
    const std::int32_t wild[8] = {1, 200, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(WidthsToCodeword(wild), kNoCodeword);
    const std::int32_t zero[8] = {0, 1, 1, 1, 1, 1, 1, 3};
    EXPECT_EQ(WidthsToCodeword(zero), kNoCodeword);
}

// Blur that moves edges unevenly: rounding finds no codeword, or the wrong
// one, but the nearest codeword of the row's cluster is the printed one; in
// another cluster, or far from every codeword, nothing is taken.
TEST(Pdf417Tables, ClosestCodewordUnderUnevenBlur) {
    // Codeword 0 of cluster 0 (3 1 1 1 1 1 3 6) at 10 pixels a module, the
    // first bar 3 pixels wider and its space 2 narrower.
    const std::int32_t blurred[8] = {33, 8, 12, 10, 10, 10, 30, 57};
    EXPECT_EQ(ClosestCodeword(blurred, 0), 0);
    const std::int32_t clean[8] = {3, 1, 1, 1, 1, 1, 3, 6};
    EXPECT_EQ(ClosestCodeword(clean, 0), 0);
    // Halfway between whole modules in every width: no clear nearest.
    const std::int32_t between[8] = {25, 20, 5, 20, 5, 20, 25, 50};
    EXPECT_EQ(ClosestCodeword(between, 0), kNoCodeword);
    EXPECT_EQ(ClosestCodeword(clean, 3), kNoCodeword);
}

}  // namespace
}  // namespace talv::pdf417
