// The axis of a line region: set along a direction, or fitted to its blobs.
#include <cstdlib>
#include <limits>

#include "postnet/line_regions.h"

namespace talv::postnet {

namespace {

std::int64_t Abs(std::int64_t value) { return value < 0 ? -value : value; }

std::int32_t Clamp32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Truncates toward zero, saturating far outside the 32-bit range.
std::int32_t Truncate(long double value) {
    // The negated comparisons also catch a NaN, which ends at the minimum; converting a value
    // outside the range would be undefined.
    if (!(value > -2147483648.0L)) return std::numeric_limits<std::int32_t>::min();
    if (!(value < 2147483648.0L)) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Lays the axis through (cx, cy) and ends it on two opposite sides of the region's box. The larger
// component is the divisor, so it cannot be zero in the sloped branches, and a 45 degree direction
// counts as steep.
void SetAxisAlong(LineRegion& r, std::int64_t dx, std::int64_t dy, std::int64_t cx, std::int64_t cy) {
    const std::int64_t top = r.Top;
    const std::int64_t bottom = r.Bottom;
    const std::int64_t left = r.Left;
    const std::int64_t right = r.Right;
    std::int64_t x1 = cx, y1 = cy, x2 = cx, y2 = cy;
    if (dx == 0 && dy == 0) {
        // No direction: the axis collapses to the centre.
    } else if (dx == 0) {
        // A vertical axis keeps the sense of the direction, with end 1 at the bottom when dy is
        // positive. The branches below run left to right or top to bottom whatever the signs.
        y1 = dy <= 0 ? top : bottom;
        y2 = dy <= 0 ? bottom : top;
    } else if (dy == 0) {
        x1 = left;
        x2 = right;
    } else if (Abs(dx) <= Abs(dy)) {
        y1 = top;
        // The dy in the numerator is half the divisor, so a positive quotient is rounded to the
        // nearest: dx 1, dy 4 and cy - top 10 give 24 / 8 = 3 for 2.5.
        x1 = cx - (dy + 2 * dx * (cy - top)) / (2 * dy);
        y2 = bottom;
        x2 = x1 - (dy + 2 * dx * (top - bottom)) / (2 * dy);
    } else {
        x1 = left;
        y1 = cy - (dx + 2 * dy * (cx - left)) / (2 * dx);
        x2 = right;
        y2 = y1 - (dx + 2 * dy * (left - right)) / (2 * dx);
    }
    r.X1 = Clamp32(x1);
    r.Y1 = Clamp32(y1);
    r.X2 = Clamp32(x2);
    r.Y2 = Clamp32(y2);
}

// Weighted least-squares line through the blob centres, pulled toward the prior direction. The
// region must already have an axis, since its present ends decide whether x is fitted over y or y
// over x. Without blobs the region stays as it is.
void Fit(LineRegion& region, std::int32_t priorDx, std::int32_t priorDy) {
    if (region.Blobs.empty()) return;
    long double sumH = 0, sumW = 0, sumXh = 0, sumYw = 0;
    for (const InkBlob& blob : region.Blobs) {
        const long double h = blob.Bottom - blob.Top;
        const long double w = blob.Right - blob.Left;
        sumH += h;
        sumW += w;
        sumXh += static_cast<long double>(blob.Left + blob.Right) * h;
        sumYw += static_cast<long double>(blob.Top + blob.Bottom) * w;
    }
    // Left + Right is twice a centre, so both means are doubled coordinates. The factor cancels in
    // the slope and is halved away in the intercept.
    const long double meanX = sumH != 0 ? sumXh / sumH : 0;
    const long double meanY = sumW != 0 ? sumYw / sumW : 0;
    const float meanXf = static_cast<float>(meanX);
    const float meanYf = static_cast<float>(meanY);
    long double px = priorDx;
    long double py = priorDy;
    const bool steep = std::llabs(static_cast<std::int64_t>(region.X1) - region.X2) <
                       std::llabs(static_cast<std::int64_t>(region.Y1) - region.Y2);
    long double numerator = 0, denominator = 0;
    if (steep) {
        // Turning the prior around keeps its slope but makes its share of the denominator
        // positive, so it adds to the blobs' terms instead of cancelling them. A longer prior
        // vector weighs more: blob sums of 30 and 100 with the prior (-1, 20) give 29 / 120.
        if (py < 0) {
            px = -px;
            py = -py;
        }
        numerator = px;
        denominator = py;
        for (const InkBlob& blob : region.Blobs) {
            const long double w = blob.Right - blob.Left;
            const long double x = blob.Left + blob.Right;
            const long double dy = static_cast<long double>(blob.Top + blob.Bottom) - meanYf;
            // x needs no centring: the weighted dy values sum to zero, up to rounding, because
            // meanY uses the same width weights. The flat branch does likewise with heights and
            // meanX.
            numerator += x * w * dy;
            denominator += w * dy * dy;
        }
    } else {
        if (px < 0) {
            px = -px;
            py = -py;
        }
        numerator = py;
        denominator = px;
        for (const InkBlob& blob : region.Blobs) {
            const long double h = blob.Bottom - blob.Top;
            const long double y = blob.Top + blob.Bottom;
            const long double dx = static_cast<long double>(blob.Left + blob.Right) - meanXf;
            numerator += y * h * dx;
            denominator += h * dx * dx;
        }
    }
    // Blobs all on one line across the axis give no slope: keep the mean.
    const float slope = denominator != 0 ? static_cast<float>(numerator / denominator) : 0.0f;
    if (steep) {
        // The line passes through the mean centre, and its ends are then read off at the box's top
        // and bottom, or at left and right in the flat case.
        const long double intercept = meanX / 2 - slope * meanY / 2;
        region.X1 = Truncate(region.Top * static_cast<long double>(slope) + intercept);
        region.Y1 = region.Top;
        region.X2 = Truncate(region.Bottom * static_cast<long double>(slope) + intercept);
        region.Y2 = region.Bottom;
    } else {
        const long double intercept = meanY / 2 - slope * meanX / 2;
        region.X1 = region.Left;
        region.Y1 = Truncate(region.Left * static_cast<long double>(slope) + intercept);
        region.X2 = region.Right;
        region.Y2 = Truncate(region.Right * static_cast<long double>(slope) + intercept);
    }
    region.Deviation = 0;
}

}  // namespace talv::postnet
