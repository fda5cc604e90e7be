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
    PasteImage(page, source, x0, y0);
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
    const Recognised read = RecogniseImage(image, {0x200000, barColour, 0, capacity});
    EXPECT_EQ(read.Code, 0);
    return read.Results;
}

std::string ResultText(const BarcodeResult& result) {
    return std::string(result.Text, static_cast<std::size_t>(std::max(0, result.TextLength - 1)));
}

}  // namespace talv::testing
