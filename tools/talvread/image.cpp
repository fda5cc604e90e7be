#include "image.h"

namespace talvread {

bool Page::black(int x, int y) const {
    if (bilevel)
        return (pixels[std::size_t(y) * stride + std::size_t(x >> 3)] & (0x80 >> (x & 7))) == 0;
    return pixels[std::size_t(y) * stride + std::size_t(x)] < 128;
}

std::string check_dimensions(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0)
        return "image has no pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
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
    page.stride = bilevel ? (std::size_t(width) + 7) / 8 : std::size_t(width);
    page.pixels.assign(page.stride * std::size_t(height), bilevel ? 0xFF : 0xFF);
    return page;
}

}  // namespace talvread
