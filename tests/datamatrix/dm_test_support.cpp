#include "datamatrix/dm_test_support.h"

#include <fstream>
#include <sstream>
#include <algorithm>

namespace talv::testing {

std::vector<DmFixture> LoadDmManifest() {
    std::vector<DmFixture> fixtures;
    std::ifstream in(FixturePath("datamatrix/expected.txt"));
    EXPECT_TRUE(in.good()) << "no DataMatrix manifest";
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        DmFixture f;
        std::string hex;
        if (!(fields >> f.Name >> f.ModuleSize >> hex)) continue;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            f.Text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        fixtures.push_back(f);
    }
    return fixtures;
}

const DmFixture& DmFixtureNamed(const std::string& name) {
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
    for (int y = 0; y < source.Height; ++y) {
        for (int x = 0; x < source.Width; ++x) {
            const int px = x0 + x, py = y0 + y;
            if (px < 0 || py < 0 || px >= page.Width || py >= page.Height) continue;  // clipped
            if (source.IsBlack(x, y)) page.SetBlack(px, py);
        }
    }
}

InkBox BlackBox(const BitImage& image) {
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
    BarcodeRequest request{};
    request.ImageWidth = image.Width;
    request.ImageHeight = image.Height;
    request.ImageBytesPerLine = image.BytesPerLine;
    request.ImagePixels = image.Pixels.data();
    request.ImageBitsPerPixel = 1;
    request.SymbologyMask = 0x200000;
    request.BarColour = barColour;
    request.ResultCapacity = capacity;
    std::vector<BarcodeResult> results(static_cast<std::size_t>(capacity));
    reinterpret_cast<std::int32_t*>(results.data())[0] = 3;
    EXPECT_EQ(TALV_ProcessBarcode(&request, results.data()), 0);
    results.resize(static_cast<std::size_t>(std::max(0, request.ResultCount)));
    return results;
}

std::string ResultText(const BarcodeResult& result) {
    return std::string(result.Text, static_cast<std::size_t>(std::max(0, result.TextLength - 1)));
}

}  // namespace talv::testing
