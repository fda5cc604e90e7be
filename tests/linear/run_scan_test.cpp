#include "linear/run_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace talv::linear {
namespace {

unsigned Bit(const std::vector<std::uint8_t>& pixels, int bytesPerLine, int x, int y) {
    return (pixels[static_cast<std::size_t>(y) * bytesPerLine + x / 8] >> (7 - x % 8)) & 1u;
}

// Rows of long and short runs (long ones cross whole words), in buffers
// whose last row ends at the buffer's end, so that a read past a row shows
// under the sanitizers; every start and limit is checked against reading
// the pixels one by one.
TEST(RunScan, NextChangeMatchesPixelByPixel) {
    std::mt19937 random(7);
    for (const int width : {1, 7, 8, 9, 63, 64, 65, 130, 517}) {
        const int bytesPerLine = (width + 7) / 8;
        const int height = 40;
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bytesPerLine) * height);
        for (int y = 0; y < height; ++y) {
            // Most rows repeat the one above, so that columns hold long runs too.
            if (y > 0 && random() % 4 != 0) {
                std::copy_n(pixels.begin() + (y - 1) * bytesPerLine, bytesPerLine, pixels.begin() + y * bytesPerLine);
                continue;
            }
            unsigned bit = random() & 1u;
            for (int x = 0; x < bytesPerLine * 8;) {
                const int run = (random() % 4 == 0) ? 1 + static_cast<int>(random() % 150) : 1 + static_cast<int>(random() % 4);
                for (int k = 0; k < run && x < bytesPerLine * 8; ++k, ++x) {
                    std::uint8_t& byte = pixels[static_cast<std::size_t>(y) * bytesPerLine + x / 8];
                    if (bit) byte |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
                bit ^= 1u;
            }
        }
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * bytesPerLine;
            for (int from = 0; from < width; ++from) {
                for (const int last : {from, std::min(from + 1, width - 1), std::min(from + 70, width - 1), width - 1}) {
                    for (const unsigned bit : {0u, 1u}) {
                        int expected = from + 1;
                        while (expected <= last && Bit(pixels, bytesPerLine, expected, y) == bit) ++expected;
                        ASSERT_EQ(NextChangeInRow(row, bytesPerLine, from, last, bit), expected)
                            << "width " << width << " row " << y << " from " << from << " last " << last;
                    }
                }
            }
        }
        // Columns: the same rows read downwards.
        for (int x = 0; x < width; x += 3) {
            for (int from = 0; from < height; ++from) {
                const unsigned bit = Bit(pixels, bytesPerLine, x, from);
                int expected = from + 1;
                while (expected < height && Bit(pixels, bytesPerLine, x, expected) == bit) ++expected;
                ASSERT_EQ(NextChangeInColumn(pixels.data(), bytesPerLine, x, from, height - 1, bit), expected);
            }
        }
    }
}

}  // namespace
}  // namespace talv::linear
