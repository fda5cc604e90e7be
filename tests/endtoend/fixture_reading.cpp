/*
 * Turns the tab-separated list of a fixture folder into cases, composes test images from their
 * pictures, runs recognition and compares the outcome with the list. A case from LoadCases names
 * its picture for LoadImage; the picture, changed or not, goes through Recognise, and Mismatch
 * sets the Read against the expected results. For a run with a wider mask, those results pass
 * through UnderDefaultMask first. The turning, inverting and pasting helpers forward to the shared
 * test support. The one state kept between calls is the clutter picture in Page.
 */
#include "endtoend/fixture_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string_view>
#include <utility>

#include "support/poses.h"

namespace talv::endtoend {

std::vector<FixtureCase> LoadCases(const std::string& folder) {
    std::vector<FixtureCase> cases;
    std::ifstream in(testing::FixturePath(folder + "/expected.tsv"));
    // A list that cannot be opened fails the test but does not stop it: the loop then reads
    // nothing and the caller gets no cases.
    EXPECT_TRUE(in.good()) << folder;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::stringstream fields(line);
        std::string file, mask, check;
        ExpectedResult r;
        std::getline(fields, file, '\t');
        std::getline(fields, mask, '\t');
        std::getline(fields, r.Name, '\t');
        std::getline(fields, r.Text, '\t');
        std::getline(fields, check, '\t');
        // Throws when the fifth field is missing or not a number, so every non-empty line needs
        // all five.
        r.CheckOk = std::stoi(check);
        // Compares with the last case only, so the lines of one file must stand together. The mask
        // comes from the first of them; the masks on later lines are ignored.
        if (cases.empty() || cases.back().File != file) {
            cases.push_back(FixtureCase{folder, file, static_cast<std::uint32_t>(std::stoul(mask, nullptr, 16)), {}});
        }
        cases.back().Results.push_back(r);
    }
    return cases;
}

BitImage LoadImage(const FixtureCase& c) {
    return testing::LoadPbm(testing::FixturePath(c.Folder + "/" + c.File + ".pbm"));
}

BitImage Turn90(const BitImage& source) {
    return testing::Turn90(source);
}

BitImage Rotate(const BitImage& source, double degrees) {
    // The sign flips: a positive angle here turns the opposite way to the same angle in
    // testing::Rotate.
    return testing::Rotate(source, -degrees);
}

BitImage Invert(BitImage image) {
    return testing::Invert(std::move(image));
}

void Paste(BitImage& page, const BitImage& part, int left, int top) {
    testing::PasteImage(page, part, left, top);
}

BitImage Page(const BitImage* symbol, int left, int top) {
    BitImage page(1654, 2339);
    static const BitImage clutter = testing::LoadPbm(testing::FixturePath("linear/clutter.pbm"));
    for (int y = 100; y + clutter.Height < page.Height - 100; y += 3 * clutter.Height) {
        // Drops the whole clutter row when it comes within 20 pixels above or below the symbol,
        // wherever the symbol lies across the page. With a symbol 100 high at top 500, rows
        // reaching below 480 and starting above 620 go.
        if (symbol != nullptr && y + clutter.Height > top - 20 && y < top + symbol->Height + 20) continue;
        Paste(page, clutter, 120, y);
    }
    if (symbol != nullptr) Paste(page, *symbol, left, top);
    return page;
}

Read Recognise(const BitImage& image, std::uint32_t mask, std::int32_t orientation, std::int32_t colour) {
    // Colour comes before orientation here, the reverse of this function's parameters. Both are
    // plain integers, so a swap would still compile.
    const testing::Recognised read = testing::RecogniseImage(image, {mask, colour, orientation, 8});
    return {read.Code, read.Results};
}

std::string Describe(const Read& read) {
    std::string text = "code " + std::to_string(read.Code) + ":";
    for (const auto& r : read.Results) {
        text += " [" + std::string(r.SymbologyName) + " '" + r.Text + "' check " + std::to_string(r.CheckOk) + "]";
    }
    return text;
}

std::string Mismatch(const Read& read, const std::vector<ExpectedResult>& expected) {
    // Marks results already matched, so a code expected twice must be read twice, and a result
    // left unmarked counts as extra.
    std::vector<bool> used(read.Results.size(), false);
    std::string missing;
    for (const ExpectedResult& e : expected) {
        bool found = false;
        for (std::size_t i = 0; i < read.Results.size() && !found; ++i) {
            const BarcodeResult& r = read.Results[i];
            if (!used[i] && e.Name == r.SymbologyName && e.Text == r.Text && e.CheckOk == r.CheckOk) {
                used[i] = true;
                found = true;
            }
        }
        if (!found) missing += " [" + e.Name + " '" + e.Text + "' check " + std::to_string(e.CheckOk) + "]";
    }
    const bool extra = std::find(used.begin(), used.end(), false) != used.end();
    if (missing.empty() && !extra && read.Code == 0) return {};
    return "expected" + missing + (missing.empty() ? " nothing more" : "") + ", read " + Describe(read);
}

std::string Code32Characters(const std::string& digits) {
    static constexpr char kAlphabet[] = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    unsigned long value = std::stoul(digits);
    // Six base-32 digits, filled from the right with leading zeros kept: 33 is 1 * 32 + 1 and
    // gives "000011". Nine decimal digits always fit, as 32 to the sixth is above 999999999.
    std::string characters(6, '0');
    for (int i = 5; i >= 0; --i) {
        characters[static_cast<std::size_t>(i)] = kAlphabet[value % 32];
        value /= 32;
    }
    return characters;
}

bool Code39CheckHolds(const std::string& text) {
    static constexpr std::string_view kCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    if (text.empty()) return false;
    std::size_t sum = 0;
    // Sums the positions of all characters but the last: "ABL" gives 10 + 11 = 21, the position of
    // L, and holds.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) sum += kCharacters.find(text[i]);
    return sum % 43 == kCharacters.find(text.back());
}

std::vector<ExpectedResult> UnderDefaultMask(const std::vector<ExpectedResult>& results) {
    std::vector<ExpectedResult> mapped = results;
    for (ExpectedResult& r : mapped) {
        if (r.Name == "UPC Version A Code") {
            r.Name = "EAN 13";
            r.Text = "0" + r.Text;
        } else if (r.Name == "Code 32") {
            // Read as Code 39: its last character checks only by chance.
            r.Name = "Code 39";
            r.Text = Code32Characters(r.Text);
            // Must follow the change of Text, since the check is computed on the six characters
            // and not on the digits.
            r.CheckOk = Code39CheckHolds(r.Text) ? 1 : 0;
        }
    }
    return mapped;
}

BitImage ScaledByArea(const BitImage& source, double factor, double threshold, int top) {
    const int width = std::max(1, static_cast<int>(source.Width * factor));
    const int height = std::max(1, static_cast<int>(source.Height * factor));
    BitImage out(width, height + std::max(0, top));
    // The share of source pixel s (along one axis) that output pixel o covers.
    const auto cover = [factor](int o, int s) {
        const double from = o / factor, to = (o + 1) / factor;
        return std::max(0.0, std::min<double>(s + 1, to) - std::max<double>(s, from));
    };
    for (int y = 0; y < height; ++y) {
        const int sy0 = static_cast<int>(y / factor), sy1 = std::min(source.Height - 1, static_cast<int>((y + 1) / factor));
        for (int x = 0; x < width; ++x) {
            const int sx0 = static_cast<int>(x / factor), sx1 = std::min(source.Width - 1, static_cast<int>((x + 1) / factor));
            double black = 0, area = 0;
            for (int sy = sy0; sy <= sy1; ++sy) {
                for (int sx = sx0; sx <= sx1; ++sx) {
                    const double a = cover(x, sx) * cover(y, sy);
                    area += a;
                    if (source.IsBlack(sx, sy)) black += a;
                }
            }
            // At factor 0.5 and threshold 0.5, two black pixels of the four underneath are enough.
            // Without the test on area, an empty one would pass as 0 >= 0 and turn black.
            if (area > 0 && black >= threshold * area) out.SetBlack(x, y + std::max(0, top));
        }
    }
    return out;
}

}  // namespace talv::endtoend
