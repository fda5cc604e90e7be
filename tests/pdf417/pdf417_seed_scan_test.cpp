// The seed scan on the pass that reads a light page as ink: seeds are tried
// only near background dense enough to hold a symbol, and a light-on-dark
// symbol is still found whatever its module, turn or height, with no more
// dark round it than a two-module quiet zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pdf417/pdf417_reader.h"
#include "support/drawing.h"
#include "support/library_fixture.h"

namespace talv::pdf417 {
namespace {

using talv::testing::BitImage;

BitImage Fixture(const std::string& name) {
    return talv::testing::LoadPbm(talv::testing::FixturePath("pdf417/" + name + ".pbm"));
}

std::string FixtureText(const std::string& name) {
    std::ifstream in(talv::testing::FixturePath("pdf417/" + name + ".txt"), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each pixel as a square of factor pixels a side.
BitImage Scaled(const BitImage& image, int factor) {
    BitImage out(image.Width * factor, image.Height * factor);
    for (int y = 0; y < out.Height; ++y) {
        for (int x = 0; x < out.Width; ++x) {
            if (image.IsBlack(x / factor, y / factor)) out.SetBlack(x, y);
        }
    }
    return out;
}

// The symbol's ink inside a margin of quiet pixels, with the colours swapped.
BitImage LightOnDark(const BitImage& image, int quiet) {
    int left = image.Width, top = image.Height, right = -1, bottom = -1;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (!image.IsBlack(x, y)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    BitImage out(right - left + 1 + 2 * quiet, bottom - top + 1 + 2 * quiet);
    for (int y = 0; y < out.Height; ++y) {
        for (int x = 0; x < out.Width; ++x) {
            const int sx = x - quiet + left;
            const int sy = y - quiet + top;
            const bool inside = sx >= left && sx <= right && sy >= top && sy <= bottom;
            if (!(inside && image.IsBlack(sx, sy))) out.SetBlack(x, y);
        }
    }
    return out;
}

// A page of text (an A4 width) with the part laid over it at (left, top).
BitImage PageWith(const BitImage& part, int left, int top) {
    BitImage page(2480, 900);
    talv::testing::DrawTextClutter(page, 3, 20);
    for (int y = 0; y < part.Height; ++y) {
        for (int x = 0; x < part.Width; ++x) {
            auto& byte = page.Pixels[static_cast<std::size_t>(y + top) * page.BytesPerLine + (x + left) / 8];
            const auto bit = static_cast<std::uint8_t>(0x80 >> ((x + left) % 8));
            byte = part.IsBlack(x, y) ? static_cast<std::uint8_t>(byte & ~bit) : static_cast<std::uint8_t>(byte | bit);
        }
    }
    return page;
}

std::vector<std::string> Texts(const BitImage& image, std::int32_t mode) {
    image::SymbolNode* list = nullptr;
    ReadPdf417(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, mode, &list);
    std::vector<std::string> texts;
    while (list != nullptr) {
        image::SymbolNode* next = list->Next;
        texts.emplace_back(reinterpret_cast<char*>(list->Text), list->Text != nullptr ? list->TextLength : 0);
        std::free(list->Text);
        std::free(list->Auxiliary);
        std::free(list);
        list = next;
    }
    return texts;
}

TEST(Pdf417SeedScan, LightOnDarkSymbolsOnAPageOfText) {
    struct Case {
        const char* Name;
        int Factor;  // the fixture scaled by this
        int Module;  // pixels, after scaling
    };
    const Case cases[] = {
        {"text_s1", 1, 2},       {"level0_c1", 1, 2},  {"bytes5", 1, 2},     {"text_s15_c5", 1, 3},
        {"rows4_s15", 1, 3},     {"rot90", 1, 3},      {"numeric_s2_l4", 1, 4}, {"skew30", 1, 4},
        {"skew45", 1, 2},        {"text_s1", 3, 6},    {"level0_c1", 5, 10}, {"numeric_s2_l4", 3, 12},
    };
    for (const Case& c : cases) {
        const BitImage symbol = LightOnDark(Scaled(Fixture(c.Name), c.Factor), 2 * c.Module);
        const BitImage page = PageWith(symbol, 403, 300);
        const std::vector<std::string> texts = Texts(page, 1);
        ASSERT_EQ(texts.size(), 1u) << c.Name << " x" << c.Factor;
        EXPECT_EQ(texts[0], FixtureText(c.Name)) << c.Name << " x" << c.Factor;
    }
}

// A page tiled below a sound symbol with a damaged symbol the fuzzers found
// costly (each tile is located and fails): the sound symbol is read, the
// tiles are given up on within the call's budget, and nothing else is
// reported, in either ink.
TEST(Pdf417SeedScan, PageTiledWithAFailingSymbol) {
    const BitImage sound = Fixture("text_s15_c5");
    const BitImage tile = talv::testing::LoadPbm(talv::testing::FixturePath("cost/pdf417_4dab6c07.pbm"));
    BitImage page(1654, 2339);  // A4 at 200 dpi
    for (int y = sound.Height; y < page.Height; ++y) {
        for (int x = 0; x < page.Width; ++x) {
            if (tile.IsBlack(x % tile.Width, (y - sound.Height) % tile.Height)) page.SetBlack(x, y);
        }
    }
    talv::testing::PasteImage(page, sound, 0, 0);
    const std::vector<std::string> black = Texts(page, 3);
    ASSERT_EQ(black.size(), 1u);
    EXPECT_EQ(black[0], FixtureText("text_s15_c5"));
    EXPECT_TRUE(Texts(page, 1).empty());
}

}  // namespace
}  // namespace talv::pdf417
