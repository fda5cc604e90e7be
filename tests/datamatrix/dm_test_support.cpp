/*
 * Supplies DataMatrix tests with expected texts, bitmaps, simple image transforms and a
 * recognition call. The manifest gives each fixture's name, module size and text, and the same
 * name selects its .pbm bitmap. One table drives both the clutter page and the list of names
 * expected on it, so the two stay in step. Failed checks here are non-fatal: the helper records
 * the failure and still returns a value.
 */
#include "datamatrix/dm_test_support.h"

#include <fstream>
#include <sstream>
#include <algorithm>

#include "support/drawing.h"
#include "support/poses.h"

namespace talv::testing {

// A manifest that can't be opened records a failure and yields an empty list.
std::vector<DmFixture> LoadDmManifest() {
    std::vector<DmFixture> fixtures;
    std::ifstream in(FixturePath("datamatrix/expected.txt"));
    EXPECT_TRUE(in.good()) << "no DataMatrix manifest";
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        DmFixture f;
        std::string hex;
        // Lines with fewer than three fields are skipped, so a fixture without expected bytes
        // can't be listed.
        if (!(fields >> f.Name >> f.ModuleSize >> hex)) continue;
        // Two hex digits make one byte: "4142" becomes "AB". An odd last digit is ignored.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            f.Text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        fixtures.push_back(f);
    }
    return fixtures;
}

const DmFixture& DmFixtureNamed(const std::string& name) {
    // Loaded once and kept for the whole run, so returned references stay valid.
    static const std::vector<DmFixture> fixtures = LoadDmManifest();
    for (const DmFixture& f : fixtures) {
        if (f.Name == name) return f;
    }
    static const DmFixture none;
    ADD_FAILURE() << "no fixture " << name;
    return none;
}

BitImage LoadDmFixture(const std::string& name) { return LoadPbm(FixturePath("datamatrix/" + name + ".pbm")); }

BitImage RotateQuarter(const BitImage& image) {
    BitImage out(image.Height, image.Width);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            // The top row becomes the right column: with a height of 10, (0, 0) moves to (9, 0).
            if (image.IsBlack(x, y)) out.SetBlack(image.Height - 1 - y, x);
        }
    }
    return out;
}

BitImage Inverted(const BitImage& image) {
    BitImage out = image;
    for (auto& byte : out.Pixels) byte = static_cast<unsigned char>(~byte);
    return out;
}

void Paste(BitImage& page, const BitImage& source, int x0, int y0) {
    PasteImage(page, source, x0, y0);
}

InkBox BlackBox(const BitImage& image) {
    // Starts inside out, so an image without black pixels returns Right = -1, less than Left.
    InkBox box{image.Width, image.Height, -1, -1};
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (!image.IsBlack(x, y)) continue;
            box.Left = std::min(box.Left, x);
            box.Top = std::min(box.Top, y);
            box.Right = std::max(box.Right, x);
            box.Bottom = std::max(box.Bottom, y);
        }
    }
    return box;
}

std::vector<BarcodeResult> ReadDataMatrixSymbols(const BitImage& image, int barColour, int capacity) {
    const Recognised read = RecogniseImage(image, {0x200000, barColour, 0, capacity});
    EXPECT_EQ(read.Code, 0);
    return read.Results;
}

std::string ResultText(const BarcodeResult& result) {
    // The length counts one trailing byte, which is dropped: 6 gives five characters. The clamp
    // keeps a length of 0 from becoming a huge size.
    return std::string(result.Text, static_cast<std::size_t>(std::max(0, result.TextLength - 1)));
}

namespace {

struct Placed {
    const char* Name;
    double Degrees;
    int Left, Top;
};

constexpr Placed kClutterPageSymbols[] = {
    {"size_10x10", 0, 120, 150},       {"scheme_c40", 17, 900, 200},   {"size_16x48", 0, 300, 700},
    {"module_6px", 45, 1100, 800},     {"size_144x144", 0, 200, 1250}, {"scheme_text", 200, 1000, 1500},
    {"scheme_base256", 90, 700, 2000}, {"size_12x36", 300, 1250, 2050},
};

// White under the symbol, then its black pixels.
void Place(BitImage& page, const BitImage& symbol, int left, int top) {
    for (int y = top; y < top + symbol.Height && y < page.Height; ++y) {
        for (int x = left; x < left + symbol.Width && x < page.Width; ++x) {
            // A set bit is white. For x = 10 this sets 0x20 in the row's second byte.
            page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x / 8] |=
                static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    PasteImage(page, symbol, left, top);
}

}  // namespace

BitImage DmClutterPage(bool withSymbols) {
    BitImage page(1654, 2339);
    // The text must be drawn first, because each symbol's white patch then clears the clutter
    // beneath it.
    DrawTextClutter(page, 5, 22);
    if (!withSymbols) return page;
    for (const Placed& p : kClutterPageSymbols) {
        const BitImage symbol = LoadDmFixture(p.Name);
        Place(page, p.Degrees == 0 ? symbol : Rotate(symbol, p.Degrees), p.Left, p.Top);
    }
    return page;
}

std::vector<std::string> ClutterPageSymbols() {
    std::vector<std::string> names;
    for (const Placed& p : kClutterPageSymbols) names.emplace_back(p.Name);
    return names;
}

}  // namespace talv::testing
