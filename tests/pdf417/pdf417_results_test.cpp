// Everything the reader reports on a varied set of images, in both ink
// values, compared with the committed record fixtures/pdf417/reader_results.txt
// (reader_results_x87.txt where doubles are evaluated in extended precision,
// which moves a few corners of slanted symbols by a pixel or two).
// The record was made before the reader was tuned for speed: any change to
// its decisions shows up here.  On a mismatch the actual record is written
// to pdf417_reader_results.txt in the working directory.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pdf417/pdf417_data.h"
#include "pdf417/pdf417_reader.h"
#include "support/library_fixture.h"

namespace talv::pdf417 {
namespace {

using image::SymbolNode;
using talv::testing::BitImage;
using talv::testing::FixturePath;
using talv::testing::LoadPbm;
using talv::testing::PasteImage;

// The order is part of the record: the lines are compared in sequence, so a name added or moved
// here shifts everything behind it.
const char* const kFixtures[] = {
    "text_s1",     "text_s15_c5", "numeric_s2_l4", "byte_s1_c3", "byte6_s15", "bytes5",   "rows4_s15",
    "level0_c1",   "level1_c2",   "level2_c4",     "level3_c6",  "level5_c10", "level6_c12", "level7_c14",
    "level8_c10",  "cols30",      "macro_mid",     "macro_last", "truncated", "rot90",    "rot180",
    "rot270",      "skew3",       "skewm5",        "skew30",     "skew45",    "skewm80",  "rot90_truncated",
    "inverted",    "inverted_rot180", "pair",      "damaged",
};

BitImage Fixture(const std::string& name) { return LoadPbm(FixturePath("pdf417/" + name + ".pbm")); }

// Pixels run from the top bit down and a cleared bit is black: x = 10 is bit 0x20 of byte 1.
// Nothing is checked against the image size. Callers clip for themselves, and Shifted relies on
// this to write beyond the width.
void SetPixel(BitImage& image, int x, int y, bool black) {
    auto& byte = image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8];
    const auto bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    byte = black ? static_cast<std::uint8_t>(byte & ~bit) : static_cast<std::uint8_t>(byte | bit);
}

// Works on its own copy, so the caller's image stays as it is. The unused bits at the row ends
// flip as well.
BitImage Inverted(BitImage image) {
    for (auto& byte : image.Pixels) byte = static_cast<std::uint8_t>(~byte);
    return image;
}

// Turned a quarter clockwise.
BitImage Turned(const BitImage& image) {
    BitImage out(image.Height, image.Width);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            // The top row becomes the right column: in an image 100 pixels high, (0, 0) moves to
            // (99, 0).
            if (image.IsBlack(x, y)) out.SetBlack(image.Height - 1 - y, x);
        }
    }
    return out;
}

// Shifted off the byte grid into an image of odd width whose rows carry
// three spare bytes of ink-like garbage after the last pixel.
BitImage Shifted(const BitImage& image, int dx, int dy, std::uint8_t padding) {
    const int width = image.Width + dx + 5;
    const int height = image.Height + dy + 4;
    // A width of 105 takes 14 bytes, and the three spare ones make a row of 17.
    BitImage out(width, height, (width + 7) / 8 + 3);
    PasteImage(out, image, dx, dy);
    for (int y = 0; y < height; ++y) {
        // Starts at the width, so the leftover bits of the last used byte are filled too. A zero
        // bit of padding gives black: 0x00 is solid ink, 0xA5 a mixture. A reader running past the
        // width would see it.
        for (int x = width; x < out.BytesPerLine * 8; ++x) SetPixel(out, x, y, (padding >> (x % 8) & 1) == 0);
    }
    return out;
}

// Blots and noise as the robustness suite makes them.
BitImage Blotted(const BitImage& original, std::mt19937& rng) {
    BitImage image = original;
    // One to six blots, each side 1 to 40 pixels long before clipping.
    const int blots = 1 + static_cast<int>(rng() % 6);
    for (int b = 0; b < blots; ++b) {
        const int w = 1 + static_cast<int>(rng() % 40);
        const int h = 1 + static_cast<int>(rng() % 40);
        const int x0 = static_cast<int>(rng() % static_cast<unsigned>(image.Width));
        const int y0 = static_cast<int>(rng() % static_cast<unsigned>(image.Height));
        const bool black = rng() % 2 == 0;
        const bool noise = rng() % 2 == 0;
        for (int y = y0; y < y0 + h && y < image.Height; ++y) {
            // A noisy blot takes one random number per pixel and a plain one none. The clipping at
            // the edges thus also decides how far the generator moves on for later images.
            for (int x = x0; x < x0 + w && x < image.Width; ++x) SetPixel(image, x, y, noise ? rng() % 2 == 0 : black);
        }
    }
    return image;
}

BitImage Noise(int width, int height, unsigned percentBlack, std::mt19937& rng) {
    BitImage image(width, height);
    for (int y = 0; y < height; ++y) {
        // With 3 percent, the remainders 0, 1 and 2 give black. Each pixel is set one way or the
        // other.
        for (int x = 0; x < width; ++x) SetPixel(image, x, y, rng() % 100 < percentBlack);
    }
    return image;
}

// Black rectangles of word and line size, as on a printed page.
void AddText(BitImage& image, int count, std::mt19937& rng) {
    for (int i = 0; i < count; ++i) {
        // Widths run from 4 to 123 and heights from 4 to 33, before clipping at the right and
        // bottom edges.
        const int w = 4 + static_cast<int>(rng() % 120);
        const int h = 4 + static_cast<int>(rng() % 30);
        const int x0 = static_cast<int>(rng() % static_cast<unsigned>(image.Width));
        const int y0 = static_cast<int>(rng() % static_cast<unsigned>(image.Height));
        for (int y = y0; y < y0 + h && y < image.Height; ++y) {
            for (int x = x0; x < x0 + w && x < image.Width; ++x) SetPixel(image, x, y, true);
        }
    }
}

// Pasted over a cleared rectangle, so that what lay there is gone.
void PasteClean(BitImage& page, const BitImage& part, int left, int top) {
    // Clearing has to come first because PasteImage adds only black. Clipping covers the right and
    // bottom edges alone, so left and top must not be negative.
    for (int y = top; y < top + part.Height && y < page.Height; ++y) {
        for (int x = left; x < left + part.Width && x < page.Width; ++x) SetPixel(page, x, y, false);
    }
    PasteImage(page, part, left, top);
}

// Random bars and spaces of 1 to 20 pixels, across the whole image.
BitImage Bars(int width, int height, bool vertical, std::mt19937& rng) {
    BitImage image(width, height);
    const int length = vertical ? width : height;
    bool black = true;
    for (int p = 0; p < length;) {
        // Spaces take a random width just as bars do. The strips alternate, beginning with a bar
        // at the edge, and the last one is cut off at the image's end.
        const int w = 1 + static_cast<int>(rng() % 20);
        for (int q = p; q < p + w && q < length; ++q) {
            // p and q run across the bars and r along them, so one loop serves both directions.
            for (int r = 0; r < (vertical ? height : width); ++r) {
                if (black) SetPixel(image, vertical ? q : r, vertical ? r : q, true);
            }
        }
        p += w;
        black = !black;
    }
    return image;
}

// Data columns overwritten by thin stripes: never read, reported after the
// repeated attempts.
BitImage Striped(BitImage image) {
    for (int y = 24; y < 24 + 156; ++y) {
        // Stripes are four pixels wide: x = 160 to 163 is black, 164 to 167 white. The image must
        // measure at least 432 by 180, as nothing is clipped here.
        for (int x = 160; x < 432; ++x) SetPixel(image, x, y, (x / 4) % 2 == 0);
    }
    return image;
}

std::string Hex(const std::uint8_t* bytes, std::int32_t length) {
    std::string s;
    // Room for two hex digits and the closing null.
    char buffer[4];
    for (std::int32_t i = 0; i < length; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        s += buffer;
    }
    return s;
}

// One line per call and one per symbol: count, then corners, angle, status,
// text and message words (pointers as offsets into the node's block).
std::string Record(const std::string& name, const std::uint8_t* pixels, int width, int height, int bytesPerLine,
                   int bitsPerPixel, int mode) {
    SymbolNode* list = nullptr;
    // The list belongs to the caller from here on; the loop below frees every node after writing
    // it.
    const int count = ReadPdf417(pixels, width, height, bytesPerLine, bitsPerPixel, mode, &list);
    std::ostringstream out;
    out << name << " mode " << mode << " count " << count << "\n";
    while (list != nullptr) {
        // Taken before the node is freed, because the link is gone afterwards.
        SymbolNode* next = list->Next;
        out << " corners";
        for (std::int32_t v : list->Corners) out << " " << v;
        char angle[32];
        // Six fixed decimals keep the line independent of the stream's own number formatting.
        std::snprintf(angle, sizeof angle, "%.6f", static_cast<double>(list->Angle));
        // A node without text prints a dash and one with an empty text nothing, so the record
        // tells the two apart.
        out << " angle " << angle << " status " << list->Status << " text "
            << (list->Text != nullptr ? Hex(list->Text, list->TextLength) : "-") << " flags "
            << static_cast<long long>(list->MessageFlags);
        const auto* aux = static_cast<const std::uint8_t*>(list->Auxiliary);
        for (int i = 0; i < 10; ++i) {
            const std::intptr_t w = list->MessageWords[i];
            // These four words hold addresses, which differ from run to run. They are written as
            // distances from the start of the auxiliary block, so that a file id at its very start
            // reads @0.
            const bool pointer = i == kFileId || i == kFileName || i == kSender || i == kAddressee;
            if (pointer && w != 0 && aux != nullptr) {
                out << " @" << static_cast<long long>(reinterpret_cast<const std::uint8_t*>(w) - aux);
            } else {
                out << " " << static_cast<long long>(w);
            }
        }
        if (aux != nullptr && list->MessageWords[kFileId] != 0) {
            // The id's length counts units of four bytes: a length of 1 prints four bytes, or
            // eight hex digits.
            out << " id " << Hex(reinterpret_cast<const std::uint8_t*>(list->MessageWords[kFileId]),
                                 static_cast<std::int32_t>(list->MessageWords[kFileIdLength] * 4));
        }
        out << "\n";
        std::free(list->Text);
        // The pointer words lead into this block, so it can go only after the id has been written
        // out.
        std::free(list->Auxiliary);
        std::free(list);
        list = next;
    }
    return out.str();
}

std::string RecordBoth(const std::string& name, const BitImage& image) {
    std::string s;
    // Mode 1 reads white as ink and mode 3 black, so one of the two normally records that nothing
    // was found.
    for (int mode : {1, 3}) s += Record(name, image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, mode);
    return s;
}

// The third symbol varies, while the first two keep their places, which RecordAll uses again when
// it pastes them clean.
BitImage A4WithSymbols(const char* third) {
    BitImage page(2480, 3508);
    PasteImage(page, Fixture("text_s15_c5"), 301, 517);
    PasteImage(page, Fixture("rot90"), 1703, 2209);
    PasteImage(page, Fixture(third), 900, 3000);
    return page;
}

// Builds the record in a fixed sequence. The steps drawing on rng share one stream, so adding,
// dropping or reordering such a step changes the images of all later ones.
std::string RecordAll() {
    std::string s;
    for (const char* name : kFixtures) {
        const BitImage image = Fixture(name);
        s += RecordBoth(name, image);
        s += RecordBoth(std::string(name) + "/inverted", Inverted(image));
        s += RecordBoth(std::string(name) + "/turned", Turned(image));
        // The shift of 5 leaves the left edge off a byte boundary, and so does the 11 below.
        s += RecordBoth(std::string(name) + "/shifted", Shifted(image, 5, 3, 0x00));
        s += RecordBoth(std::string(name) + "/shifted-odd", Shifted(image, 11, 6, 0xA5));
    }
    // The standard fixes the output of mt19937 for a given seed. The helpers take plain remainders
    // because the standard distributions may give different values in different libraries.
    std::mt19937 rng(11);
    for (const char* name : {"text_s15_c5", "skew3", "truncated", "rot90", "level8_c10", "pair", "skew45"}) {
        const BitImage original = Fixture(name);
        for (int trial = 0; trial < 6; ++trial) {
            // Kept in a variable so that the inverted call sees the same damage; blotting again
            // would draw new blots.
            const BitImage blotted = Blotted(original, rng);
            s += RecordBoth(std::string(name) + "/blotted" + std::to_string(trial), blotted);
            s += RecordBoth(std::string(name) + "/blotted-inverted" + std::to_string(trial), Inverted(blotted));
        }
    }
    s += RecordBoth("striped", Striped(Fixture("numeric_s2_l4")));
    s += RecordBoth("striped/inverted", Inverted(Striped(Fixture("numeric_s2_l4"))));
    for (unsigned percent : {3u, 20u, 50u, 80u, 97u}) {
        s += RecordBoth("noise" + std::to_string(percent), Noise(611, 437, percent, rng));
    }
    s += RecordBoth("bars-vertical", Bars(900, 300, true, rng));
    s += RecordBoth("bars-horizontal", Bars(300, 900, false, rng));
    {
        // One page is built up step by step, so each record below includes what was pasted before
        // it.
        BitImage page(1213, 1717);
        AddText(page, 600, rng);
        s += RecordBoth("text-page", page);
        // Pasted over the text without clearing, so black text runs through the symbols and their
        // margins. The clean pastes further down put the same two in the same places with nothing
        // in the way.
        PasteImage(page, Fixture("skew30"), 400, 700);
        PasteImage(page, Fixture("pair"), 17, 1300);
        s += RecordBoth("text-page-symbols", page);
        s += RecordBoth("text-page-symbols/inverted", Inverted(page));
        PasteClean(page, Fixture("skew30"), 400, 700);
        PasteClean(page, Fixture("pair"), 17, 1300);
        PasteClean(page, Fixture("rot270"), 801, 99);
        s += RecordBoth("text-page-clean-symbols", page);
        s += RecordBoth("text-page-clean-symbols/inverted", Inverted(page));
    }
    // The grey route.
    for (const char* name : {"text_s1", "inverted", "skewm5"}) {
        const BitImage image = Fixture(name);
        // Each row has three spare bytes that stay 0, darker than the ink value of 30. As with the
        // shifted images, a reader going past the width would meet ink.
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(image.Width + 3) * image.Height);
        for (int y = 0; y < image.Height; ++y) {
            for (int x = 0; x < image.Width; ++x) {
                grey[static_cast<std::size_t>(y) * (image.Width + 3) + x] = image.IsBlack(x, y) ? 30 : 200;
            }
        }
        for (int mode : {1, 3}) {
            s += Record(std::string(name) + "/grey", grey.data(), image.Width, image.Height, image.Width + 3, 8, mode);
        }
    }
    // Tiny and uniform images.
    s += RecordBoth("white-64x17", BitImage(64, 17));
    s += RecordBoth("black-64x17", Inverted(BitImage(64, 17)));
    s += RecordBoth("black-17x64", Inverted(BitImage(17, 64)));
    s += RecordBoth("black-64x64", Inverted(BitImage(64, 64)));
    s += RecordBoth("black-100x33", Inverted(BitImage(100, 33)));
    // Pages of A4 at 300 dpi.
    s += RecordBoth("a4-blank", BitImage(2480, 3508));
    const BitImage page = A4WithSymbols("skewm5");
    s += RecordBoth("a4-symbols", page);
    s += RecordBoth("a4-symbols/inverted", Inverted(page));
    BitImage busy = A4WithSymbols("level8_c10");
    // The text is added after the symbols and may cover them; the clean pastes below restore the
    // three and add a fourth.
    AddText(busy, 900, rng);
    s += RecordBoth("a4-text-symbols", busy);
    PasteClean(busy, Fixture("text_s15_c5"), 301, 517);
    PasteClean(busy, Fixture("rot90"), 1703, 2209);
    PasteClean(busy, Fixture("level8_c10"), 900, 3000);
    PasteClean(busy, Fixture("skew45"), 1500, 1000);
    s += RecordBoth("a4-text-clean-symbols", busy);
    s += RecordBoth("a4-text-clean-symbols/inverted", Inverted(busy));
    // Lines of words printed as dots, two in three black: in the other ink
    // value the gaps between them make many start patterns to follow.
    BitImage dotted(2480, 3508);
    for (int y0 = 200; y0 < dotted.Height - 200; y0 += 50) {
        // A word starts before x = 2180 and is at most 239 pixels wide, so it ends inside the 2480
        // of the page and needs no clipping.
        for (int x0 = 200; x0 < dotted.Width - 300;) {
            const int w = 40 + static_cast<int>(rng() % 200);
            for (int y = y0; y < y0 + 30; ++y) {
                for (int x = x0; x < x0 + w; ++x) SetPixel(dotted, x, y, rng() % 3 != 0);
            }
            // A gap of 20 pixels between words; the lines are 30 high and 50 apart, which leaves
            // white bands of 20 between them too.
            x0 += w + 20;
        }
    }
    s += RecordBoth("a4-dotted-text", dotted);
    PasteClean(dotted, Fixture("skewm5"), 1100, 1400);
    PasteClean(dotted, Fixture("rot180"), 300, 2900);
    s += RecordBoth("a4-dotted-text-symbols", dotted);
    s += RecordBoth("a4-dotted-text-symbols/inverted", Inverted(dotted));
    return s;
}

std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    // The newline that ends the record does not produce an empty last line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Pdf417Results, SameAsRecorded) {
    const char* record = FLT_EVAL_METHOD == 2 ? "pdf417/reader_results_x87.txt" : "pdf417/reader_results.txt";
    // Read and written in binary, so line ends are not translated and the comparison holds byte
    // for byte. A missing record reads as empty and fails at the first line.
    std::ifstream in(FixturePath(record), std::ios::binary);
    std::ostringstream expected;
    expected << in.rdbuf();
    const std::string actual = RecordAll();
    if (actual == expected.str()) return;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // differences are looked for.
    std::ofstream("pdf417_reader_results.txt", std::ios::binary) << actual;
    const auto a = Lines(actual);
    const auto e = Lines(expected.str());
    // Runs to the end of the longer list, so surplus or lacking lines at the end show up as
    // "(none)" on the shorter side.
    for (std::size_t i = 0; i < a.size() || i < e.size(); ++i) {
        const std::string got = i < a.size() ? a[i] : "(none)";
        const std::string want = i < e.size() ? e[i] : "(none)";
        if (got != want) {
            ADD_FAILURE() << "line " << i + 1 << "\n  got:  " << got << "\n  want: " << want;
            // Only the first difference is reported, since one extra or lost line would put all
            // those behind it out of step.
            return;
        }
    }
}

}  // namespace
}  // namespace talv::pdf417
