/*
 * Draws one-bit test images from formulas: bar patterns at any angle, seeded noise and rows of
 * letter-like strokes. Bars and their expected corners both come from MakeFrame, so they agree as
 * long as the pattern and the image size are the same for both calls. Pixels are changed through
 * SetPixel, where a set bit is white, and ViewOf lends the finished image to code that takes an
 * image record.
 */
#include "support/drawing.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace talv::testing {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The leftmost pixel is the top bit of its byte: x = 10 is mask 0x20 in the row's second byte.
// Coordinates are not checked, so callers must stay inside the image.
void SetPixel(BitImage& image, int x, int y, bool black) {
    unsigned char& byte = image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8];
    const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
    if (black) byte = static_cast<unsigned char>(byte & ~bit);
    else byte = static_cast<unsigned char>(byte | bit);
}

// Axes of a drawn pattern: a point s along the reading direction and t along the bars lies at O +
// s * U + t * V. U and V are perpendicular unit vectors, so s and t are in pixels.
struct Frame {
    double Ux, Uy;  // reading direction in image coordinates (y down)
    double Vx, Vy;  // along the bars
    double Ox, Oy;  // start of the first bar, middle of the bars
    double Length;
};

Frame MakeFrame(const BarPattern& p, int width, int height) {
    Frame f;
    const double a = p.AngleDeg * kPi / 180.0;
    // Right angles give exact axes, whatever the floating-point unit.
    auto snap = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
    f.Ux = snap(std::cos(a));
    // The sine is negated because y grows downwards: 90 degrees gives U = (0, -1), reading up the
    // page, and V = (1, 0).
    f.Uy = snap(-std::sin(a));
    f.Vx = -f.Uy;
    f.Vy = f.Ux;
    f.Length = 0.0;
    for (double w : p.Widths) f.Length += w;
    // The default centre keeps edges off pixel centres, where rounding
    // would decide the colour.
    const double cx = p.CenterX >= 0.0 ? p.CenterX : width / 2.0 + 0.25;
    // A negative centre coordinate asks for the default, separately for x and y. Height 40 gives
    // 20.25, while pixel centres lie at halves such as 20.5.
    const double cy = p.CenterY >= 0.0 ? p.CenterY : height / 2.0 + 0.25;
    f.Ox = cx - f.Ux * f.Length / 2.0;
    f.Oy = cy - f.Uy * f.Length / 2.0;
    return f;
}

}  // namespace

// Digits are widths in modules: "212" with module 2 gives 4, 2, 4. Nothing but decimal digits
// makes sense here, as no character is checked.
std::vector<double> ModuleWidths(const std::string& digits, double module) {
    std::vector<double> widths;
    for (char c : digits) widths.push_back((c - '0') * module);
    return widths;
}

void DrawBarsOnto(BitImage& image, const BarPattern& pattern, bool inverted, double inkSpread) {
    const Frame f = MakeFrame(pattern, image.Width, image.Height);
    // Running sums of the widths, which alternate bar and space from a bar on: 4, 2, 4 gives edges
    // 0, 4, 6, 10 and bars at 0 to 4 and 6 to 10.
    std::vector<double> edges{0.0};
    for (double w : pattern.Widths) edges.push_back(edges.back() + w);
    const double half = pattern.BarLength / 2.0;
    // Half the spread goes to each edge, so a spread of 1 widens every bar by one pixel and a
    // negative one thins it.
    const double spread = inkSpread / 2.0;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            // Pixels are judged at their centre, hence the 0.5.
            const double px = x + 0.5 - f.Ox, py = y + 0.5 - f.Oy;
            const double s = px * f.Ux + py * f.Uy;
            const double t = px * f.Vx + py * f.Vy;
            if (std::fabs(t) > half || s < -std::fabs(spread) - 1.0 || s > f.Length + std::fabs(spread) + 1.0) {
                continue;
            }
            bool bar = false;
            for (std::size_t i = 0; i + 1 < edges.size(); i += 2) {
                if (s >= edges[i] - spread && s < edges[i + 1] + spread) {
                    bar = true;
                    break;
                }
            }
            // Spaces are left untouched, so a pattern can be laid over an existing picture.
            // Inverted bars are white and need a dark ground, which DrawBars fills in beforehand.
            if (bar) SetPixel(image, x, y, !inverted);
        }
    }
}

BitImage DrawBars(const BarPattern& pattern, const DrawOptions& options) {
    BitImage image(options.Width, options.Height);
    if (options.Inverted) std::fill(image.Pixels.begin(), image.Pixels.end(), 0x00);
    DrawBarsOnto(image, pattern, options.Inverted, options.InkSpread);
    // Noise comes last so that it hits bars and background alike.
    if (options.Noise > 0.0) AddNoise(image, options.Noise, options.Seed);
    return image;
}

std::array<DrawnPoint, 4> CodeCorners(const BarPattern& pattern, int imageWidth, int imageHeight) {
    const Frame f = MakeFrame(pattern, imageWidth, imageHeight);
    const double h = pattern.BarLength / 2.0;
    auto at = [&](double s, double t) { return DrawnPoint{f.Ox + s * f.Ux + t * f.Vx, f.Oy + s * f.Uy + t * f.Vy}; };
    // The order is start, start, end, end around the outline; at angle 0 that is top left, bottom
    // left, bottom right, top right. Ink spread is not included.
    return {at(0, -h), at(0, h), at(f.Length, h), at(f.Length, -h)};
}

void AddNoise(BitImage& image, double probability, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution flip(probability);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            // One draw is made per pixel in row order, whatever the image holds, so a seed flips
            // the same places in any image of that size.
            if (flip(random)) SetPixel(image, x, y, !image.IsBlack(x, y));
        }
    }
}

// glyphHeight must be positive, since the line loop advances by twice its value. Height 12 gives
// glyphs 4 to 8 wide, strokes of 1 or 2, and lines starting at 12, 36, 60.
void DrawTextClutter(BitImage& image, unsigned seed, int glyphHeight) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> glyphWidth(glyphHeight / 3, glyphHeight * 2 / 3);
    // The floor of 2 keeps the range valid for small glyphs, where a sixth of the height falls to
    // 0.
    std::uniform_int_distribution<int> stroke(1, std::max(2, glyphHeight / 6));
    std::uniform_int_distribution<int> shape(0, 5);
    std::uniform_int_distribution<int> wordLength(2, 9);
    const int lineSpacing = glyphHeight * 2;
    for (int top = glyphHeight; top + glyphHeight < image.Height; top += lineSpacing) {
        int x = glyphHeight;
        while (x + glyphHeight < image.Width) {
            const int letters = wordLength(random);
            for (int l = 0; l < letters && x + glyphHeight < image.Width; ++l) {
                const int w = glyphWidth(random);
                const int s = stroke(random);
                const int kind = shape(random);
                for (int y = top; y < top + glyphHeight && y < image.Height; ++y) {
                    for (int xx = x; xx < x + w && xx < image.Width; ++xx) {
                        const int dx = xx - x, dy = y - top;
                        bool ink = false;
                        switch (kind) {
                            case 0: ink = dx < s || dx >= w - s; break;                 // two stems
                            case 1: ink = dx < s || dy < s || dy >= glyphHeight - s; break;  // C
                            case 2:  // F
                                ink = dx < s || dy < s || (dy >= glyphHeight / 2 - s / 2 && dy < glyphHeight / 2 + s);
                                break;
                            // The stroke's centre moves right as y goes down: at height 12 and
                            // width 6, row 8 is centred on column 4.
                            case 3: ink = std::abs(dx - dy * w / glyphHeight) < s; break;  // slant
                            case 4: ink = dy < s || std::abs(dx - w / 2) < s; break;          // T
                            default: ink = dx < s || dy >= glyphHeight - s; break;            // L
                        }
                        if (ink) SetPixel(image, xx, y, true);
                    }
                }
                x += w + s + 2;
            }
            // Added to the gap already left after the last letter, this makes word spaces wider
            // than letter spaces.
            x += glyphHeight / 2;
        }
    }
}

// The record borrows the vector's memory: the image must outlive it and keep its size, writes
// through it change the image, and it must not go to FreeImage, which would release pixels it does
// not own.
image::ImgHnd ViewOf(BitImage& image) {
    image::ImgHnd record{};
    record.Pixels = image.Pixels.data();
    record.Width = image.Width;
    record.Height = image.Height;
    record.BytesPerLine = image.BytesPerLine;
    record.BufferRows = image.Height;
    record.BufferSize = static_cast<std::uint32_t>(image.Pixels.size());
    return record;
}

}  // namespace talv::testing
