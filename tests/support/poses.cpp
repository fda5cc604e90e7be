/*
 * Makes turned and inverted copies of 1-bit images, leaving the source untouched.
 */
#include "support/poses.h"

#include <cmath>
#include <numbers>

namespace talv::testing {

BitImage Turn90(const BitImage& source) {
    BitImage turned(source.Height, source.Width);
    for (int y = 0; y < source.Height; ++y) {
        for (int x = 0; x < source.Width; ++x) {
            // In a picture 3 wide and 2 high, the top-left pixel (0, 0) lands at (1, 0), the top
            // right of the turned one.
            if (source.IsBlack(x, y)) turned.SetBlack(source.Height - 1 - y, x);
        }
    }
    return turned;
}

BitImage Rotate(const BitImage& source, double degrees) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const int width = static_cast<int>(std::ceil(std::fabs(source.Width * c) + std::fabs(source.Height * s))) + 2;
    const int height = static_cast<int>(std::ceil(std::fabs(source.Width * s) + std::fabs(source.Height * c))) + 2;
    BitImage turned(width, height);
    const double cx = source.Width / 2.0, cy = source.Height / 2.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Walking the target and looking back into the source leaves no holes, which mapping
            // source pixels forward could. The 0.5 measures from pixel centres.
            const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
            const int sx = static_cast<int>(std::floor(cx + dx * c + dy * s));
            const int sy = static_cast<int>(std::floor(cy - dx * s + dy * c));
            if (sx >= 0 && sy >= 0 && sx < source.Width && sy < source.Height && source.IsBlack(sx, sy)) {
                turned.SetBlack(x, y);
            }
        }
    }
    return turned;
}

BitImage Invert(BitImage image) {
    // The padding bits at the row ends flip too, so they turn black in an image that had them
    // white.
    for (auto& byte : image.Pixels) byte = static_cast<unsigned char>(~byte);
    return image;
}

}  // namespace talv::testing
