#include "image/binarise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace talv::image {
namespace {

bool Bit(const runtime::TrackedArray<std::uint8_t>& copy, std::int32_t rowBytes, int x, int y) {
    return (copy[static_cast<std::size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

// The threshold is the midpoint of darkest and brightest: a sample equal
// to it stays clear; rows are padded, and their padding bytes skipped.
TEST(Binarise, GreySetsBitsAboveTheMidpoint) {
    const int width = 10;
    const int height = 2;
    const int stride = 12;  // padded rows
    std::vector<std::uint8_t> grey(stride * height, 0xEE);
    const std::uint8_t row0[width] = {10, 200, 105, 106, 104, 10, 200, 200, 10, 150};
    for (int x = 0; x < width; ++x) {
        grey[x] = row0[x];
        grey[stride + x] = row0[width - 1 - x];
    }
    std::int32_t rowBytes = 0;
    const auto copy = Binarise(grey.data(), width, height, stride, 1, rowBytes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(rowBytes, 2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = y == 0 ? row0[x] : row0[width - 1 - x];
            EXPECT_EQ(Bit(copy, rowBytes, x, y), v > 105) << x << "," << y;
        }
    }
    EXPECT_EQ(copy[1] & 0x3F, 0);  // bits past the width stay clear
}

// Of a colour pixel only the middle byte counts.
TEST(Binarise, ColourReadsTheMiddleByte) {
    const int width = 3;
    const std::uint8_t rgb[3 * width] = {255, 0, 255, 0, 255, 0, 0, 128, 0};
    std::int32_t rowBytes = 0;
    const auto copy = Binarise(rgb, width, 1, 3 * width, 3, rowBytes);
    ASSERT_TRUE(copy);
    EXPECT_EQ(rowBytes, 1);
    EXPECT_EQ(copy[0], 0x40 | 0x20);  // 128 is above the midpoint 127
}

}  // namespace
}  // namespace talv::image
