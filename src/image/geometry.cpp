#include "image/geometry.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace talv::image {

namespace {

// Products are taken in 64 bits: the readers pass small values, and larger
// ones must not overflow on their way to a (meaningless but defined) result.
std::int64_t Wide(std::int32_t v) { return v; }

std::int32_t Clamp32(std::int64_t v) {
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

std::int64_t Gcd64(std::int64_t a, std::int64_t b) {
    a = a < 0 ? -a : a;
    b = b < 0 ? -b : b;
    while (b != 0) {
        const std::int64_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

}  // namespace

std::int32_t RoundHalfUpTruncate(double value) {
    const double r = value + 0.5;
    if (!(r == r)) return 0;  // NaN
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

std::int32_t Gcd(std::int32_t a, std::int32_t b) {
    return Clamp32(Gcd64(a, b));
}

Direction ReduceDirection(Point p, Point q) {
    const std::int64_t dx = Wide(q.x) - p.x;
    const std::int64_t dy = Wide(q.y) - p.y;
    std::int64_t g = Gcd64(dx, dy);
    if (g == 0) g = 1;
    return {Clamp32(dx / g), Clamp32(dy / g)};
}

Direction TurnDirection(Direction a, Direction b) {
    const std::int64_t x = Wide(a.x) * b.x - Wide(a.y) * b.y;
    const std::int64_t y = Wide(a.x) * b.y + Wide(a.y) * b.x;
    std::int64_t g = Gcd64(x, y);
    if (g == 0) g = 1;
    return {Clamp32(x / g), Clamp32(y / g)};
}

double Distance(Point p, Point q) {
    const double dx = static_cast<double>(q.x) - p.x;
    const double dy = static_cast<double>(q.y) - p.y;
    return std::sqrt(dx * dx + dy * dy);
}

Point MovePoint(Point p, Direction v, double t) {
    double length = std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y);
    if (length == 0.0) length = 1.0;
    return {RoundHalfUpTruncate(p.x + t * v.x / length), RoundHalfUpTruncate(p.y + t * v.y / length)};
}

std::int32_t StepsAlong(Direction v, double t) {
    const double ax = std::abs(static_cast<double>(v.x));
    const double ay = std::abs(static_cast<double>(v.y));
    const double length = std::sqrt(ax * ax + ay * ay);
    if (length == 0.0) return 0;
    const double steps = std::abs(t) * (ax > ay ? ax : ay) / length;
    return steps >= 2147483647.0 ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(steps);
}

Point FootOfPerpendicular(Point p, Point q, Direction u) {
    const double ux = u.x;
    const double uy = u.y;
    const double d = ux * ux + uy * uy;
    if (d == 0.0) return q;
    const double x = (p.x * ux * ux + q.x * uy * uy + (static_cast<double>(p.y) - q.y) * ux * uy) / d;
    const double y = (q.y * ux * ux + p.y * uy * uy + (static_cast<double>(p.x) - q.x) * ux * uy) / d;
    return {RoundHalfUpTruncate(x), RoundHalfUpTruncate(y)};
}

bool IntersectLines(Point& out, Point p, Direction u, Point q, Direction w) {
    const double den = static_cast<double>(w.x) * u.y - static_cast<double>(w.y) * u.x;
    if (den == 0.0) return false;
    const double x = ((static_cast<double>(q.y) - p.y) * u.x * w.x + static_cast<double>(p.x) * w.x * u.y -
                      static_cast<double>(q.x) * w.y * u.x) / den;
    const double y = ((static_cast<double>(p.x) - q.x) * w.y * u.y + static_cast<double>(q.y) * w.x * u.y -
                      static_cast<double>(p.y) * w.y * u.x) / den;
    out = {RoundHalfUpTruncate(x), RoundHalfUpTruncate(y)};
    return true;
}

bool NearlyParallel(Direction a, Direction b) {
    const std::int64_t cross = Wide(a.x) * b.y - Wide(a.y) * b.x;
    const std::int64_t dot = Wide(a.x) * b.x + Wide(a.y) * b.y;
    return 11 * (cross < 0 ? -cross : cross) <= (dot < 0 ? -dot : dot);
}

bool MapUnitSquare(const double x[4], const double y[4], SquareMap& map) {
    const double dx1 = x[1] - x[2], dx2 = x[3] - x[2], dx3 = x[0] - x[1] + x[2] - x[3];
    const double dy1 = y[1] - y[2], dy2 = y[3] - y[2], dy3 = y[0] - y[1] + y[2] - y[3];
    const double det = dx1 * dy2 - dx2 * dy1;
    if (!std::isfinite(det) || !(std::fabs(det) > 1e-9)) return false;
    map.G = (dx3 * dy2 - dx2 * dy3) / det;
    map.H = (dx1 * dy3 - dx3 * dy1) / det;
    map.A = x[1] - x[0] + map.G * x[1];
    map.B = x[3] - x[0] + map.H * x[3];
    map.C = x[0];
    map.D = y[1] - y[0] + map.G * y[1];
    map.E = y[3] - y[0] + map.H * y[3];
    map.F = y[0];
    return true;
}

}  // namespace talv::image
