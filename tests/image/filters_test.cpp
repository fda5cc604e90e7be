#include "image/filters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "interface/filter_stage.h"
#include "runtime/settings.h"
#include "support/library_fixture.h"

namespace talv::image {
namespace {

// ---- A per-pixel model of each filter rule, on a copy of the buffer ----

struct Geometry {
    int W;
    int H;
    int BytesPerLine;
    int N() const { return 8 * BytesPerLine; }
};

using Buffer = std::vector<std::uint8_t>;

// White (set bit); anything outside the rows counts as black.
bool Get(const Buffer& p, const Geometry& g, int x, int y) {
    if (x < 0 || y < 0 || x >= g.N() || y >= g.H) return false;
    return (p[static_cast<std::size_t>(y) * g.BytesPerLine + x / 8] & (0x80 >> (x % 8))) != 0;
}

void Set(Buffer& p, const Geometry& g, int x, int y, bool white) {
    std::uint8_t& byte = p[static_cast<std::size_t>(y) * g.BytesPerLine + x / 8];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = static_cast<std::uint8_t>(white ? byte | bit : byte & ~bit);
}

using Rule = bool (*)(const Buffer& in, const Geometry& g, int x, int y, bool& changes);

// Applies a rule that reads only the original values.
Buffer Pointwise(const Buffer& in, const Geometry& g, Rule rule) {
    Buffer out = in;
    for (int y = 0; y < g.H; ++y) {
        for (int x = 0; x < g.N(); ++x) {
            bool changes = false;
            const bool value = rule(in, g, x, y, changes);
            if (changes) Set(out, g, x, y, value);
        }
    }
    return out;
}

#define P(dx, dy) Get(in, g, x + (dx), y + (dy))

bool ThinVerticalRule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    changes = y < g.H - 1;
    return P(0, 0) || P(0, 1);
}
bool ThinHorizontalRule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    changes = x < g.W - 1;
    return P(0, 0) || P(1, 0);
}
bool ThinDiagonalRule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    changes = y < g.H - 1 && x < g.N() - 1;
    return P(0, 0) || P(1, 1);
}
bool Thin2x2Rule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    const int byteEnd = (g.W + 7) / 8 * 8;
    if (y == g.H - 1) {
        changes = x < g.W - 1;
        return P(0, 0) || P(1, 0);
    }
    if (x < g.W - 1) {
        changes = true;
        return P(0, 0) || P(1, 0) || P(0, 1) || P(1, 1);
    }
    changes = x < byteEnd;  // pixel W - 1 and the padding bits of its byte
    return P(0, 0) || P(0, 1);
}
bool ThickenHorizontalRule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    changes = true;
    return P(0, 0) && P(1, 0);  // P(N, y) is outside: black
}
bool ThickenVerticalRule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    changes = y < g.H - 1;
    return P(0, 0) && P(0, 1);
}
bool ThickenDiagonalRule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    changes = y < g.H - 1;
    return P(0, 0) && P(1, 1);
}
bool Thicken2x2Rule(const Buffer& in, const Geometry& g, int x, int y, bool& changes) {
    changes = true;
    if (y == g.H - 1) return P(0, 0) && P(1, 0);
    return P(0, 0) && P(1, 0) && P(0, 1) && P(1, 1);
}

#undef P

// The pattern filter: the row above as already filtered, the own row and
// the row below as they were.
Buffer PatternModel(const Buffer& in, const Geometry& g, std::uint32_t a, std::uint32_t b, std::uint32_t mask) {
    Buffer out = in;
    for (int y = 0; y < g.H; ++y) {
        for (int x = 0; x < g.N(); ++x) {
            std::uint32_t window = 0;
            for (int column = 0; column < 3; ++column) {
                const int cx = x - 1 + column;
                const bool above = y > 0 && Get(out, g, cx, y - 1);
                const bool own = Get(in, g, cx, y);
                const bool below = Get(in, g, cx, y + 1);
                const int bit = 7 - column;
                window |= (above ? 1u : 0u) << (24 + bit) | (own ? 1u : 0u) << (16 + bit) |
                          (below ? 1u : 0u) << (8 + bit);
            }
            if ((window & mask) == a) Set(out, g, x, y, true);
            if ((window & mask) == b) Set(out, g, x, y, false);
        }
    }
    return out;
}

Buffer Model(Buffer p, const Geometry& g, std::uint32_t mask) {
    const std::pair<std::uint32_t, Rule> rules[] = {
        {0x10, ThinVerticalRule},       {0x20, ThinHorizontalRule},    {0x40, ThinDiagonalRule},
        {0x80, Thin2x2Rule},            {0x100, ThickenHorizontalRule}, {0x200, ThickenVerticalRule},
        {0x400, ThickenDiagonalRule},   {0x800, Thicken2x2Rule},
    };
    for (const auto& [bit, rule] : rules) {
        if ((mask & bit) != 0) p = Pointwise(p, g, rule);
    }
    if ((mask & 0x1) != 0) p = PatternModel(p, g, 0xE0A00000u, 0x00400000u, 0xE0E00000u);
    if ((mask & 0x4) != 0) p = PatternModel(p, g, 0xC080C000u, 0x00400000u, 0xC0C0C000u);
    return p;
}

// ---- Images ----

struct ImageDeleter {
    void operator()(ImgHnd* image) const { FreeImage(image); }
};
using ImagePtr = std::unique_ptr<ImgHnd, ImageDeleter>;

ImagePtr MakeImage(const Geometry& g, const Buffer& pixels) {
    ImagePtr image(CreateImage(g.W, g.H, g.BytesPerLine));
    if (image != nullptr) std::copy(pixels.begin(), pixels.end(), image->Pixels);
    return image;
}

Buffer Contents(const ImgHnd& image) {
    return Buffer(image.Pixels, image.Pixels + image.BufferSize);
}

// Rows given as text, '#' black, anything else white; unlisted bits white.
Buffer Drawn(const Geometry& g, const std::vector<std::string>& rows) {
    Buffer p(static_cast<std::size_t>(g.BytesPerLine) * g.H, 0xFF);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
        for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) {
            if (rows[y][x] == '#') Set(p, g, x, y, false);
        }
    }
    return p;
}

std::vector<std::string> Picture(const ImgHnd& image) {
    const Geometry g{image.Width, image.Height, image.BytesPerLine};
    const Buffer p = Contents(image);
    std::vector<std::string> rows;
    for (int y = 0; y < g.H; ++y) {
        std::string row;
        for (int x = 0; x < g.W; ++x) row += Get(p, g, x, y) ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> Filtered(const Geometry& g, const std::vector<std::string>& rows, std::uint32_t mask) {
    ImagePtr image = MakeImage(g, Drawn(g, rows));
    RunImageFilters(image.get(), mask);
    return Picture(*image);
}

// ---- Tests ----

TEST(ImageFilters, MatchThePixelModelOnRandomImages) {
    const Geometry geometries[] = {{1, 1, 1},  {1, 3, 2},  {5, 3, 1},  {8, 4, 1},  {9, 5, 2},   {13, 7, 2},
                                   {13, 7, 4}, {16, 6, 2}, {23, 1, 3}, {37, 11, 6}, {64, 9, 8}, {70, 2, 10}, {130, 5, 17}};
    const std::uint32_t masks[] = {0x10,  0x20,  0x40,  0x80,  0x100, 0x200, 0x400,  0x800,     0x1,
                                   0x4,   0x30,  0x11,  0x120, 0x102, 0x885, 0xFF5,  0xFFF,     0x0,
                                   0x2,   0x8,   0x1000, 0xFFFFFFFF};
    std::mt19937 random(4711);
    for (const Geometry& g : geometries) {
        // Half-white noise, and mostly white with specks and bumps for the
        // pattern filters.
        for (int whiteIn16 : {8, 14}) {
            Buffer pixels(static_cast<std::size_t>(g.BytesPerLine) * g.H);
            for (auto& byte : pixels) {
                for (int b = 0; b < 8; ++b) byte = static_cast<std::uint8_t>(byte << 1 | (static_cast<int>(random() % 16) < whiteIn16));
            }
            for (std::uint32_t mask : masks) {
                ImagePtr image = MakeImage(g, pixels);
                ASSERT_NE(image, nullptr);
                EXPECT_EQ(RunImageFilters(image.get(), mask), 0);
                EXPECT_EQ(Contents(*image), Model(pixels, g, mask))
                    << "mask 0x" << std::hex << mask << std::dec << " on " << g.W << "x" << g.H << " bpl "
                    << g.BytesPerLine;
            }
        }
    }
}

TEST(ImageFilters, HorizontalThinningAndThickeningAtTheEdges) {
    const Geometry g{16, 1, 2};
    EXPECT_EQ(Filtered(g, {".....#.........."}, 0x20), std::vector<std::string>{"................"});
    EXPECT_EQ(Filtered(g, {".....###........"}, 0x20), std::vector<std::string>{".....##........."});
    // Pixel W - 1 has no right neighbour: thinning keeps it.
    EXPECT_EQ(Filtered(g, {"...............#"}, 0x20), std::vector<std::string>{"...............#"});
    // Rows of exactly W / 8 bytes: thickening blackens the last column.
    EXPECT_EQ(Filtered(g, {"................"}, 0x100), std::vector<std::string>{"...............#"});
    // Opening, not closing: 0x20 runs before 0x100, so a lone pixel goes.
    EXPECT_EQ(Filtered(g, {"...#............"}, 0x120), std::vector<std::string>{"...............#"});
}

TEST(ImageFilters, LastRowRules) {
    const Geometry g{8, 3, 1};
    // Thinning vertically never changes the last row.
    EXPECT_EQ(Filtered(g, {"........", "........", "..###..."}, 0x10),
              (std::vector<std::string>{"........", "........", "..###..."}));
    // The 2x2 thinning changes the last row horizontally only.
    EXPECT_EQ(Filtered(g, {"........", "........", "..###..."}, 0x80),
              (std::vector<std::string>{"........", "........", "..##...."}));
    EXPECT_EQ(Filtered(g, {"........", "..###...", "..###..."}, 0x80),
              (std::vector<std::string>{"........", "..##....", "..##...."}));
}

TEST(ImageFilters, SmoothTopEdges) {
    const Geometry g{8, 4, 1};
    // A black pixel with white left, right and above goes, whatever is below.
    EXPECT_EQ(Filtered(g, {"........", "...#....", "..###...", "########"}, 0x1),
              (std::vector<std::string>{"........", "........", "..###...", "########"}));
    // In the first row the row above counts as black: it stays.
    EXPECT_EQ(Filtered(g, {"...#....", "........", "........", "........"}, 0x1),
              (std::vector<std::string>{"...#....", "........", "........", "........"}));
    // A notch between black neighbours under black is filled.
    EXPECT_EQ(Filtered(g, {"########", "###.####", "........", "........"}, 0x1)[1], "########");
    // The row above is read as already filtered: a thin line melts from the top.
    EXPECT_EQ(Filtered(g, {"........", "...#....", "...#....", "...#...."}, 0x1),
              (std::vector<std::string>{"........", "........", "........", "........"}));
}

TEST(ImageFilters, SmoothLeftEdges) {
    const Geometry g{8, 3, 1};
    // Left, upper-left, upper, lower-left and lower neighbours white: goes;
    // the right column is not looked at.
    EXPECT_EQ(Filtered(g, {"....####", "...#####", "....####"}, 0x4)[1], "....####");
    // The white counterpart becomes black.
    EXPECT_EQ(Filtered(g, {"##......", "#.......", "##......"}, 0x4)[1], "##......");
}

TEST(ImageFilters, StayInsideTheBuffer) {
    // More rows claimed than the buffer holds: only the held rows change.
    const Geometry held{16, 4, 2};
    std::mt19937 random(99);
    Buffer pixels(20);
    for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random());
    ImagePtr image = MakeImage(Geometry{16, 10, 2}, pixels);
    ASSERT_NE(image, nullptr);
    image->BufferSize = 8;
    RunImageFilters(image.get(), 0xFFF5);
    const Buffer expected = Model(Buffer(pixels.begin(), pixels.begin() + 8), held, 0xFFF5);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(image->Pixels[i], i < 8 ? expected[i] : pixels[i]) << i;
    }
    // Nothing to do for an image without rows or width.
    EXPECT_EQ(RunImageFilters(nullptr, 0xFFF5), 0);
    EXPECT_EQ(ThinHorizontal(nullptr), 0);
    EXPECT_EQ(SmoothTopEdges(nullptr), 0);
    image->Width = 0;
    EXPECT_EQ(ThinHorizontal(image.get()), 0);
    EXPECT_EQ(Thin2x2(image.get()), 0);
}

class FilterStageDump : public talv::testing::LibraryTest {};

bool Exists(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

TEST_F(FilterStageDump, WrittenOnlyForANonZeroMaskWithTheDumpOption) {
    const Geometry g{20, 3, 4};
    const Buffer pixels = Drawn(g, {"..##......##........", "....................", ".........#.........."});
    ImagePtr image = MakeImage(g, pixels);
    ASSERT_NE(image, nullptr);
    std::remove("filter.tif");

    api::RunFilterStage(image.get(), 0x20, false);  // the option is clear after loading
    EXPECT_FALSE(Exists("filter.tif"));
    const Buffer filtered = Contents(*image);
    EXPECT_EQ(filtered, Model(pixels, g, 0x20));
    runtime::GlobalSettings().OptionWord |= runtime::kOptionDumpImages;
    api::RunFilterStage(image.get(), 0, false);
    EXPECT_FALSE(Exists("filter.tif"));
    EXPECT_EQ(Contents(*image), filtered);

    // A mask whose bits select no filter still writes the (unchanged) image.
    api::RunFilterStage(image.get(), 0x2, false);
    ASSERT_TRUE(Exists("filter.tif"));
    std::ifstream in("filter.tif", std::ios::binary);
    const Buffer file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 218u + 9u + 16u);
    EXPECT_EQ(file[10 + 4 * 12 + 8], 1);  // Compression: none
    for (int y = 0; y < 3; ++y) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(file[218 + 3 * y + i], filtered[static_cast<std::size_t>(4 * y + i)]);
    }
}

}  // namespace
}  // namespace talv::image
