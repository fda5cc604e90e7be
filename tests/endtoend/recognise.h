// Helpers of the end-to-end suites: one call of the exported recognition
// function on a test image, and the image compositions the suites build
// from small fixtures (turning, inverting, pasting onto a page).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/drawing.h"
#include "support/library_fixture.h"
#include "support/poses.h"
#include "talvbarcd.h"

namespace talv::testing::endtoend {

using testing::Invert;
using testing::Rotate;
using testing::Turn90;

inline constexpr int kA4Width = 1654;   // 200 dpi
inline constexpr int kA4Height = 2339;

struct Expected {
    std::string File;
    std::uint32_t Mask = 0;
    std::string Name;
    std::string Text;
    int CheckOk = 0;
};

// Reads an expected.tsv: file, mask (hex), name, text, CheckOk.
inline std::vector<Expected> LoadExpected(const std::string& relative) {
    std::vector<Expected> cases;
    std::ifstream in(FixturePath(relative));
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream fields(line);
        Expected e;
        std::string mask, check;
        std::getline(fields, e.File, '\t');
        std::getline(fields, mask, '\t');
        std::getline(fields, e.Name, '\t');
        std::getline(fields, e.Text, '\t');
        std::getline(fields, check, '\t');
        e.Mask = static_cast<std::uint32_t>(std::stoul(mask, nullptr, 16));
        e.CheckOk = std::stoi(check);
        cases.push_back(e);
    }
    return cases;
}

using Read = Recognised;

struct Request {
    std::uint32_t Mask = 0x7FFFF;
    std::int32_t Orientation = 0;
    std::int32_t BarColour = 2;
    std::int32_t ShowAll = 0;
    std::int32_t Capacity = 8;
};

inline Read Recognise(const BitImage& image, const Request& options) {
    return RecogniseImage(image, {options.Mask, options.BarColour, options.Orientation, options.Capacity, options.ShowAll});
}

inline std::string Describe(const Read& read) {
    std::string text = "code " + std::to_string(read.Code) + ":";
    for (const auto& r : read.Results) text += " [" + std::string(r.SymbologyName) + " '" + r.Text + "']";
    return text;
}

inline int CountOf(const Read& read, const std::string& name, const std::string& text) {
    int count = 0;
    for (const auto& r : read.Results) {
        if (name == r.SymbologyName && text == r.Text) ++count;
    }
    return count;
}

inline int Decoded(const Read& read) {
    int count = 0;
    for (const auto& r : read.Results) count += r.SymbologyType != 0 ? 1 : 0;
    return count;
}

inline void Paste(BitImage& page, const BitImage& part, int left, int top) {
    PasteImage(page, part, left, top);
}

// An A4 page of text-like clutter with a clear band for the symbol.
inline BitImage ClutterPage(const BitImage* symbol, int left, int top, unsigned seed = 7) {
    BitImage page(kA4Width, kA4Height);
    DrawTextClutter(page, seed, 14);
    if (symbol != nullptr) {
        for (int y = std::max(top - 30, 0); y < std::min(top + symbol->Height + 30, page.Height); ++y) {
            for (int x = 0; x < page.BytesPerLine; ++x) page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x] = 0xFF;
        }
        Paste(page, *symbol, left, top);
    }
    return page;
}

// Smoothed across the bars by a Gaussian of sigma pixels and thresholded:
// narrow elements beside wide ones lose more than the others, so the widths
// no longer fall into even module classes.
inline BitImage Blurred(const BitImage& image, double sigma, double threshold) {
    const int reach = static_cast<int>(std::ceil(3.0 * sigma));
    std::vector<double> kernel(static_cast<std::size_t>(2 * reach + 1));
    double total = 0.0;
    for (int i = -reach; i <= reach; ++i) {
        kernel[static_cast<std::size_t>(i + reach)] = std::exp(-0.5 * i * i / (sigma * sigma));
        total += kernel[static_cast<std::size_t>(i + reach)];
    }
    BitImage out(image.Width, image.Height);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            double black = 0.0;
            for (int i = -reach; i <= reach; ++i) {
                if (image.IsBlack(std::clamp(x + i, 0, image.Width - 1), y)) black += kernel[static_cast<std::size_t>(i + reach)];
            }
            if (black > threshold * total) out.SetBlack(x, y);
        }
    }
    return out;
}

// Blurred Code 128 fixtures whose decoding lines all fail the histogram
// classification and are read by the direct width fit (FitOnlyCases); and
// fixtures blurred so far (a sigma of two thirds of a module) that the fit
// would have to change several measured characters to read them, which it
// may not do (OverBlurredCases: read right or not at all).
struct BlurredCase {
    const char* File;
    double Sigma;
    double Threshold;
    const char* Text;
};

inline std::vector<BlurredCase> FitOnlyCases() {
    return {{"c128a_m4", 2.0, 0.4, "ABC DEF"}, {"c128sh_m4", 2.0, 0.4, "a b"}};
}

inline std::vector<BlurredCase> OverBlurredCases() {
    return {
        {"c128a_m3", 2.0, 0.5, "ABC DEF"},       {"c128ab_m3", 2.0, 0.5, "HELLO world"},
        {"c128cb_m3", 2.0, 0.5, "12345678abc"},  {"c128bc_m3", 2.0, 0.5, "abc123456789"},
        {"c128sh_m3", 2.0, 0.5, "a b"},          {"c128long_m3", 2.0, 0.5, "the quick brown fox jumps over the lazy dog 0123-4567"},
    };
}

}  // namespace talv::testing::endtoend
