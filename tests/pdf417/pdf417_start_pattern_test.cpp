// The remembered start-pattern outcomes (shared runs, uniform blocks crossed
// in one step) against the plain search, on images made to be awkward:
// noise, blocks reaching the borders, bars with and without start patterns,
// slanted bars, rows with spare bytes; seeds on the scan's grid in its order
// and seeds anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pdf417/pdf417_search.h"

namespace talv::pdf417 {
namespace {

// Random images are built here and each seed is put to both the plain start-pattern search and the
// cached one, which must agree on the outcome and, when a pattern is found, on both points. One
// cache serves all seeds of an image and mode, so later seeds can meet outcomes left by earlier
// ones. The image owns its pixels and has to outlive the context that points into them.
struct Image {
    int Width = 0;
    int Height = 0;
    int BytesPerLine = 0;
    std::vector<std::uint8_t> Pixels;

    // Takes the raw bit value, not ink, and checks no bounds, so callers clip first. The leftmost
    // pixel is the high bit: x = 10 is mask 0x20 of byte 1.
    void Set(int x, int y, bool one) {
        auto& b = Pixels[static_cast<std::size_t>(y) * BytesPerLine + x / 8];
        const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
        b = one ? static_cast<std::uint8_t>(b | bit) : static_cast<std::uint8_t>(b & ~bit);
    }
};

Image Awkward(std::mt19937& rng) {
    Image m;
    // At least 17 a side, so the seed grid below, which runs from 8 to under the side less 8, has
    // at least one position.
    m.Width = 17 + static_cast<int>(rng() % 300);
    m.Height = 17 + static_cast<int>(rng() % 300);
    // Up to two spare bytes follow each row. Set never reaches them, so they keep the background
    // fill or the noise.
    m.BytesPerLine = (m.Width + 7) / 8 + static_cast<int>(rng() % 3);
    m.Pixels.assign(static_cast<std::size_t>(m.BytesPerLine) * m.Height, rng() % 2 ? 0xFF : 0x00);
    // Kind 0 is noise, 1 is many blocks, 2 is straight bars and 3 is bars that may slant. The
    // other kinds get up to seven blocks as well.
    const unsigned kind = rng() % 4;
    if (kind == 0) {
        // The extremes 0 and 100 give a uniform image.
        const unsigned percent = rng() % 101;
        for (auto& b : m.Pixels) {
            unsigned v = 0;
            for (int i = 0; i < 8; ++i) v = v * 2 + (rng() % 100 < percent ? 1 : 0);
            b = static_cast<std::uint8_t>(v);
        }
    }
    const int blocks = kind == 1 ? 1 + static_cast<int>(rng() % 60) : static_cast<int>(rng() % 8);
    for (int r = 0; r < blocks; ++r) {
        const int w = 1 + static_cast<int>(rng() % 80);
        const int h = 1 + static_cast<int>(rng() % 80);
        const int x0 = static_cast<int>(rng() % static_cast<unsigned>(m.Width));
        const int y0 = static_cast<int>(rng() % static_cast<unsigned>(m.Height));
        const bool one = rng() % 2 == 0;
        for (int y = y0; y < y0 + h && y < m.Height; ++y) {
            for (int x = x0; x < x0 + w && x < m.Width; ++x) m.Set(x, y, one);
        }
    }
    if (kind >= 2) {
        // Groups of eight bars and spaces, some of them start patterns of 1 to
        // 5 pixels a module give or take a pixel, slanted in kind 3.
        static constexpr int kStart[8] = {8, 1, 1, 1, 1, 1, 1, 3};
        const int module = 1 + static_cast<int>(rng() % 5);
        const int slope = kind == 3 ? static_cast<int>(rng() % 5) - 2 : 0;
        const bool vertical = rng() % 2 == 0;
        // Widths are laid out along length, and each bar runs the whole of across.
        const int length = vertical ? m.Width : m.Height;
        const int across = vertical ? m.Height : m.Width;
        for (int pos = static_cast<int>(rng() % 20); pos < length;) {
            const bool start = rng() % 2 == 0;
            const bool inkOne = rng() % 2 == 0;
            for (int k = 0; k < 8 && pos < length; ++k) {
                // At module 3 the first bar is 23 to 25 pixels. At module 1 a narrow element can
                // come out as 0, hence the clamp, which also keeps pos advancing so that the outer
                // loop ends.
                int w = start ? kStart[k] * module + static_cast<int>(rng() % 3) - 1 : 1 + static_cast<int>(rng() % 12);
                if (w < 1) w = 1;
                for (int q = pos; q < pos + w; ++q) {
                    for (int r = 0; r < across; ++r) {
                        // The shift grows along the bar: slope 2 at r = 10 moves it 5 pixels. It
                        // can leave the image at either end, so a is checked before Set.
                        const int a = q + slope * r / 4;
                        if (a < 0 || a >= length) continue;
                        if (vertical) {
                            m.Set(a, r, (k % 2 == 0) == inkOne);
                        } else {
                            m.Set(r, a, (k % 2 == 0) == inkOne);
                        }
                    }
                }
                pos += w;
            }
        }
    }
    return m;
}

TEST(Pdf417StartPattern, RememberedOutcomesEqualPlainSearchOnAwkwardImages) {
    std::mt19937 rng(123);
    int found = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const Image m = Awkward(rng);
        for (std::int32_t mode : {1, 3}) {
            Pdf417Context c{};
            c.Pixels = m.Pixels.data();
            c.Width = m.Width;
            c.Height = m.Height;
            c.BytesPerLine = m.BytesPerLine;
            c.BitsPerPixel = 1;
            c.Mode = mode;
            // The cache is made from a context with its mode already set, and each mode gets its
            // own.
            StartPatternCache* cache = CreateStartPatternCache(c);
            ASSERT_NE(cache, nullptr);
            // A failed ASSERT leaves only this lambda, so the remaining seeds still run and the
            // cache is still freed.
            auto check = [&](Point seed) {
                Point a1{}, a2{}, b1{}, b2{};
                const int plain = FindStartPattern(c, seed, a1, a2);
                ASSERT_EQ(FindStartPatternCached(c, cache, seed, b1, b2), plain)
                    << "trial " << trial << " mode " << mode << " seed " << seed.x << "," << seed.y;
                if (plain) {
                    ++found;
                    ASSERT_EQ(a1, b1);
                    ASSERT_EQ(a2, b2);
                }
            };
            if (rng() % 2 == 0) {
                for (int y = 8; y < m.Height - 8; y += 8) {
                    // Rows at y = 8, 24, 40 start at x = 8 and those between at 16, so the first
                    // seeds are (11, 11) and, a row down, (19, 19).
                    for (int x = y % 16 == 8 ? 8 : 16; x < m.Width - 8; x += 8) check({x + 3, y + 3});
                }
            } else {
                // These seeds may repeat or lie right on the border, which the grid never does.
                for (int i = 0; i < 300; ++i) {
                    check({static_cast<int>(rng() % static_cast<unsigned>(m.Width)),
                           static_cast<int>(rng() % static_cast<unsigned>(m.Height))});
                }
            }
            FreeStartPatternCache(cache);
        }
    }
    // Guards against agreement that is only about finding nothing, since the points are compared
    // only on a hit.
    EXPECT_GT(found, 1000);
}

}  // namespace
}  // namespace talv::pdf417
