// PostNet at 100 to 200 dpi and at fax resolution (204 x 98 dpi), clean and
// with noise; and pages of clutter and texture, which hold no symbol and
// must cost little.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "postnet/postnet_reader.h"
#include "postnet_drawing.h"
#include "runtime/tracked_alloc.h"
#include "support/drawing.h"
#include "support/library_fixture.h"

namespace talv::testing {
namespace {

using postnet::CallContext;
using postnet::PostNetCandidate;

struct Reading {
    std::vector<std::string> Texts;
    CallContext Work;
};

Reading Read(const BitImage& page) {
    Reading reading;
    PostNetCandidate* list = nullptr;
    const int code = postnet::ReadPostNet(page.Pixels.data(), page.Width, page.Height, page.BytesPerLine, 1, 1, &list,
                                          &reading.Work);
    EXPECT_GE(code, 0);
    while (list != nullptr) {
        PostNetCandidate* next = list->Next;
        reading.Texts.emplace_back(list->Text);
        runtime::TrackedFree(list);
        list = next;
    }
    return reading;
}

// The image with every two rows made one, as a fax machine in standard mode
// scans at half the vertical resolution; phase 1 pairs the rows one lower.
BitImage HalveRows(const BitImage& image, int phase) {
    BitImage half(image.Width, (image.Height + phase + 1) / 2);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (image.IsBlack(x, y)) half.SetBlack(x, (y + phase) / 2);
        }
    }
    return half;
}

// A page with the symbol below an address block, made at the symbol's
// resolution: the address is halved like the symbol for fax.
BitImage PageWith(const BitImage& symbol, bool fax, int phase) {
    BitImage page(900, 400);
    const BitImage address = LoadPbm(FixturePath("postnet/address.pbm"));
    Paste(page, fax ? HalveRows(address, phase) : address, 120, 20);
    Paste(page, symbol, 100, fax ? 160 : 250);
    return page;
}

class PostNetLowResolution : public LibraryTest {};

TEST_F(PostNetLowResolution, ZintSymbolsAtTwoThreeAndFourPixelBarsAndAtFaxResolution) {
    struct Resolution {
        std::string Scale;  // of the fixture: s1 2 px bars, s15 3 px, s2 4 px
        bool Fax;
        int Phase;
    };
    const std::vector<Resolution> resolutions = {
        {"s1", false, 0}, {"s15", false, 0}, {"s2", false, 0}, {"s2", true, 0}, {"s2", true, 1}};
    unsigned seed = 1;
    for (const std::string digits : {"12345", "987654321", "55431234512"}) {
        // The standard's heights, and zint's own: twice as tall, short bars
        // half the tall ones.
        for (const std::string heights : {"", "_zh"}) {
            for (const Resolution& r : resolutions) {
                const BitImage zint =
                    LoadPbm(FixturePath("postnet/postnet_" + digits + "_" + r.Scale + heights + "_r0.pbm"));
                const BitImage symbol = r.Fax ? HalveRows(zint, r.Phase) : zint;
                for (const double noise : {0.0, 0.005}) {
                    SCOPED_TRACE(digits + " " + r.Scale + heights +
                                 (r.Fax ? " fax phase " + std::to_string(r.Phase) : "") + " noise " +
                                 std::to_string(noise));
                    BitImage page = PageWith(symbol, r.Fax, r.Phase);
                    if (noise > 0) AddNoise(page, noise, seed++);
                    EXPECT_EQ(Read(page).Texts, std::vector<std::string>{digits});
                }
            }
        }
    }
    // The symbol shipped with the command-line tool: zint's heights, 3 px bars.
    EXPECT_EQ(Read(LoadPbm(FixturePath("../../examples/postnet.pbm"))).Texts, std::vector<std::string>{"555551237"});
}

// Bars drawn from the standard's dimensions: 22 bars to the inch, bars
// 0.020 in wide, full bars 0.125 in and half bars 0.050 in high unless told.
BitImage DrawnSymbol(const std::string& digits, double dpiX, double dpiY, double angleDeg, double fullInch = 0.125,
                     double halfInch = 0.050) {
    const std::string pattern = PostNetPattern(WithCheckDigit(digits));
    const double pitch = dpiX / 22.0, width = std::round(0.020 * dpiX);
    const double full = std::round(fullInch * dpiY), half = std::round(halfInch * dpiY);
    const double length = pitch * static_cast<double>(pattern.size());
    BitImage image(static_cast<int>(length) + 40, static_cast<int>(length) + 40);
    const double cx = image.Width / 2.0, cy = image.Height / 2.0;
    const double a = angleDeg * std::acos(-1.0) / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    // Each pixel is turned back into the upright symbol and looked up there.
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            const double u = dx * c - dy * s + length / 2, v = dx * s + dy * c;  // v from the baseline, upwards negative
            const int bar = static_cast<int>(std::floor(u / pitch));
            if (bar < 0 || bar >= static_cast<int>(pattern.size())) continue;
            const double left = std::round(bar * pitch);
            const double height = pattern[static_cast<std::size_t>(bar)] == '1' ? full : half;
            if (u >= left && u < left + width && v <= full / 2 && v > full / 2 - height) image.SetBlack(x, y);
        }
    }
    return image;
}

TEST_F(PostNetLowResolution, BarsDrawnToTheStandardAtLowResolutionsAndTurned) {
    struct Case {
        double DpiX, DpiY, Angle;
    };
    for (const Case& c : {Case{100, 100, 0}, Case{100, 100, 90}, Case{100, 100, 7}, Case{150, 150, 0},
                          Case{204, 98, 0}, Case{204, 98, 180}, Case{204, 98, 4}}) {
        for (const std::string digits : {"20500", "205001234", "20500123401"}) {
            SCOPED_TRACE(std::to_string(c.DpiX) + " x " + std::to_string(c.DpiY) + " dpi, turned " +
                         std::to_string(c.Angle) + ": " + digits);
            BitImage page(900, 900);
            Paste(page, DrawnSymbol(digits, c.DpiX, c.DpiY, c.Angle), 50, 100);
            EXPECT_EQ(Read(page).Texts, std::vector<std::string>{digits});
        }
    }
}

// Printers draw full bars 0.115 to 0.135 in and half bars 0.040 to 0.060 in
// high, so that the half bars' centres lie from about a third of a pitch to
// a pitch and a bit from the full bars'.
TEST_F(PostNetLowResolution, BarHeightsAcrossTheStandardsRange) {
    struct Heights {
        double Full, Half;
    };
    struct Resolution {
        double DpiX, DpiY;
    };
    for (const Heights h : {Heights{0.135, 0.040}, Heights{0.115, 0.060}, Heights{0.135, 0.060}, Heights{0.115, 0.040}}) {
        for (const Resolution r : {Resolution{100, 100}, Resolution{150, 150}, Resolution{200, 200}, Resolution{204, 98}}) {
            for (const double angle : {0.0, 5.0, 180.0}) {
                SCOPED_TRACE(std::to_string(h.Full) + " / " + std::to_string(h.Half) + " in at " +
                             std::to_string(r.DpiX) + " x " + std::to_string(r.DpiY) + " dpi, turned " +
                             std::to_string(angle));
                BitImage page(900, 500);
                Paste(page, DrawnSymbol("205001234", r.DpiX, r.DpiY, angle, h.Full, h.Half), 50, 20);
                EXPECT_EQ(Read(page).Texts, std::vector<std::string>{"205001234"});
            }
        }
    }
}

// Dots of one to three pixels, dashes and small text: the rows of a page
// that look most like bars without being a symbol.
BitImage ClutterPage(int width, int height, int glyphHeight, unsigned seed) {
    BitImage page(width, height);
    DrawTextClutter(page, seed, glyphHeight);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1), size(1, 3), dash(4, 12);
    for (int i = 0; i < width * height / 400; ++i) {
        const int x = px(random), y = py(random);
        if (i % 3 == 0) {
            FillRect(page, x, y, dash(random), size(random));  // dash
        } else {
            const int d = size(random);
            FillRect(page, x, y, d, d);  // dot
        }
    }
    return page;
}

TEST_F(PostNetLowResolution, ClutterPagesGiveNothingAndCostLittle) {
    // An A4 page at 200 and at 100 dpi.
    for (const int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        const BitImage page = ClutterPage(1654 / scale, 2339 / scale, 14 / scale, 5);
        const Reading reading = Read(page);
        EXPECT_TRUE(reading.Texts.empty());
        // The look for rows of bars passes over text and dots: almost nothing
        // is linked, let alone weighed pair by pair.
        EXPECT_GT(reading.Work.BlobSequence, 5000u);
        EXPECT_LT(reading.Work.RegionSequence, reading.Work.BlobSequence / 20);
        EXPECT_LT(reading.Work.Weighings, 20u * reading.Work.BlobSequence / 20);
    }
}

TEST_F(PostNetLowResolution, TexturesOfSmallBlobsGiveNothingWithBoundedWork) {
    struct Texture {
        double Density;
        int Dot;
    };
    for (const Texture& t : {Texture{0.1, 1}, Texture{0.2, 2}, Texture{0.3, 1}, Texture{0.2, 3}}) {
        SCOPED_TRACE(std::to_string(t.Density) + " dots of " + std::to_string(t.Dot));
        BitImage page(632, 829);
        std::mt19937 random(11);
        std::bernoulli_distribution ink(t.Density);
        for (int y = 0; y < page.Height; y += t.Dot) {
            for (int x = 0; x < page.Width; x += t.Dot) {
                if (ink(random)) FillRect(page, x, y, t.Dot, t.Dot);
            }
        }
        const Reading reading = Read(page);
        EXPECT_TRUE(reading.Texts.empty());
        EXPECT_LE(reading.Work.Weighings, 20u * reading.Work.BlobSequence);
    }
    // Rows of bars stacked closely, a hatching: every row is evenly pitched,
    // but the rows together form one cluster far larger than any symbol,
    // which is given up after work in proportion to its bars.
    BitImage hatch(632, 829);
    for (int top = 5; top + 6 < hatch.Height; top += 16) {
        for (int x = 5; x + 2 < hatch.Width; x += 4) FillRect(hatch, x, top, 2, 6);
    }
    const Reading reading = Read(hatch);
    EXPECT_TRUE(reading.Texts.empty());
    EXPECT_GT(reading.Work.RegionSequence, 5000u);
    EXPECT_LE(reading.Work.Weighings, 30u * reading.Work.RegionSequence);
}

}  // namespace
}  // namespace talv::testing
