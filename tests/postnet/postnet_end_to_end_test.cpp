// PostNet symbols made by zint, read through the exported recognition call.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "postnet_drawing.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv::testing {
namespace {

constexpr std::uint32_t kPostNet = 0x400000;
// An A4 page at 200 dots per inch.
constexpr int kPageWidth = 1654;
constexpr int kPageHeight = 2339;

struct Found {
    std::string Text;
    int Corners[8];
    int Angle;
    std::uint32_t Type;
    int TextLength;
    int CheckOk;
};

std::vector<Found> Recognise(const BitImage& image, int capacity = 8) {
    BarcodeRequest request{};
    request.ImageWidth = image.Width;
    request.ImageHeight = image.Height;
    request.ImageBytesPerLine = image.BytesPerLine;
    request.ImagePixels = image.Pixels.data();
    request.ImageBitsPerPixel = 1;
    request.SymbologyMask = kPostNet;
    request.ResultCapacity = capacity;
    std::vector<BarcodeResult> results(static_cast<std::size_t>(capacity));
    std::memset(results.data(), 0, results.size() * sizeof(BarcodeResult));
    const std::int32_t selector = 3;
    std::memcpy(results.data(), &selector, sizeof selector);
    EXPECT_EQ(TALV_ProcessBarcode(&request, results.data()), 0);
    std::vector<Found> found;
    for (int i = 0; i < request.ResultCount; ++i) {
        const BarcodeResult& r = results[static_cast<std::size_t>(i)];
        Found f{r.Text, {}, r.Angle, r.SymbologyType, r.TextLength, r.CheckOk};
        std::memcpy(f.Corners, r.Corners, sizeof f.Corners);
        found.push_back(f);
    }
    return found;
}

// A page with address blocks above and below the symbol's place.
BitImage AddressPage() {
    BitImage page(kPageWidth, kPageHeight);
    const BitImage address = LoadPbm(FixturePath("postnet/address.pbm"));
    Paste(page, address, 200, 300);
    Paste(page, address, 900, 300);
    Paste(page, address, 40, 1000);
    Paste(page, address, 200, 1750);
    Paste(page, address, 900, 1750);
    return page;
}

struct Case {
    std::string File;
    std::string Digits;
    int Bars;
};

std::vector<Case> ExpectedCases() {
    std::ifstream in(FixturePath("postnet/expected.txt"));
    std::vector<Case> cases;
    Case c;
    while (in >> c.File >> c.Digits >> c.Bars) cases.push_back(c);
    return cases;
}

struct Box {
    int Left, Top, Right, Bottom;  // inclusive ink bounds
};

Box InkBox(const BitImage& image) {
    Box box{image.Width, image.Height, -1, -1};
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (!image.IsBlack(x, y)) continue;
            box.Left = std::min(box.Left, x);
            box.Right = std::max(box.Right, x);
            box.Top = std::min(box.Top, y);
            box.Bottom = std::max(box.Bottom, y);
        }
    }
    return box;
}

struct Expected {
    double Corners[8];
    int Angle;
};

// Corners 1 to 4 (bar tops at the start and end, then baseline at the end
// and the start) of the symbol of box pasted at (x, y), read in the turn.
Expected ExpectedOutline(const Box& b, int x, int y, const std::string& turn) {
    const double l = b.Left + x, r = b.Right + x, t = b.Top + y, d = b.Bottom + y;
    if (turn == "r0") return {{l, t, r, t, r, d, l, d}, 0};
    if (turn == "r180") return {{r, d, l, d, l, t, r, t}, 180};
    // Turned clockwise: the bar tops face right, the symbol runs downwards.
    return {{r, t, r, d, l, d, l, t}, 90};
}

void ExpectNear(const Found& f, const double* corners, double tolerance) {
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(f.Corners[i], corners[i], tolerance) << "coordinate " << i;
    }
}

int AngleDifference(int a, int b) {
    int d = (a - b) % 360;
    if (d < 0) d += 360;
    return d > 180 ? 360 - d : d;
}

class PostNetEndToEnd : public LibraryTest {};

TEST_F(PostNetEndToEnd, ZintSymbolsOnAnAddressPage) {
    const std::vector<Case> cases = ExpectedCases();
    ASSERT_EQ(cases.size(), 24u);
    const int x = 500;
    const int y = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const BitImage symbol = LoadPbm(FixturePath("postnet/" + c.File));
        BitImage page = AddressPage();
        Paste(page, symbol, x, y);
        const std::vector<Found> found = Recognise(page);
        EXPECT_EQ(found.size(), 1u);
        if (found.empty()) continue;
        const Found& f = found[0];
        EXPECT_EQ(f.Text, c.Digits);
        EXPECT_EQ(f.TextLength, static_cast<int>(c.Digits.size()) + 1);
        EXPECT_EQ(f.Type, kPostNet);
        EXPECT_EQ(f.CheckOk, 1);
        const std::string turn = c.File.substr(c.File.rfind('_') + 1, c.File.size() - c.File.rfind('_') - 5);
        const Box box = InkBox(symbol);
        const double pitch = static_cast<double>(std::max(box.Right - box.Left, box.Bottom - box.Top)) / (c.Bars - 1);
        if (turn == "skew3") {
            // The upright symbol, padded by 20 pixels, turned 3 degrees
            // counter-clockwise about the centre of the padded image.
            const std::string upright = c.File.substr(0, c.File.size() - 10) + "_r0.pbm";
            const BitImage plain = LoadPbm(FixturePath("postnet/" + upright));
            Expected e = ExpectedOutline(InkBox(plain), 20, 20, "r0");
            const double cx = (plain.Width + 40) / 2.0, cy = (plain.Height + 40) / 2.0;
            const double angle = 3.0 * std::acos(-1.0) / 180.0;
            for (int i = 0; i < 8; i += 2) {
                const double dx = e.Corners[i] - cx, dy = e.Corners[i + 1] - cy;
                e.Corners[i] = x + symbol.Width / 2.0 + dx * std::cos(angle) + dy * std::sin(angle);
                e.Corners[i + 1] = y + symbol.Height / 2.0 - dx * std::sin(angle) + dy * std::cos(angle);
            }
            EXPECT_LE(AngleDifference(f.Angle, -3), 1) << f.Angle;
            ExpectNear(f, e.Corners, pitch / 2);
        } else {
            const Expected e = ExpectedOutline(box, x, y, turn);
            EXPECT_LE(AngleDifference(f.Angle, e.Angle), 1) << f.Angle;
            // Bar ends are traced to the ink; along the line the outline
            // reaches about half a bar width past the outer bars.
            ExpectNear(f, e.Corners, pitch / 2);
        }
    }
}

}  // namespace
}  // namespace talv::testing
