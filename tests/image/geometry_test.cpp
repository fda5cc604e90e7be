#include "image/geometry.h"

#include <gtest/gtest.h>

namespace talv::image {
namespace {

TEST(Geometry, ReduceAndTurn) {
    EXPECT_EQ(ReduceDirection({10, 10}, {16, 19}), (Direction{2, 3}));
    EXPECT_EQ(ReduceDirection({7, 7}, {7, 7}), (Direction{0, 0}));
    EXPECT_EQ(ReduceDirection({0, 0}, {-4, 6}), (Direction{-2, 3}));
    EXPECT_EQ(TurnDirection({1, 0}, {0, 64}), (Direction{0, 1}));
    EXPECT_EQ(TurnDirection({3, 4}, {16, 16}), (Direction{-1, 7}));
    EXPECT_EQ(TurnDirection({0, 0}, {5, 5}), (Direction{0, 0}));
    EXPECT_EQ(Gcd(0, 0), 0);
    EXPECT_EQ(Gcd(-12, 0), 12);
    EXPECT_EQ(Gcd(-12, 18), 6);
}

TEST(Geometry, RoundingAddsHalfAndTruncatesTowardZero) {
    EXPECT_EQ(MovePoint({0, 0}, {3, 4}, 5.0), (Point{3, 4}));
    EXPECT_EQ(MovePoint({0, 0}, {1, 0}, -0.4), (Point{0, 0}));
    EXPECT_EQ(MovePoint({0, 0}, {1, 0}, -1.4), (Point{0, 0}));  // -0.9 truncates to 0
    EXPECT_EQ(MovePoint({0, 0}, {1, 0}, -1.6), (Point{-1, 0}));
    EXPECT_EQ(MovePoint({2, 2}, {0, 0}, 3.0), (Point{2, 2}));  // zero vector counts as length 1
    EXPECT_EQ(StepsAlong({1, 1}, 10.0), 7);
    EXPECT_EQ(StepsAlong({0, 0}, 10.0), 0);
}

TEST(Geometry, ProjectionsAndIntersections) {
    EXPECT_EQ(FootOfPerpendicular({5, 5}, {0, 0}, {1, 0}), (Point{5, 0}));
    EXPECT_EQ(FootOfPerpendicular({0, 10}, {0, 0}, {1, 1}), (Point{5, 5}));
    Point out{99, 99};
    EXPECT_TRUE(IntersectLines(out, {0, 0}, {1, 0}, {3, -5}, {0, 1}));
    EXPECT_EQ(out, (Point{3, 0}));
    EXPECT_TRUE(IntersectLines(out, {0, 0}, {1, 1}, {10, 0}, {-1, 1}));
    EXPECT_EQ(out, (Point{5, 5}));
    out = {99, 99};
    EXPECT_FALSE(IntersectLines(out, {0, 0}, {1, 0}, {0, 5}, {2, 0}));
    EXPECT_EQ(out, (Point{99, 99}));
    EXPECT_TRUE(NearlyParallel({20, 0}, {20, 1}));
    EXPECT_FALSE(NearlyParallel({10, 0}, {10, 1}));
    EXPECT_TRUE(NearlyParallel({20, 0}, {-20, 1}));
}

}  // namespace
}  // namespace talv::image
