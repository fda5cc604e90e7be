// Pages as talvread hands them on: either 1-bit in the library's convention
// or 8-bit grey that still needs a threshold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace talvread {

// Limits applied to every size read from a file before anything is
// allocated.  The library takes region bounds as 16-bit values, so larger
// pages could not be addressed anyway.
constexpr uint32_t kMaxDimension = 65535;
constexpr uint64_t kMaxPixels = uint64_t(1) << 27;  // 600 dpi A3 is 70 million
constexpr std::size_t kMaxInputBytes = std::size_t(1) << 30;
constexpr int kMaxPages = 10000;

struct Page {
    int width = 0;
    int height = 0;
    // true: rows of packed bits, most significant bit first, a set bit white
    // (the library's convention), padding bits white.  false: one byte per
    // pixel, 0 black and 255 white.
    bool bilevel = false;
    std::size_t stride = 0;
    std::vector<uint8_t> pixels;
    // Dots per inch across and down, as the file gives them; 0 when unknown.
    double x_resolution = 0;
    double y_resolution = 0;

    bool black(int x, int y) const;  // for tests and the binariser's users
};

// Returns an empty string when width x height is a page talvread accepts,
// else the reason.
std::string check_dimensions(uint64_t width, uint64_t height);

// An empty page of the given kind, all white.
Page make_page(int width, int height, bool bilevel);

// A page whose resolution differs across and down (a fax in standard mode is
// 204 x 98 dpi) turned into one with square pixels, by repeating rows or
// columns of the coarser direction; the scale factors say how page
// coordinates map to the result (result = page * factor).  Pages with square
// or unknown pixels, or whose result would exceed the page limits, are left
// as they are (factors 1).
struct SquarePixels {
    double x_factor = 1;
    double y_factor = 1;
    bool resampled() const { return x_factor != 1 || y_factor != 1; }
};
SquarePixels square_pixels(Page& page);

}  // namespace talvread
