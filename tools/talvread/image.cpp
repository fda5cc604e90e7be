/*
 * Holds the pixel-level groundwork for pages: testing a pixel, checking a size, allocating a page
 * and stretching one to square pixels. make_page checks nothing itself, so square_pixels passes
 * its computed size through check_dimensions first. New pages start white, so code that fills a
 * 1-bit page only has to clear the bits of black pixels.
 */
#include "image.h"

#include <algorithm>
#include <cmath>

namespace talvread {

// Coordinates are not range-checked. In a 1-bit row, x = 10 reads byte 1 with mask 0x20.
bool Page::black(int x, int y) const {
    if (bilevel)
        return (pixels[std::size_t(y) * stride + std::size_t(x >> 3)] & (0x80 >> (x & 7))) == 0;
    return pixels[std::size_t(y) * stride + std::size_t(x)] < 128;
}

std::string check_dimensions(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0)
        return "image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    // The sides are tested first, so the 64-bit product is only formed from values up to 65535 and
    // cannot overflow.
    if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxPixels)
        return "image of " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels is larger than talvread accepts (at most " + std::to_string(kMaxDimension) +
               " pixels a side and " + std::to_string(kMaxPixels) + " pixels)";
    return {};
}

Page make_page(int width, int height, bool bilevel) {
    Page page;
    page.width = width;
    page.height = height;
    page.bilevel = bilevel;
    // Rounds up to whole bytes: a 1-bit row of 10 pixels takes 2.
    page.stride = bilevel ? (std::size_t(width) + 7) / 8 : std::size_t(width);
    page.pixels.assign(page.stride * std::size_t(height), bilevel ? 0xFF : 0xFF);
    return page;
}

SquarePixels square_pixels(Page& page) {
    SquarePixels factors;
    const double across = page.x_resolution, down = page.y_resolution;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // values.
    if (!(across > 0) || !(down > 0) || !std::isfinite(across) || !std::isfinite(down))
        return factors;
    double ratio = across > down ? across / down : down / across;
    if (ratio < 1.05 || ratio > 16)  // square within rounding, or not a resolution anyone scans at
        return factors;
    // Near a whole number (204 x 98 dpi is 2.08) every row is repeated equally
    // often: an uneven repeat would make equal bars unequal, which costs more
    // than the few per cent of aspect left over.
    if (std::abs(ratio - std::round(ratio)) < 0.1 * ratio)
        ratio = std::round(ratio);
    // At 204 x 98 dpi the ratio 2.08 has become 2, so 1100 rows grow to 2200; a ratio of 1.5 is
    // too far from a whole number and stays.
    const bool taller = across > down;  // rows are coarser: repeat rows
    const uint64_t width = taller ? uint64_t(page.width) : uint64_t(std::llround(page.width * ratio));
    const uint64_t height = taller ? uint64_t(std::llround(page.height * ratio)) : uint64_t(page.height);
    if (!check_dimensions(width, height).empty())
        return factors;
    Page out = make_page(int(width), int(height), page.bilevel);
    out.x_resolution = out.y_resolution = std::max(across, down);
    for (uint64_t y = 0; y < height; ++y) {
        // Integer division keeps the source row below page.height: 3 rows stretched to 6 come from
        // 0, 0, 1, 1, 2, 2.
        const uint64_t from_y = taller ? y * uint64_t(page.height) / height : y;
        const uint8_t* in = page.pixels.data() + std::size_t(from_y) * page.stride;
        uint8_t* row = out.pixels.data() + std::size_t(y) * out.stride;
        if (taller) {
            // The width is unchanged here, so both strides match and whole rows can be copied,
            // padding included.
            std::copy(in, in + page.stride, row);
            continue;
        }
        for (uint64_t x = 0; x < width; ++x) {
            const uint64_t from_x = x * uint64_t(page.width) / width;
            if (!page.bilevel)
                row[x] = in[from_x];
            else if ((in[from_x >> 3] & (0x80 >> (from_x & 7))) == 0)
                row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
    }
    // Taken from the rounded sizes, not from ratio, so they match the pixels produced; they need
    // the old page's size, so this comes before the move.
    factors.x_factor = double(width) / double(page.width);
    factors.y_factor = double(height) / double(page.height);
    page = std::move(out);
    return factors;
}

}  // namespace talvread
