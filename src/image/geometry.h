// Integer geometry shared by the two-dimensional readers.  Their pixel walks
// depend on the exact pixels these return, so the rounding is fixed: add 0.5
// and truncate toward zero (negative values are not rounded symmetrically).
#pragma once

#include <cstdint>

namespace talv::image {

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// A direction need not have unit length.
using Direction = Point;

// gcd(|a|, |b|); |a| when b is 0.
std::int32_t Gcd(std::int32_t a, std::int32_t b);

// Q - P divided by the gcd of its components; the zero vector stays.
Direction ReduceDirection(Point p, Point q);

// The complex product a * b divided by the gcd of its components.
Direction TurnDirection(Direction a, Direction b);

double Distance(Point p, Point q);

// The point at distance t from p along v (backwards for negative t).
Point MovePoint(Point p, Direction v, double t);

// Steps a digital line along v (not zero) takes to cover distance t.
std::int32_t StepsAlong(Direction v, double t);

// Foot of the perpendicular from p onto the line through q along u (not zero).
Point FootOfPerpendicular(Point p, Point q, Direction u);

// Intersection of the line through p along u with the line through q along w.
// Parallel lines have none: false, and out is left as it was.
bool IntersectLines(Point& out, Point p, Direction u, Point q, Direction w);

// True when the angle between a and b (or between a and -b) is below about
// 5.2 degrees: 11 |a x b| <= |a . b|.
bool NearlyParallel(Direction a, Direction b);

// The projective map of the unit square onto a quadrilateral: (0, 0) to
// corner 0, (1, 0) to corner 1, (1, 1) to corner 2, (0, 1) to corner 3, as
// x = (A u + B v + C) / (G u + H v + 1), y = (D u + E v + F) / (G u + H v + 1).
struct SquareMap {
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0, G = 0, H = 0;
};

// False, map untouched, for a degenerate or non-finite quadrilateral.
bool MapUnitSquare(const double x[4], const double y[4], SquareMap& map);

// Rounding of the readers: add 0.5, truncate toward zero.
std::int32_t RoundHalfUpTruncate(double value);

}  // namespace talv::image
