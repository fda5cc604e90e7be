// The reader's stages on synthetic runs and on the committed fixtures.
#include "pdf417/pdf417_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdf417/pdf417_codewords.h"
#include "pdf417/pdf417_data.h"
#include "pdf417/pdf417_geometry.h"
#include "pdf417/pdf417_search.h"
#include "support/drawing.h"
#include "support/library_fixture.h"

namespace talv::pdf417 {
namespace {

using image::SymbolNode;
using talv::testing::BitImage;
using talv::testing::FixturePath;
using talv::testing::LoadPbm;

BitImage Fixture(const std::string& name) { return LoadPbm(FixturePath("pdf417/" + name + ".pbm")); }

Pdf417Context ContextOf(const BitImage& image, std::int32_t mode = 3) {
    Pdf417Context c{};
    c.Pixels = image.Pixels.data();
    c.Width = image.Width;
    c.Height = image.Height;
    c.BytesPerLine = image.BytesPerLine;
    c.BitsPerPixel = 1;
    c.Mode = mode;
    return c;
}

struct Read {
    int Count = 0;
    std::vector<std::string> Texts;
    std::vector<int> Statuses;
    std::vector<SymbolNode> Nodes;
};

Read ReadAll(const BitImage& image, std::int32_t mode = 3) {
    SymbolNode* list = nullptr;
    Read r;
    r.Count = ReadPdf417(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, mode, &list);
    while (list != nullptr) {
        SymbolNode* next = list->Next;
        r.Texts.emplace_back(reinterpret_cast<char*>(list->Text), list->Text ? list->TextLength : 0);
        r.Statuses.push_back(list->Status);
        r.Nodes.push_back(*list);
        std::free(list->Text);
        std::free(list->Auxiliary);
        std::free(list);
        list = next;
    }
    return r;
}

// The geometry of the first symbol the seeds of the scan lead to.
bool LocateFirst(const Pdf417Context& c, Pdf417Geometry& g) {
    for (std::int32_t y = 8; y < c.Height - 8; y += 8) {
        for (std::int32_t x = 8; x < c.Width - 8; x += 8) {
            Point p1{};
            Point p2{};
            if (FindStartPattern(c, {x + 3, y + 3}, p1, p2) && LocateSymbol(c, p1, p2, g)) return true;
        }
    }
    return false;
}

TEST(Pdf417Search, StartPatternOnMeasuredRuns) {
    struct Case {
        std::int32_t Widths[8];
        bool Accepted;
    } const cases[] = {
        {{16, 2, 2, 2, 2, 2, 2, 6}, true},     // 2 pixels a module
        {{25, 2, 4, 2, 4, 2, 4, 8}, true},     // 3 pixels, ink spread by a pixel
        {{23, 4, 2, 4, 2, 4, 2, 10}, true},    // 3 pixels, ink thinned by a pixel
        {{11, 1, 2, 1, 1, 2, 1, 4}, true},     // rounding of a slanted crossing
        {{16, 2, 2, 2, 2, 2, 2, 2}, false},    // last space too narrow
        {{14, 2, 2, 2, 2, 2, 2, 6}, true},     // wide bar of 7.3 modules: second test
        {{8, 2, 2, 2, 2, 2, 2, 6}, false},     // bar too narrow for either test
        {{14, 2, 2, 2, 2, 2, 2, 2}, false},
        {{16, 2, 2, 6, 2, 2, 2, 6}, false},    // a stop-like wide space
    };
    for (const Case& c : cases) {
        std::int32_t a[8];
        a[0] = c.Widths[0];
        for (int i = 1; i < 8; ++i) a[i] = c.Widths[i - 1] + c.Widths[i];
        EXPECT_EQ(IsStartPattern(a), c.Accepted) << c.Widths[0] << " " << c.Widths[7];
    }
}

TEST(Pdf417Search, StartPatternThroughASeed) {
    const BitImage image = Fixture("text_s1");
    const Pdf417Context c = ContextOf(image);
    Point p1{};
    Point p2{};
    // A seed in the middle of the 16-pixel wide bar at x = 24..39.
    ASSERT_EQ(FindStartPattern(c, {30, 40}, p1, p2), 1);
    EXPECT_EQ(p1, (Point{24, 40}));
    EXPECT_EQ(p2, (Point{58, 40}));  // 17 modules on
    EXPECT_EQ(FindStartPattern(c, {10, 10}, p1, p2), 0);  // background
    // The rotated symbol is crossed downwards.
    const BitImage turned = Fixture("rot90");
    const Pdf417Context t = ContextOf(turned);
    ASSERT_EQ(FindStartPattern(t, {60, 478}, p1, p2), 1);
    EXPECT_EQ(p1.y, turned.Height - 24 - 1);
    EXPECT_EQ(p1.y - p2.y, 17 * 3);
}

TEST(Pdf417Search, RememberedOutcomesEqualFreshOnes) {
    for (const char* name : {"pair", "skewm5", "rot90", "inverted"}) {
        const BitImage image = Fixture(name);
        for (std::int32_t mode : {1, 3}) {
            const Pdf417Context c = ContextOf(image, mode);
            StartPatternCache* cache = CreateStartPatternCache(c);
            ASSERT_NE(cache, nullptr);
            int found = 0;
            for (std::int32_t y = 8; y < c.Height - 8; y += 8) {
                for (std::int32_t x = y % 16 == 8 ? 8 : 16; x < c.Width - 8; x += 8) {
                    Point a1{}, a2{}, b1{}, b2{};
                    const int fresh = FindStartPattern(c, {x + 3, y + 3}, a1, a2);
                    ASSERT_EQ(FindStartPatternCached(c, cache, {x + 3, y + 3}, b1, b2), fresh) << name << x << "," << y;
                    if (fresh) {
                        ++found;
                        EXPECT_EQ(a1, b1);
                        EXPECT_EQ(a2, b2);
                    }
                }
            }
            FreeStartPatternCache(cache);
            if ((mode == 1) == (std::string(name) == "inverted")) {
                EXPECT_GT(found, 0) << name;
            }
        }
    }
}

TEST(Pdf417Search, OutlineIsPushedOutward) {
    Pdf417Geometry g{};
    g.Corners[0] = {10, 10};
    g.Corners[1] = {110, 10};
    g.Corners[2] = {110, 60};
    g.Corners[3] = {10, 60};
    ExpandOutline(g);
    EXPECT_EQ(g.Outline[0], (Point{8, 8}));
    EXPECT_EQ(g.Outline[1], (Point{112, 8}));
    EXPECT_EQ(g.Outline[2], (Point{112, 62}));
    EXPECT_EQ(g.Outline[3], (Point{8, 62}));
    Pdf417Context c{};
    c.Symbols = &g;
    EXPECT_EQ(InsideFoundSymbol(c, {8, 8}), 1);  // on the outline
    EXPECT_EQ(InsideFoundSymbol(c, {60, 30}), 1);
    EXPECT_EQ(InsideFoundSymbol(c, {7, 30}), 0);
    EXPECT_EQ(InsideFoundSymbol(c, {60, 63}), 0);
    // Turned by 180 degrees, the same outline.
    std::swap(g.Corners[0], g.Corners[2]);
    std::swap(g.Corners[1], g.Corners[3]);
    ExpandOutline(g);
    EXPECT_EQ(g.Outline[0], (Point{8, 8}));
    EXPECT_EQ(InsideFoundSymbol(c, {60, 30}), 1);
}

TEST(Pdf417Geometry, MajorityByValue) {
    struct Case {
        std::vector<std::int32_t> Values;
        std::int32_t Expected;
    } const cases[] = {
        {{7}, 7},
        {{37, 7, 5}, 37},            // 37 and 7 agree mod 30; the first of the run
        {{5, 9, 9, 5}, 9},           // equal runs: the later one wins
        {{1, 2, 3, 4}, 3},           // no run: the middle of the sorted values
        {{64, 4, 34, 2, 2}, 64},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> v = c.Values;
        EXPECT_EQ(MajorityByValue(static_cast<std::int32_t>(v.size()), v.data()), c.Expected);
    }
}

TEST(Pdf417Geometry, LocatedSymbols) {
    struct Case {
        const char* Name;
        std::int32_t Mode, Columns, Rows, Level, NoStop;
        double Module;
    } const cases[] = {
        {"text_s1", 3, 2, 8, 2, 0, 2.0},
        {"numeric_s2_l4", 3, 4, 0, 4, 0, 4.0},
        {"cols30", 3, 30, 3, 2, 0, 2.0},
        {"truncated", 3, 0, 0, -1, 1, 3.0},
        {"rot180", 3, 4, 0, 4, 0, 4.0},
        {"inverted", 1, 5, 0, -1, 0, 3.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const BitImage image = Fixture(k.Name);
        const Pdf417Context c = ContextOf(image, k.Mode);
        Pdf417Geometry g{};
        ASSERT_TRUE(LocateFirst(c, g));
        if (k.Columns > 0) {
            EXPECT_EQ(g.Columns, k.Columns);
        }
        if (k.Rows > 0) {
            EXPECT_EQ(g.Rows, k.Rows);
        }
        if (k.Level >= 0) {
            EXPECT_EQ(g.Level, k.Level);
        }
        EXPECT_EQ(g.NoStop, k.NoStop);
        EXPECT_NEAR(g.ModuleWidth, k.Module, 0.1);
        EXPECT_GE(g.RowHeight, 2.9 * k.Module);
    }
}

// Both codeword readers on the same geometry give the same text.
TEST(Pdf417Codewords, GridAndScanRowsAgree) {
    for (const char* name : {"text_s1", "numeric_s2_l4", "byte_s1_c3", "rows4_s15", "truncated", "level8_c10",
                             "cols30", "rot90", "rot180", "skew3"}) {
        SCOPED_TRACE(name);
        const BitImage image = Fixture(name);
        const Pdf417Context c = ContextOf(image);
        Pdf417Geometry g{};
        ASSERT_TRUE(LocateFirst(c, g));
        SymbolNode grid{};
        SymbolNode rows{};
        EXPECT_EQ(ReadGrid(c, g, &grid), 0);
        EXPECT_EQ(ReadScanRows(c, g, &rows, -1), 0);
        ASSERT_NE(grid.Text, nullptr);
        ASSERT_NE(rows.Text, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(rows.Text), rows.TextLength),
                  std::string(reinterpret_cast<char*>(grid.Text), grid.TextLength));
        // White ink on black: the same, in the other ink value.
        BitImage inverted = image;
        for (auto& byte : inverted.Pixels) byte = static_cast<std::uint8_t>(~byte);
        const Pdf417Context ci = ContextOf(inverted, 1);
        SymbolNode white{};
        EXPECT_EQ(ReadScanRows(ci, g, &white, -1), 0);
        ASSERT_NE(white.Text, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(white.Text), white.TextLength),
                  std::string(reinterpret_cast<char*>(grid.Text), grid.TextLength));
        std::free(white.Text);
        // Not better than the grid's result: no decoding, no text.
        SymbolNode again{};
        EXPECT_EQ(ReadScanRows(c, g, &again, 0), 0);
        EXPECT_EQ(again.Text, nullptr);
        std::free(grid.Text);
        std::free(rows.Text);
    }
}

TEST(Pdf417Codewords, AbsurdGeometryIsRefused) {
    const BitImage image = Fixture("text_s1");
    const Pdf417Context c = ContextOf(image);
    Pdf417Geometry g{};
    ASSERT_TRUE(LocateFirst(c, g));
    SymbolNode node{};
    Pdf417Geometry bad = g;
    bad.Rows = 91;
    EXPECT_EQ(ReadGrid(c, bad, &node), -1);
    EXPECT_EQ(ReadScanRows(c, bad, &node, -1), -1);
    bad = g;
    bad.ModuleWidth = 1e6;
    EXPECT_EQ(ReadScanRows(c, bad, &node, -1), -1);
    // More rows than the symbol has: reads off its bottom, but stays inside.
    bad = g;
    bad.Rows = 60;
    bad.RowHeight = 40;
    EXPECT_EQ(ReadScanRows(c, bad, &node, -1), -1);
    EXPECT_LE(ReadGrid(c, bad, &node), 1);
    // More codewords than a symbol can hold (90 x 30 > 928).
    bad = g;
    bad.Rows = 90;
    bad.Columns = 30;
    bad.RowHeight = 1;
    EXPECT_EQ(ReadGrid(c, bad, &node), -1);
    EXPECT_EQ(ReadScanRows(c, bad, &node, -1), -1);
    std::free(node.Text);
    std::free(node.Auxiliary);
}

TEST(Pdf417Reader, EntryRefusesAndSkips) {
    SymbolNode* list = reinterpret_cast<SymbolNode*>(1);
    const std::vector<std::uint8_t> pixels(64 * 8, 0x00);
    EXPECT_EQ(ReadPdf417(pixels.data(), 64, 16, 8, 4, 3, &list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ReadPdf417(pixels.data(), 64, 16, 8, 1, 3, &list), 0);  // 16 rows are not scanned
    EXPECT_EQ(list, nullptr);
}

TEST(Pdf417Reader, GreyImagesAreBinarised) {
    const BitImage image = Fixture("text_s1");
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.Width) * image.Height);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) grey[static_cast<std::size_t>(y) * image.Width + x] = image.IsBlack(x, y) ? 40 : 220;
    }
    SymbolNode* list = nullptr;
    ASSERT_EQ(ReadPdf417(grey.data(), image.Width, image.Height, image.Width, 8, 3, &list), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(list->Text), list->TextLength), "Hello World");
    std::free(list->Text);
    std::free(list);
}

TEST(Pdf417Reader, MacroBlockFillsTheMessageWords) {
    Read mid = ReadAll(Fixture("macro_mid"));
    ASSERT_EQ(mid.Count, 1);
    // zint numbers segments from 0; file id 123 is one codeword.
    EXPECT_EQ(mid.Texts[0], "Segment two of three");
    EXPECT_EQ(mid.Nodes[0].MessageFlags, kFlagControlBlock | kFlagSegmentCount);
    EXPECT_EQ(mid.Nodes[0].MessageWords[kSegmentIndex], 1);
    EXPECT_EQ(mid.Nodes[0].MessageWords[kFileIdLength], 1);
    EXPECT_EQ(mid.Nodes[0].MessageWords[kSegmentCount], 3);
    Read last = ReadAll(Fixture("macro_last"));
    ASSERT_EQ(last.Count, 1);
    EXPECT_EQ(last.Nodes[0].MessageFlags, kFlagControlBlock | kFlagSegmentCount | kFlagLastSegment);
    EXPECT_EQ(last.Nodes[0].MessageWords[kSegmentIndex], 2);
}

// Data columns overwritten by thin stripes: the symbol is located every time
// but never read, and so never reported.
TEST(Pdf417Reader, UnreadableSymbolIsNotReported) {
    BitImage image = Fixture("numeric_s2_l4");
    for (int y = 24; y < 24 + 156; ++y) {
        for (int x = 160; x < 432; ++x) {
            auto& byte = image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8];
            const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
            byte = (x / 4) % 2 == 0 ? static_cast<std::uint8_t>(byte & ~bit) : static_cast<std::uint8_t>(byte | bit);
        }
    }
    const Read r = ReadAll(image);
    EXPECT_EQ(r.Count, 0);
}

// Ink beside the start bar leaves the symbol readable down to a module of
// quiet zone, half the printed minimum.
TEST(Pdf417Reader, StartBarReadsWithAModuleOfQuietZone) {
    const std::string want = ReadAll(Fixture("text_s1")).Texts.at(0);
    for (const int quiet : {4, 2}) {  // the wide bar starts at x = 24; modules of 2 pixels
        BitImage image = Fixture("text_s1");
        for (int y = 0; y < image.Height; ++y) {
            for (int x = 24 - quiet - 3; x < 24 - quiet; ++x) image.SetBlack(x, y);
        }
        const Read r = ReadAll(image);
        ASSERT_EQ(r.Count, 1) << quiet;
        EXPECT_EQ(r.Texts[0], want);
    }
}

// The pass that reads white as ink finds a white-on-black symbol on a page
// of text, whose line gaps it skips, and the other pass nothing.
TEST(Pdf417Reader, InvertedSymbolOnAPageOfText) {
    const BitImage symbol = Fixture("inverted");
    const std::string want = ReadAll(symbol, 1).Texts.at(0);
    BitImage page(2480, 1000);  // an A4 width: the line gaps are long enough to skip
    talv::testing::DrawTextClutter(page, 3, 20);
    // Pasting adds black only: clear the symbol's place first.
    for (int y = 420; y < 420 + symbol.Height; ++y) {
        for (int x = 400; x < 400 + symbol.Width; ++x) {
            auto& byte = page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x / 8];
            byte = static_cast<std::uint8_t>(byte | (0x80 >> (x % 8)));
        }
    }
    talv::testing::PasteImage(page, symbol, 400, 420);
    const Read white = ReadAll(page, 1);
    ASSERT_EQ(white.Count, 1);
    EXPECT_EQ(white.Texts[0], want);
    EXPECT_EQ(ReadAll(page, 3).Count, 0);
}

TEST(Pdf417Reader, OnlyTheMatchingInkFinds) {
    EXPECT_EQ(ReadAll(Fixture("text_s1"), 1).Count, 0);
    EXPECT_EQ(ReadAll(Fixture("inverted"), 3).Count, 0);
    EXPECT_EQ(ReadAll(Fixture("inverted"), 1).Count, 1);
    const Read pair = ReadAll(Fixture("pair"));
    ASSERT_EQ(pair.Count, 2);
    EXPECT_EQ(pair.Texts[1], "Hello World");
}

}  // namespace
}  // namespace talv::pdf417

namespace talv::pdf417 {
namespace {

// The blot of the damaged fixture breaks more codewords than two
// error-correction codewords could mend; the symbol's own 512 mend them.
TEST(Pdf417Codewords, DamageIsRepairedByErrorCorrection) {
    for (const char* name : {"level8_c10", "damaged"}) {
        SCOPED_TRACE(name);
        const BitImage image = Fixture(name);
        const Pdf417Context c = ContextOf(image);
        Pdf417Geometry g{};
        ASSERT_TRUE(LocateFirst(c, g));
        ASSERT_EQ(g.Level, 8);
        SymbolNode node{};
        const int corrected = ReadGrid(c, g, &node);
        EXPECT_EQ(corrected > 0, std::string(name) == "damaged");
        EXPECT_GE(corrected, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(node.Text), node.TextLength),
                  "Level eight, the strongest error correction");
        std::free(node.Text);
        Pdf417Geometry weak = g;
        weak.Level = 0;
        SymbolNode again{};
        EXPECT_EQ(ReadGrid(c, weak, &again), std::string(name) == "damaged" ? -1 : 0);
        std::free(again.Text);
        std::free(again.Auxiliary);
    }
}

}  // namespace
}  // namespace talv::pdf417
