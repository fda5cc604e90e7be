/*
 * Makes distorted copies of a one-bit fixture image, and whole pages without a code, to try a
 * reader on. HarshVariants returns names with closures, and a distortion runs when its closure is
 * called, on the caller's image. Morph and BoxBlur both go through Filtered, which counts black
 * pixels from a table of sums; the crop and the perspective copy black pixels into a new image;
 * blots are painted in place. Random steps take their seed from the caller, so a failing variant
 * can be made again.
 */
#include "endtoend/harsh_variants.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

#include "endtoend/pose_survey.h"
#include "support/drawing.h"

namespace talv::endtoend {

namespace {

constexpr int kA4Width = 1654;
constexpr int kA4Height = 2339;
// Noise draws per perspective and noise level (the draws differ from
// fixture to fixture as well); TALV_SWEEP_NOISE_DRAWS asks for more, since
// the faults these show are rare per draw.
unsigned PerspectiveDraws() {
    const char* asked = std::getenv("TALV_SWEEP_NOISE_DRAWS");
    const int n = asked != nullptr ? std::atoi(asked) : 0;
    // A number outside 1 to 100, or text that is no number, falls back to 8 and is not clamped: 12
    // gives 12 draws, 500 gives 8.
    return n > 0 && n <= 100 ? static_cast<unsigned>(n) : 8u;
}

void Set(BitImage& image, int x, int y, bool black) {
    unsigned char& byte = image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8];
    // Eight pixels share a byte, the leftmost in the top bit, and a cleared bit is black: x = 10
    // is bit 0x20 of the row's second byte. Both x and y must lie inside the image; Disc clips
    // before it calls.
    const auto bit = static_cast<unsigned char>(0x80 >> (x % 8));
    byte = black ? static_cast<unsigned char>(byte & ~bit) : static_cast<unsigned char>(byte | bit);
}

// Sums of black pixels over every rectangle from (0, 0), one row and
// column larger than the image.
std::vector<int> Integral(const BitImage& image) {
    const int w = image.Width + 1;
    std::vector<int> sums(static_cast<std::size_t>(w) * (image.Height + 1), 0);
    for (int y = 0; y < image.Height; ++y) {
        int row = 0;
        for (int x = 0; x < image.Width; ++x) {
            row += image.IsBlack(x, y) ? 1 : 0;
            // The entry above already covers the earlier rows, so adding this row's running count
            // completes the rectangle. Row 0 and column 0 stay zero, which lets BlackIn start at
            // an edge without a special case.
            sums[static_cast<std::size_t>(y + 1) * w + x + 1] = sums[static_cast<std::size_t>(y) * w + x + 1] + row;
        }
    }
    return sums;
}

// Counts columns x0 to x1 - 1 and rows y0 to y1 - 1. The corner rectangle at (x0, y0) is
// subtracted twice, with the strip above and the strip at the left, so it is added back once.
int BlackIn(const std::vector<int>& sums, int width, int x0, int y0, int x1, int y1) {
    const int w = width + 1;
    auto at = [&](int x, int y) { return sums[static_cast<std::size_t>(y) * w + x]; };
    return at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0);
}

// Black where the share of black in the (2r+1)-square around a pixel is
// above `threshold` (clipped at the border).
BitImage Filtered(const BitImage& image, int radius, double threshold) {
    const std::vector<int> sums = Integral(image);
    BitImage out(image.Width, image.Height);
    for (int y = 0; y < image.Height; ++y) {
        const int y0 = std::max(0, y - radius), y1 = std::min(image.Height, y + radius + 1);
        for (int x = 0; x < image.Width; ++x) {
            const int x0 = std::max(0, x - radius), x1 = std::min(image.Width, x + radius + 1);
            const int area = (x1 - x0) * (y1 - y0);
            const int black = BlackIn(sums, image.Width, x0, y0, x1, y1);
            // The area is the clipped one, so what lies outside the image counts neither as black
            // nor as white. The comparison is strict: at threshold 0 a single black pixel is
            // enough.
            if (black > threshold * area) out.SetBlack(x, y);
        }
    }
    return out;
}

void Disc(BitImage& image, int cx, int cy, int radius, bool black) {
    for (int y = std::max(0, cy - radius); y <= std::min(image.Height - 1, cy + radius); ++y) {
        for (int x = std::max(0, cx - radius); x <= std::min(image.Width - 1, cx + radius); ++x) {
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius) Set(image, x, y, black);
        }
    }
}

BitImage WithNoise(BitImage image, double probability, unsigned seed) {
    testing::AddNoise(image, probability, seed);
    return image;
}

BitImage Blotted(BitImage image, int count, int radius, bool black, unsigned seed) {
    Blot(image, count, radius, black, seed);
    return image;
}

}  // namespace

BitImage Morph(const BitImage& image, int radius) {
    if (radius == 0) return image;
    // The erosion threshold sits half a pixel below a full square: for r = 1 it is 1 - 0.5 / 9, so
    // 9 pixels need more than 8.5 black, that is all 9. A square clipped to 6 pixels needs more
    // than 5.67, again all.
    const int r = std::abs(radius);
    // Dilation: any black pixel near; erosion: no white pixel near.
    return radius > 0 ? Filtered(image, r, 0.0) : Filtered(image, r, 1.0 - 0.5 / ((2 * r + 1) * (2 * r + 1)));
}

BitImage BoxBlur(const BitImage& image, int radius, double threshold) {
    return Filtered(image, radius, threshold);
}

BitImage CropColumns(const BitImage& image, int from, int to) {
    from = std::clamp(from, 0, image.Width);
    to = std::clamp(to, from + 1, image.Width);
    BitImage out(to - from, image.Height);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = from; x < to; ++x) {
            if (image.IsBlack(x, y)) out.SetBlack(x - from, y);
        }
    }
    return out;
}

BitImage Perspective(const BitImage& image, double from, double to) {
    const double w = image.Width;
    // The source step per new column runs linearly from 1 / from to 1 / to, so its mean times the
    // new width must give w. With 0.85 and 1.2 the steps are 1.176 and 0.833, and 1000 columns
    // become 995. Both scales must be positive.
    const int width = static_cast<int>(2.0 * w / (1.0 / from + 1.0 / to));
    BitImage out(width, image.Height);
    // Source position: the integral of 1 / scale.
    const double s0 = 1.0 / from, s1 = 1.0 / to;
    for (int u = 0; u < width; ++u) {
        const double x = s0 * u + (s1 - s0) * u * u / (2.0 * width);
        const int sx = std::clamp(static_cast<int>(x), 0, image.Width - 1);
        for (int y = 0; y < image.Height; ++y) {
            if (image.IsBlack(sx, y)) out.SetBlack(u, y);
        }
    }
    return out;
}

void Blot(BitImage& image, int count, int radius, bool black, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> xs(image.Width / 5, std::max(image.Width / 5, image.Width * 4 / 5));
    std::uniform_int_distribution<int> ys(image.Height / 4, std::max(image.Height / 4, image.Height * 3 / 4));
    for (int i = 0; i < count; ++i) {
        // Drawn in its own statement because C++ does not fix the order in which arguments are
        // evaluated: with both draws in the call, one seed could give different blots under
        // another compiler.
        const int cx = xs(random);
        Disc(image, cx, ys(random), radius, black);
    }
}

std::vector<Variant> HarshVariants(const BitImage& image, unsigned seed) {
    // The closures copy what they capture, so a pointer costs one address each; capturing image
    // itself would copy its pixels into every closure.
    const BitImage* im = &image;
    std::vector<Variant> out;
    auto add = [&](std::string name, std::function<BitImage()> make) { out.push_back({std::move(name), std::move(make)}); };
    for (int angle : {7, 15, 23, 31, 38, 45, 97, 172, 200, 251, 315, 352}) {
        add("turned " + std::to_string(angle), [=] { return PosedImage(*im, angle, false); });
    }
    for (double p : {0.02, 0.03, 0.04}) {
        add("noise " + std::to_string(p), [=] { return WithNoise(*im, p, seed); });
        add("noise turned 20, " + std::to_string(p), [=] { return WithNoise(PosedImage(*im, 20, false), p, seed + 1); });
    }
    for (int r : {-2, -1, 1, 2}) {
        add("morph " + std::to_string(r), [=] { return Morph(*im, r); });
        add("morph turned 33, " + std::to_string(r), [=] { return Morph(PosedImage(*im, 33, false), r); });
    }
    for (int r : {1, 2}) {
        for (double t : {0.35, 0.5, 0.65}) {
            add("blur " + std::to_string(r) + " at " + std::to_string(t), [=] { return BoxBlur(*im, r, t); });
        }
    }
    const int w = image.Width;
    for (int part : {3, 4, 5, 6, 7}) {
        add("cropped right at " + std::to_string(part) + "/10", [=] { return CropColumns(*im, 0, w * part / 10); });
        add("cropped left at " + std::to_string(part) + "/10", [=] { return CropColumns(*im, w * part / 10, w); });
    }
    add("cropped both sides", [=] { return CropColumns(*im, w / 4, w * 3 / 4); });
    for (int r : {2, 4, 7}) {
        // Both colours use the same seed, so the black and the white blots of one radius fall on
        // the same places.
        add("black blots " + std::to_string(r), [=] { return Blotted(*im, 3, r, true, seed + r); });
        add("white blots " + std::to_string(r), [=] { return Blotted(*im, 3, r, false, seed + r); });
    }
    const unsigned draws = PerspectiveDraws();
    // The module width changing along the symbol, both ways, with noise: the
    // width fits must not bend a character into another.
    for (const auto& ends : {std::pair{0.85, 1.2}, std::pair{1.2, 0.85}}) {
        // Named copies: clang 14 does not capture structured bindings.
        const double from = ends.first, to = ends.second;
        for (double p : {0.02, 0.03}) {
            for (unsigned k = 0; k < draws; ++k) {
                // The name holds k, while the noise is seeded with seed * 131 + k: seed 2 and k 7
                // give 269. As k stays below 100, fixtures with neighbouring seeds do not share a
                // draw.
                add("perspective " + std::to_string(from) + " to " + std::to_string(to) + ", noise " +
                        std::to_string(p) + ", seed " + std::to_string(k),
                    [=] { return WithNoise(Perspective(*im, from, to), p, seed * 131 + k); });
            }
        }
    }
    add("blots, noise, turned 41",
        [=] { return WithNoise(Blotted(PosedImage(*im, 41, false), 4, 5, true, seed), 0.03, seed + 2); });
    return out;
}

BitImage CodeFreePage(int kind, unsigned seed) {
    BitImage page(kA4Width, kA4Height);
    std::mt19937 random(seed);
    switch (kind) {
        case 0:  // text of two sizes
            testing::DrawTextClutter(page, seed, 14);
            break;
        case 1: {  // halftone dots on a grid, their size varying slowly
            const int pitch = 6;
            for (int y = 0; y < page.Height; ++y) {
                for (int x = 0; x < page.Width; ++x) {
                    const double shade = 0.5 + 0.45 * std::sin(x / 97.0) * std::cos(y / 131.0);
                    const double dx = x % pitch - pitch / 2.0 + 0.5, dy = y % pitch - pitch / 2.0 + 0.5;
                    // The squared distance from the cell's centre is 0.5 at the four middle pixels
                    // and 12.5 at the corners, and is held against 12 * shade. Shade stays within
                    // 0.05 to 0.95, so a dot has at least those 4 pixels and at most 32 of the
                    // cell's 36.
                    if (dx * dx + dy * dy < shade * pitch * pitch / 3.0) page.SetBlack(x, y);
                }
            }
            break;
        }
        case 2: {  // a ruled table with text in its cells
            testing::DrawTextClutter(page, seed, 10);
            std::uniform_int_distribution<int> gap(60, 240);
            for (int x = 40; x < page.Width; x += gap(random)) {
                for (int y = 0; y < page.Height; ++y) page.SetBlack(x, y);
            }
            for (int y = 40; y < page.Height; y += gap(random) / 3 + 20) {
                for (int x = 0; x < page.Width; ++x) page.SetBlack(x, y);
            }
            break;
        }
        case 3: {  // blobs of random size, as stains and photo texture
            std::uniform_int_distribution<int> xs(0, page.Width - 1), ys(0, page.Height - 1), rs(1, 14);
            for (int i = 0; i < 9000; ++i) {
                const int x = xs(random), y = ys(random);
                Disc(page, x, y, rs(random), true);
            }
            break;
        }
        // Any kind outside 0 to 3 ends here. Like kind 1, this page draws no random numbers, so
        // the seed does not change it.
        default: {  // grey ramps dithered by error diffusion along the rows
            for (int y = 0; y < page.Height; ++y) {
                double error = 0.0;
                for (int x = 0; x < page.Width; ++x) {
                    const double grey = 0.5 + 0.4 * std::sin(x / 53.0 + y / 71.0);
                    const double value = grey + error;
                    const bool black = value > 0.5;
                    if (black) page.SetBlack(x, y);
                    // What rounding to black or white leaves over goes to the next pixel: an even
                    // grey of 0.25 gives the values 0.25, 0.5 and 0.75, of which the last turns
                    // black, then 0, so one pixel in four is black.
                    error = value - (black ? 1.0 : 0.0);
                }
            }
            break;
        }
    }
    return page;
}

}  // namespace talv::endtoend
