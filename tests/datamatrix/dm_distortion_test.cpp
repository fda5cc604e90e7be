// zint symbols turned, eroded, dilated, noised and seen in perspective in
// the test: every one must read with its own text and nothing else.  A
// bounded slice runs with the suite; the whole sweep is
//   talv_tests --gtest_also_run_disabled_tests --gtest_filter='DmDistortion.*'
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datamatrix/dm_test_support.h"
#include "support/drawing.h"
#include "support/poses.h"

namespace talv::testing {
namespace {

constexpr int kBlackOnWhite = 2;

using DmDistortion = LibraryTest;

// Every pixel within one pixel (8-neighbourhood) of ink becomes ink, or
// with grow false every ink pixel next to background becomes background.
BitImage Spread(const BitImage& source, bool grow) {
    BitImage out(source.Width, source.Height);
    for (int y = 0; y < source.Height; ++y) {
        for (int x = 0; x < source.Width; ++x) {
            bool any = false, all = true;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    const bool ink = sx >= 0 && sy >= 0 && sx < source.Width && sy < source.Height &&
                                     source.IsBlack(sx, sy);
                    any = any || ink;
                    all = all && ink;
                }
            }
            if (grow ? any : all) out.SetBlack(x, y);
        }
    }
    return out;
}

// The picture seen with its right side shortened by the fraction about the
// middle row: the projective map of the rectangle onto that trapezoid,
// sampled backwards, nearest neighbour.
BitImage Perspective(const BitImage& source, double shorter) {
    BitImage out(source.Width, source.Height);
    const double w = source.Width, h = source.Height, inset = shorter * h / 2.0;
    // Unit square to the trapezoid (0, 0) (w, inset) (w, h - inset) (0, h).
    const double x0 = 0, y0 = 0, x1 = w, y1 = inset, x2 = w, y2 = h - inset, x3 = 0, y3 = h;
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double det = dx1 * dy2 - dx2 * dy1;
    const double g = (sx * dy2 - dx2 * sy) / det, hh = (dx1 * sy - sx * dy1) / det;
    const double m[3][3] = {{x1 - x0 + g * x1, x3 - x0 + hh * x3, x0}, {y1 - y0 + g * y1, y3 - y0 + hh * y3, y0},
                            {g, hh, 1.0}};
    // Its inverse by the adjugate (the scale does not matter).
    const double inv[3][3] = {{m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                               m[0][1] * m[1][2] - m[0][2] * m[1][1]},
                              {m[1][2] * m[2][0] - m[1][0] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
                               m[0][2] * m[1][0] - m[0][0] * m[1][2]},
                              {m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                               m[0][0] * m[1][1] - m[0][1] * m[1][0]}};
    for (int y = 0; y < out.Height; ++y) {
        for (int x = 0; x < out.Width; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double q = inv[2][0] * px + inv[2][1] * py + inv[2][2];
            const double u = (inv[0][0] * px + inv[0][1] * py + inv[0][2]) / q;
            const double v = (inv[1][0] * px + inv[1][1] * py + inv[1][2]) / q;
            const int ix = static_cast<int>(std::floor(u * w));
            const int iy = static_cast<int>(std::floor(v * h));
            if (ix >= 0 && iy >= 0 && ix < source.Width && iy < source.Height && source.IsBlack(ix, iy)) {
                out.SetBlack(x, y);
            }
        }
    }
    return out;
}

// Left and right exchanged, as a symbol printed on film and seen from the back.
BitImage Mirrored(const BitImage& source) {
    BitImage out(source.Width, source.Height);
    for (int y = 0; y < source.Height; ++y) {
        for (int x = 0; x < source.Width; ++x) {
            if (source.IsBlack(x, y)) out.SetBlack(source.Width - 1 - x, y);
        }
    }
    return out;
}

// A finder leg broken: two modules of the left leg, from `from` of its
// height down (below its middle unless told), turned to paper.
BitImage Broken(BitImage image, int moduleSize, double from = 0.5) {
    const InkBox box = BlackBox(image);
    const int middle = box.Top + static_cast<int>(from * (box.Bottom - box.Top)) + moduleSize;
    for (int y = middle; y < middle + 2 * moduleSize; ++y) {
        for (int x = box.Left; x < box.Left + moduleSize; ++x) {
            image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8] |=
                static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    return image;
}

// Sheared along the rows (a symbol seen from aside and above): row y moved
// right by slope * y, on a canvas wide enough to hold it.
BitImage Sheared(const BitImage& source, double slope) {
    const int extra = static_cast<int>(std::ceil(std::fabs(slope) * source.Height));
    BitImage out(source.Width + extra, source.Height);
    for (int y = 0; y < out.Height; ++y) {
        const double shift = slope >= 0 ? slope * (y + 0.5) : extra + slope * (y + 0.5);
        for (int x = 0; x < out.Width; ++x) {
            const int sx = static_cast<int>(std::floor(x + 0.5 - shift));
            if (sx >= 0 && sx < source.Width && source.IsBlack(sx, y)) out.SetBlack(x, y);
        }
    }
    return out;
}

// Columns and rows of uneven pitch (a page bent, a printer's uneven
// raster): source x lands at x + a x (w - x) / w, so the pitch falls from
// 1 + a times at one side to 1 - a times at the other; rows likewise.
BitImage Drifted(const BitImage& source, double a) {
    BitImage out(source.Width, source.Height);
    // The source coordinate of an output coordinate t of a side of n pixels.
    auto back = [a](double t, double n) {
        return n * ((1 + a) - std::sqrt((1 + a) * (1 + a) - 4 * a * t / n)) / (2 * a);
    };
    for (int y = 0; y < out.Height; ++y) {
        const int sy = static_cast<int>(back(y + 0.5, source.Height));
        for (int x = 0; x < out.Width; ++x) {
            const int sx = static_cast<int>(back(x + 0.5, source.Width));
            if (sx >= 0 && sy >= 0 && sx < source.Width && sy < source.Height && source.IsBlack(sx, sy)) {
                out.SetBlack(x, y);
            }
        }
    }
    return out;
}

BitImage Noisy(BitImage image, double probability, unsigned seed) {
    AddNoise(image, probability, seed);
    return image;
}

// A canvas with room around the symbol, so that turns keep it whole.
BitImage Padded(const BitImage& source, int margin) {
    BitImage page(source.Width + 2 * margin, source.Height + 2 * margin);
    Paste(page, source, margin, margin);
    return page;
}

void ExpectOnlyRead(const BitImage& image, const DmFixture& fixture, const std::string& what) {
    SCOPED_TRACE(fixture.Name + " " + what);
    const auto results = ReadDataMatrixSymbols(image, kBlackOnWhite);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(ResultText(results[0]), fixture.Text);
}

void Sweep(const std::vector<std::string>& names, int angleStep) {
    for (const std::string& name : names) {
        const DmFixture& fixture = DmFixtureNamed(name);
        const BitImage tight = LoadDmFixture(name);
        const BitImage upright = Padded(tight, 8);
        // The symbol fills the fixture up to its quiet zone: so its own
        // right side comes out about 15 % shorter.
        const BitImage perspective = Padded(Perspective(tight, 0.17), 8);
        for (int angle = 0; angle < 360; angle += angleStep) {
            ExpectOnlyRead(Rotate(upright, angle), fixture, "turned by " + std::to_string(angle));
        }
        ExpectOnlyRead(Spread(upright, true), fixture, "dilated");
        // Eroded by a pixel all round, a 3-pixel module keeps one pixel.
        if (fixture.ModuleSize >= 4) ExpectOnlyRead(Spread(upright, false), fixture, "eroded");
        ExpectOnlyRead(Noisy(upright, 0.01, 7), fixture, "1 % noise");
        ExpectOnlyRead(perspective, fixture, "right side 15 % shorter");
        ExpectOnlyRead(Padded(Perspective(tight, 0.28), 8), fixture, "right side 25 % shorter");
        ExpectOnlyRead(Padded(Perspective(tight, 0.38), 8), fixture, "right side 35 % shorter");
        ExpectOnlyRead(Mirrored(upright), fixture, "mirrored");
        ExpectOnlyRead(Broken(upright, fixture.ModuleSize), fixture, "finder leg broken");
        // The first seed on the leg lies above the gap and sees little of it.
        ExpectOnlyRead(Broken(upright, fixture.ModuleSize, 0.1), fixture, "finder leg broken near its top");
        ExpectOnlyRead(Rotate(Mirrored(upright), 30), fixture, "mirrored, turned by 30");
        ExpectOnlyRead(Turn90(perspective), fixture, "in perspective, turned by 90");
        ExpectOnlyRead(Rotate(perspective, 125), fixture, "in perspective, turned by 125");
        // Legs at 76 and at 66 degrees instead of 90, either way.
        for (const double slope : {0.25, -0.25, 0.45, -0.45}) {
            ExpectOnlyRead(Padded(Sheared(tight, slope), 8), fixture, "sheared by " + std::to_string(slope));
        }
        ExpectOnlyRead(Padded(Drifted(tight, 0.2), 8), fixture, "pitch drifting by a fifth");
    }
}

TEST_F(DmDistortion, SliceOfTheSweep) {
    Sweep({"module_4px", "scheme_c40"}, 5);
    // 2-pixel modules.
    for (const char* name : {"module_2px", "size_16x48"}) {
        const DmFixture& fixture = DmFixtureNamed(name);
        const BitImage upright = Padded(LoadDmFixture(name), 8);
        // Quarter turns exactly: resampled, 2-pixel modules lose whole columns.
        BitImage turned = upright;
        for (int quarter = 0; quarter < 4; ++quarter, turned = Turn90(turned)) {
            ExpectOnlyRead(turned, fixture, "turned by " + std::to_string(90 * quarter));
        }
        ExpectOnlyRead(Noisy(upright, 0.01, 3), fixture, "1 % noise");
    }
}

// Text-like clutter over an A4 page: nothing.  With eight symbols turned
// by any angle among the text: each one once, and nothing else.
TEST_F(DmDistortion, SymbolsAmongTextClutter) {
    EXPECT_TRUE(ReadDataMatrixSymbols(DmClutterPage(false), 0, 20).empty());
    const auto results = ReadDataMatrixSymbols(DmClutterPage(true), 0, 20);
    const std::vector<std::string> names = ClutterPageSymbols();
    EXPECT_EQ(results.size(), names.size());
    for (const std::string& name : names) {
        int matches = 0;
        for (const BarcodeResult& result : results) matches += ResultText(result) == DmFixtureNamed(name).Text;
        EXPECT_EQ(matches, 1) << name;
    }
}

// A letter stroke in line with the left finder leg, below the symbol past
// its quiet zone: the leg's trace may run on into it, and the corner must
// still be found where the leg ends.  Every row phase of the seed scan.
TEST_F(DmDistortion, StrokeInLineWithTheLegPastTheQuietZone) {
    for (const char* name : {"long_text", "size_24x24", "scheme_c40"}) {
        const DmFixture& fixture = DmFixtureNamed(name);
        const BitImage symbol = LoadDmFixture(name);
        const InkBox ink = BlackBox(symbol);
        for (const int gap : {12, 24, 40}) {
            for (int top = 20; top < 28; ++top) {
                BitImage page(symbol.Width + 40, symbol.Height + gap + 80);
                Paste(page, symbol, 20, top);
                for (int y = top + ink.Bottom + gap; y < top + ink.Bottom + gap + 20; ++y) {
                    for (int x = 20 + ink.Left; x < 20 + ink.Left + 3; ++x) page.SetBlack(x, y);
                }
                ExpectOnlyRead(page, fixture, "gap " + std::to_string(gap) + ", top " + std::to_string(top));
            }
        }
    }
}

// A finder leg broken by two modules, leaving a short piece of it beyond
// the gap: past its far end (near the top of a 3-degree fixture, its edge
// stepped) or at the corner (a turned rectangle, whose other leg is long).
TEST_F(DmDistortion, LegBrokenLeavingAShortPiece) {
    struct Case {
        const char* Name;
        double From;  // where the gap starts, as a fraction of the leg
        double Angle;
    };
    for (const Case& c : {Case{"rotated_3deg", 0.1, 0}, Case{"rotated_3deg", 0.1, 90}, Case{"module_4px", 0.5, 20},
                          Case{"module_4px", 0.5, 200}, Case{"size_16x36", 0.5, 20}}) {
        const DmFixture& fixture = DmFixtureNamed(c.Name);
        const BitImage broken = Broken(Padded(LoadDmFixture(c.Name), 8), fixture.ModuleSize, c.From);
        ExpectOnlyRead(Rotate(broken, c.Angle), fixture, "broken from " + std::to_string(c.From) + ", turned by " +
                                                             std::to_string(c.Angle));
    }
}

// Ink spread by a pixel all round closes the light modules of 3-pixel
// timing sides to one pixel, and where the data fill the inside, the seeds
// on the finder see no symbol: a finder traced along a timing side and a
// finder leg must still be read at its own corner, in every quarter turn.
TEST_F(DmDistortion, InkSpreadClosingTheTimingSides) {
    const DmFixture& fixture = DmFixtureNamed("scheme_edifact");
    BitImage dilated = Spread(Padded(LoadDmFixture("scheme_edifact"), 8), true);
    for (int quarter = 0; quarter < 4; ++quarter, dilated = Turn90(dilated)) {
        ExpectOnlyRead(dilated, fixture, "turned by " + std::to_string(90 * quarter));
        ExpectOnlyRead(Mirrored(dilated), fixture, "mirrored, turned by " + std::to_string(90 * quarter));
    }
}

TEST_F(DmDistortion, DISABLED_EveryFixture) {
    std::vector<std::string> names;
    for (const DmFixture& fixture : LoadDmManifest()) {
        if (fixture.ModuleSize >= 3 && fixture.Name != "gs1_fnc1") names.push_back(fixture.Name);
    }
    Sweep(names, 5);
    // Not yet: a broken finder leg together with a turn fails for a
    // 3-pixel-module rectangle (the piece below the gap is too short for a
    // seed, the one above ends on no corner).
    for (const std::string& name : names) {
        const DmFixture& fixture = DmFixtureNamed(name);
        const BitImage broken = Broken(Padded(LoadDmFixture(name), 8), fixture.ModuleSize);
        ExpectOnlyRead(Rotate(broken, 20), fixture, "finder leg broken, turned by 20");
        const BitImage sheared = Padded(Sheared(LoadDmFixture(name), 0.25), 8);
        ExpectOnlyRead(Rotate(sheared, 160), fixture, "sheared by 0.25, turned by 160");
    }
}

}  // namespace
}  // namespace talv::testing
