// The faster DataMatrix reader must find exactly what the original reader
// (the frozen copy in dm_reference_*.cpp) finds: the same nodes in the same
// order with the same corners, angle, text, status and message words, in
// both ink modes, on fixtures, turned, mirrored and inverted symbols, A4
// pages, noise and images whose rows carry stray bits past the width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "datamatrix/datamatrix_reader.h"
#include "datamatrix/dm_reference.h"
#include "datamatrix/dm_search.h"
#include "datamatrix/dm_test_support.h"
#include "runtime/tracked_alloc.h"

namespace talv::testing {
namespace {

// Bit 2 of the mode picks the ink: SeedStream and ExpectSameWalks turn mode 1 into InkValue 1 and
// mode 3 into InkValue 0. Black pixels in a BitImage are cleared bits, so mode 3 reads black
// symbols on white and mode 1 reads the inverted ones.
constexpr int kInkIsOne = 1;
constexpr int kInkIsZero = 3;

struct Case {
    std::string Name;
    BitImage Image;
};

// A small deterministic generator, the same on every platform.
struct Random {
    // The whole state of the sequence. Helpers take the generator by reference so that each draw
    // moves it on; adding or removing one draw changes every image made after it.
    std::uint32_t State;
    std::uint32_t Next() {
        // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined.
        State = State * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are dropped. What
        // is left is below 2^24 and fits an int.
        return State >> 8;
    }
    // Gives 0 to n - 1. n must be positive, because n = 0 would divide by zero.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
};

// Frees a whole result list along with the text and auxiliary buffers its nodes own. An empty list
// is fine.
void FreeNodes(image::SymbolNode* node) {
    while (node != nullptr) {
        // The link must be read before the node holding it is freed.
        image::SymbolNode* next = node->Next;
        if (node->Text != nullptr) runtime::TrackedFree(node->Text);
        if (node->Auxiliary != nullptr) runtime::TrackedFree(node->Auxiliary);
        runtime::TrackedFree(node);
        node = next;
    }
}

// Everything a node carries, bit for bit, one line per node.
std::string Describe(int count, const image::SymbolNode* head) {
    std::ostringstream out;
    // The returned count gets its own line, so a count that disagrees with the length of the chain
    // shows up as a difference too.
    out << "count " << count << "\n";
    for (const image::SymbolNode* n = head; n != nullptr; n = n->Next) {
        std::uint32_t angleBits = 0;
        // The stream prints about six digits of the angle, so two angles could differ and still
        // look equal. The raw bits make the comparison exact, and the decimal value is there for
        // whoever reads a failure.
        std::memcpy(&angleBits, &n->Angle, sizeof angleBits);
        out << "corners";
        for (int v : n->Corners) out << ' ' << v;
        // std::dec has to follow the bits, as std::hex would otherwise stick and print the later
        // numbers in hexadecimal. For the auxiliary buffer only its presence is compared, not its
        // content.
        out << " angle " << n->Angle << " (" << std::hex << angleBits << std::dec << ") status " << n->Status
            << " flags " << n->MessageFlags << " aux " << (n->Auxiliary != nullptr) << " words";
        for (std::intptr_t w : n->MessageWords) out << ' ' << w;
        out << " text " << n->TextLength << ':';
        // Bytes are printed as numbers, so zeros and control codes in the text stay visible and
        // cannot upset the line format.
        for (int i = 0; i < n->TextLength && n->Text != nullptr; ++i) out << ' ' << static_cast<int>(n->Text[i]);
        out << "\n";
    }
    return out.str();
}

// Runs one of the two readers with the same arguments (one bit per pixel, minimum leg 16) and
// turns its result into text. The list is described first and freed afterwards, so callers hold
// only strings.
std::string ReadWith(bool reference, const BitImage& image, int mode, int* found) {
    image::SymbolNode* head = nullptr;
    const int count =
        reference ? dm_reference::ReadDataMatrix(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine,
                                                 1, mode, 16, &head)
                  : datamatrix::ReadDataMatrix(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1,
                                               mode, 16, &head);
    const std::string text = Describe(count, head);
    FreeNodes(head);
    // A refused image returns -1, which must not lower the running total.
    if (found != nullptr) *found += count > 0 ? count : 0;
    return text;
}

BitImage Mirrored(const BitImage& image) {
    BitImage out(image.Width, image.Height);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            // Only black pixels are copied, since a new BitImage starts white. In a row of 5
            // pixels, column 0 goes to 4 and column 2 stays.
            if (image.IsBlack(x, y)) out.SetBlack(image.Width - 1 - x, y);
        }
    }
    return out;
}

// The same pixels in rows with extra bytes, and with random bits past the
// width in every row: the reader must never look at them.
BitImage WithStrayBits(const BitImage& image, Random& random, int extraBytes) {
    // The width is rounded up to whole bytes before the extra ones are added: 12 pixels and 1
    // extra byte give 3 bytes a row, of which 4 bits and one full byte lie past the width.
    BitImage out(image.Width, image.Height, (image.Width + 7) / 8 + extraBytes);
    // The noise goes in first and over everything. The loop below then overwrites just the bits
    // within the width, which leaves the random ones behind them.
    for (auto& byte : out.Pixels) byte = static_cast<unsigned char>(random.Next());
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * out.BytesPerLine + x / 8;
            // The leftmost pixel is the highest bit: x = 10 is byte 1 with mask 0x80 >> 2 = 0x20.
            const auto bit = static_cast<unsigned char>(0x80 >> (x % 8));
            // White has to be written as well as black, because the bit already holds noise. Black
            // clears it, white sets it.
            out.Pixels[at] = static_cast<unsigned char>(image.IsBlack(x, y) ? out.Pixels[at] & ~bit
                                                                            : out.Pixels[at] | bit);
        }
    }
    return out;
}

// Places eight fixtures at fixed positions on one page. With turned set, the four that have a
// nonzero Quarters are rotated first; otherwise Quarters is ignored.
BitImage PageWithSymbols(bool turned) {
    struct Placed {
        const char* Name;
        int Quarters;
        int X, Y;
    } placed[] = {
        {"size_10x10", 0, 100, 120},      {"scheme_c40", 1, 900, 150},    {"size_16x48", 0, 300, 700},
        {"module_6px", 2, 1100, 800},     {"size_144x144", 0, 200, 1300}, {"rotated_m5deg", 3, 1000, 1500},
        {"scheme_base256", 0, 700, 2100}, {"size_12x36", 1, 1400, 2000},
    };
    BitImage page(1654, 2339);
    for (const Placed& p : placed) {
        BitImage image = LoadDmFixture(p.Name);
        for (int q = 0; turned && q < p.Quarters; ++q) image = RotateQuarter(image);
        Paste(page, image, p.X, p.Y);
    }
    return page;
}

// Random pixels of the given density (in 1/16), random blocks and lines,
// and symbols, some cut by the border.
BitImage NoisePage(Random& random, int width, int height, int density, int blocks) {
    BitImage page(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Density 0 leaves the page white, 8 inks about half of it and 15 nearly all. A number
            // is drawn for every pixel at any density.
            if (random.Below(16) < density) page.SetBlack(x, y);
        }
    }
    for (int k = 0; k < blocks; ++k) {
        const int x0 = random.Below(width), y0 = random.Below(height);
        // About half the blocks are at most 4 pixels wide and up to 60 high, which makes them
        // upright lines; the others are up to 60 on both sides.
        const int w = 1 + random.Below(random.Below(2) == 0 ? 4 : 60), h = 1 + random.Below(60);
        // Blocks may start near the right or lower border, so both loops stop at the page edge.
        for (int y = y0; y < std::min(height, y0 + h); ++y) {
            for (int x = x0; x < std::min(width, x0 + w); ++x) page.SetBlack(x, y);
        }
    }
    const char* names[] = {"module_4px", "size_16x16", "rotated_3deg", "scheme_text", "module_2px"};
    for (const char* name : names) {
        BitImage symbol = LoadDmFixture(name);
        for (int q = random.Below(4); q > 0; --q) symbol = RotateQuarter(symbol);
        // Taking off a third of the symbol's size lets it start left of or above the page, while a
        // large random position makes it run over the right or lower border.
        Paste(page, symbol, random.Below(width) - symbol.Width / 3, random.Below(height) - symbol.Height / 3);
    }
    return page;
}

std::vector<Case> SmallCases() {
    std::vector<Case> cases;
    // The fixed seed gives both tests that call this function the same cases.
    Random random{4242};
    for (const DmFixture& fixture : LoadDmManifest()) {
        BitImage image = LoadDmFixture(fixture.Name);
        cases.push_back({fixture.Name + " mirrored", Mirrored(image)});
        cases.push_back({fixture.Name + " stray bits", WithStrayBits(image, random, random.Below(3))});
        for (int quarter = 0; quarter < 4; ++quarter) {
            // The image is stored before it is turned, so quarter 0 is the fixture as loaded and
            // quarter 3 has been turned three times.
            cases.push_back({fixture.Name + " turned " + std::to_string(quarter), image});
            image = RotateQuarter(image);
        }
    }
    // Tiny images around the scan's row step and window.
    for (int size : {1, 2, 7, 10, 11, 12, 13, 17, 23}) {
        BitImage blank(size, size + 1);
        // One extra byte per row guarantees stray bits even where the width fills its last byte.
        cases.push_back({"tiny " + std::to_string(size), WithStrayBits(blank, random, 1)});
        BitImage noise = NoisePage(random, size + 3, size, 8, 2);
        cases.push_back({"tiny noise " + std::to_string(size), noise});
    }
    for (int trial = 0; trial < 24; ++trial) {
        const int width = 97 + random.Below(300), height = 61 + random.Below(240);
        // Cycles through empty, sparse, half filled and nearly full backgrounds.
        const int density = trial % 4 == 0 ? 0 : (trial % 4 == 1 ? 1 : (trial % 4 == 2 ? 8 : 15));
        BitImage page = NoisePage(random, width, height, density, 10 + random.Below(40));
        // Every third trial gets stray bits, and as 3 and 4 share no factor, all four densities
        // are covered. Odd trials also get an extra byte per row; even ones have stray bits only
        // in the unused part of the last byte.
        if (trial % 3 == 0) page = WithStrayBits(page, random, trial % 2);
        cases.push_back({"noise " + std::to_string(trial), page});
    }
    return cases;
}

void ExpectSameAsReference(const std::vector<Case>& cases, int* found) {
    for (const Case& c : cases) {
        for (int mode : {kInkIsZero, kInkIsOne}) {
            SCOPED_TRACE(c.Name + " mode " + std::to_string(mode));
            // Only the reference run adds to the total, so each symbol counts once for each mode
            // that finds it.
            const std::string expected = ReadWith(true, c.Image, mode, found);
            EXPECT_EQ(ReadWith(false, c.Image, mode, nullptr), expected);
        }
    }
}

std::vector<Case> WithInversions(std::vector<Case> cases) {
    // The size is taken before the loop, since the vector grows inside it. Testing against
    // cases.size() would invert the inversions and never end.
    const std::size_t n = cases.size();
    for (std::size_t i = 0; i < n; ++i) cases.push_back({cases[i].Name + " inverted", Inverted(cases[i].Image)});
    return cases;
}

// Every seed the scan hands out, in order, for both views, with and
// without found symbols to skip: a stricter check of the scan than the
// nodes, since most seeds come to nothing.
std::string SeedStream(bool reference, const BitImage& image, int mode, bool mirrored,
                       const image::SymbolNode* found) {
    std::ostringstream out;
    image::Point a;
    image::Point b;
    // The two DmSearchState types are unrelated, so a generic lambda sets the same fields in both.
    // The scan position is left at its default, the start of the scan.
    auto fill = [&](auto& state) {
        state.Image.Pixels = image.Pixels.data();
        state.Image.Width = image.Width;
        state.Image.Height = image.Height;
        state.Image.BytesPerLine = image.BytesPerLine;
        state.Image.InkValue = (mode & 2) != 0 ? 0 : 1;
        state.Image.Mirrored = mirrored;
        // Head is a pointer to non-const nodes, hence the cast. The list still belongs to the
        // caller.
        state.Head = const_cast<image::SymbolNode*>(found);
    };
    int seeds = 0;
    auto record = [&] {
        out << a.x << ',' << a.y << ' ' << b.x << ',' << b.y << '\n';
        ++seeds;
    };
    if (reference) {
        dm_reference::DmSearchState state;
        fill(state);
        while (dm_reference::NextSeed(state, a, b)) record();
    } else {
        datamatrix::DmSearchState state;
        fill(state);
        while (datamatrix::NextSeed(state, a, b)) record();
    }
    out << seeds << " seeds\n";
    return out.str();
}

void ExpectSameSeeds(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        for (int mode : {kInkIsZero, kInkIsOne}) {
            image::SymbolNode* found = nullptr;
            // The reference reader supplies the found symbols for both scans, so a difference in
            // the node search cannot show up here as a difference in seeds.
            dm_reference::ReadDataMatrix(c.Image.Pixels.data(), c.Image.Width, c.Image.Height, c.Image.BytesPerLine,
                                         1, mode, 16, &found);
            // The first pass skips nothing and the second skips the symbols found. Where none were
            // found, both heads are null and the second pass repeats the first.
            for (const image::SymbolNode* head : {static_cast<const image::SymbolNode*>(nullptr),
                                                  static_cast<const image::SymbolNode*>(found)}) {
                for (bool mirrored : {false, true}) {
                    SCOPED_TRACE(c.Name + " mode " + std::to_string(mode) + (mirrored ? " mirrored" : "") +
                                 (head != nullptr ? " skipping found" : ""));
                    EXPECT_EQ(SeedStream(false, c.Image, mode, mirrored, head),
                              SeedStream(true, c.Image, mode, mirrored, head));
                }
            }
            // Both seed streams borrow this list, so it is freed only after the last of them.
            FreeNodes(found);
        }
    }
}

// Walks from random points in random and straight directions, many on the
// same columns, so that walks meet the runs earlier walks left behind.
void ExpectSameWalks(const BitImage& image, Random& random, const std::string& name) {
    // Room for two runs per image column, lent to the fast view through Runs.
    std::vector<datamatrix::DmColumnRun> runs(2 * static_cast<std::size_t>(image.Width));
    for (int mode : {kInkIsZero, kInkIsOne}) {
        for (bool mirrored : {false, true}) {
            datamatrix::DmImage fast;
            dm_reference::DmImage plain;
            fast.Pixels = plain.Pixels = image.Pixels.data();
            fast.Width = plain.Width = image.Width;
            fast.Height = plain.Height = image.Height;
            fast.BytesPerLine = plain.BytesPerLine = image.BytesPerLine;
            fast.InkValue = plain.InkValue = (mode & 2) != 0 ? 0 : 1;
            fast.Mirrored = plain.Mirrored = mirrored;
            // Runs describe columns as seen with one ink value and one mirroring. They are cleared
            // for each new view, or walks would rely on runs of other pixels.
            std::fill(runs.begin(), runs.end(), datamatrix::DmColumnRun{});
            fast.Runs = runs.data();
            const int columns[3] = {random.Below(image.Width), random.Below(image.Width), random.Below(image.Width)};
            image::Point end{0, 0};  // where the last walk ended
            for (int i = 0; i < 4000; ++i) {
                // Start points reach two pixels past each border. Every second walk starts on one
                // of three fixed columns, so these are visited again and again.
                image::Point p{i % 2 == 0 ? columns[random.Below(3)] : random.Below(image.Width + 4) - 2,
                               random.Below(image.Height + 4) - 2};
                // Starts within one column and three rows of the last end, where runs from that
                // walk are likely to be used again.
                if (i % 4 == 1) p = {end.x + random.Below(3) - 1, end.y + random.Below(7) - 3};
                image::Point v{random.Below(13) - 6, random.Below(13) - 6};
                // Two walks in three go straight along a column or a row; the others keep the
                // random direction, which may be 0,0.
                if (i % 3 != 0) v = random.Below(2) == 0 ? image::Point{0, 1} : image::Point{1, 0};
                const bool forward = random.Below(2) == 0;
                const int gap = 1 + random.Below(2);
                const bool trace = random.Below(2) == 0;
                const image::Point expected = trace ? dm_reference::LineTrace(plain, p, v, forward, gap)
                                                    : dm_reference::GapWalk(plain, p, v, forward, gap);
                const image::Point got = trace ? datamatrix::LineTrace(fast, p, v, forward, gap)
                                               : datamatrix::GapWalk(fast, p, v, forward, gap);
                end = expected;
                if (got != expected) {
                    ADD_FAILURE() << name << " mode " << mode << (mirrored ? " mirrored" : "") << ": walk from "
                                  << p.x << ',' << p.y << " along " << v.x << ',' << v.y << " forward " << forward
                                  << " gap " << gap << " trace " << trace << " ends at " << got.x << ',' << got.y
                                  << " instead of " << expected.x << ',' << expected.y;
                    // The first difference ends the check of this image, the remaining modes and
                    // views included, so one fault does not flood the log.
                    return;
                }
            }
        }
    }
}

TEST(DmReaderIdentity, WalksEndOnTheSamePixels) {
    Random random{31337};
    for (int trial = 0; trial < 8; ++trial) {
        // Even trials hold just blocks and symbols, odd ones add single pixels at a density of 1
        // in 16.
        const BitImage page = NoisePage(random, 150 + random.Below(200), 120 + random.Below(200), trial % 2, 40);
        ExpectSameWalks(page, random, "noise " + std::to_string(trial));
        ExpectSameWalks(Inverted(page), random, "inverted noise " + std::to_string(trial));
    }
    for (const char* name : {"module_6px", "rotated_3deg", "size_144x144"}) {
        ExpectSameWalks(LoadDmFixture(name), random, name);
        ExpectSameWalks(Inverted(LoadDmFixture(name)), random, std::string("inverted ") + name);
    }
}

TEST(DmReaderIdentity, SmallImagesGiveTheSameSeeds) { ExpectSameSeeds(WithInversions(SmallCases())); }

TEST(DmReaderIdentity, SmallImagesGiveTheSameNodes) {
    int found = 0;
    ExpectSameAsReference(WithInversions(SmallCases()), &found);
    // Two readers that both find nothing would agree, so the total shows that the comparison had
    // something to compare.
    EXPECT_GT(found, 500);  // the set is full of readable symbols
}

std::vector<Case> PageCases() {
    Random random{99};
    std::vector<Case> cases;
    cases.push_back({"blank A4", BitImage(1654, 2339)});
    cases.push_back({"A4 upright symbols", PageWithSymbols(false)});
    cases.push_back({"A4 turned symbols", PageWithSymbols(true)});
    cases.push_back({"A4 noise", NoisePage(random, 1654, 1200, 1, 400)});
    return WithInversions(std::move(cases));
}

TEST(DmReaderIdentity, PagesGiveTheSameNodes) {
    int found = 0;
    ExpectSameAsReference(PageCases(), &found);
    // Eight symbols on each of two pages, read once upright in ink and once inverted in the other
    // mode: 8 * 2 * 2 = 32. The noise page may add more.
    EXPECT_GE(found, 32);
}

TEST(DmReaderIdentity, PagesGiveTheSameSeeds) { ExpectSameSeeds(PageCases()); }

}  // namespace
}  // namespace talv::testing
