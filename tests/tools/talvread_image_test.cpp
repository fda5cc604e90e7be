// talvread's image reading, binarisation and input listing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch.h"
#include "binarize.h"
#include "image_loader.h"

#if defined(TALVREAD_HAVE_PNG)
#include <png.h>
#endif
#if defined(TALVREAD_HAVE_TIFF)
#include <tiffio.h>
#endif
#if defined(TALVREAD_HAVE_JPEG)
#include <jpeglib.h>
#endif
#if defined(TALVREAD_HAVE_WEBP)
#include <webp/encode.h>
#endif

namespace talvread {
namespace {

// Checks the way from raw file bytes to black-and-white pages: bytes go to decode_image, which
// hands over pages through a callback, and the tests look at the pixels directly or after
// to_bilevel. Small helpers collect pages and error text, and turn a page into a string so that a
// whole picture compares in one expectation. PNG, JPEG and WebP tests are built only when their
// macro is defined, and TIFF has one further test for builds that lack it. Fixture files are
// looked up beside this source file, so that directory must be present at run time.
std::string fixture(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

// Goes by the string's length, so zero bytes inside it survive. The caller has to build such a
// string with an explicit length, as a bare literal ends at its first zero.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// What one decode_image call delivered: the pages in callback order and the returned message,
// which is empty on success. Both are kept because a refused file must also leave no pages.
struct Decoded {
    std::vector<Page> pages;
    std::string error;
};

Decoded decode(const std::vector<uint8_t>& bytes) {
    Decoded d;
    d.error = decode_image(bytes, [&](Page&& page) { d.pages.push_back(std::move(page)); });
    return d;
}

// Uses EXPECT, since gtest's ASSERT macros need a function that returns void. A file that cannot
// be read is reported by name, and decoding then goes on with whatever the vector holds.
Decoded decode_file(const std::string& name) {
    std::vector<uint8_t> bytes;
    const std::string error = read_input(fixture(name), bytes);
    EXPECT_EQ(error, "") << name;
    return decode(bytes);
}

// The black pixels of a page as a string of '#' and '.', rows separated.
std::string picture(const Page& page) {
    std::string out;
    for (int y = 0; y < page.height; ++y) {
        for (int x = 0; x < page.width; ++x)
            out += page.black(x, y) ? '#' : '.';
        // The slash follows the last row too, so a 10 x 2 page gives 22 characters.
        out += '/';
    }
    return out;
}

// Black is 1 in PBM but 0 in the grey and colour kinds, so one expected string for all five
// encodings also checks that each reader gets its polarity right.
TEST(TalvreadPnm, EveryKindGivesTheSamePicture) {
    // A 10 x 2 picture: black pixels at the corners and in the middle.
    const std::string expected = "#...##...#/.#......#./";
    // Plain PBM digits may stand with or without blanks between them; the first row has none and
    // the second has them.
    const std::string p1 = "P1\n# comment\n10 2\n1000110001\n0 1 0 0 0 0 0 0 1 0\n";
    // Ten pixels take two bytes a row, high bit first. 0x8C 0x40 is 10001100 01 plus six padding
    // bits, which is the first row; 0x40 0x80 is the second.
    const std::string p4 = std::string("P4 10 2\n") + "\x8C\x40\x40\x80";
    const std::string p2 = "P2 10 2 255\n0 255 255 255 0 0 255 255 255 0\n255 0 255 255 255 255 255 255 0 255\n";
    // A maxval above 255 means two bytes per sample, so a row takes 20 bytes. The explicit length
    // keeps the zero bytes in the string.
    const std::string p5_16 = std::string("P5\n10 2\n65535\n") +
                              std::string("\0\0\xff\xff\xff\xff\xff\xff\0\0\0\0\xff\xff\xff\xff\xff\xff\0\0", 20) +
                              std::string("\xff\xff\0\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\0\0\xff\xff", 20);
    // With maxval 1 a sample of 1 is full white, so samples have to be scaled by maxval before
    // they are compared with a threshold.
    const std::string p3 = "P3 10 2 1\n" + std::string("0 0 0 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0 1 1 1 1 1 1 1 1 1 0 0 0\n") +
                           "1 1 1 0 0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 0 0 0 1 1 1\n";
    for (const std::string& file : {p1, p4, p2, p5_16, p3}) {
        const Decoded d = decode(bytes_of(file));
        ASSERT_EQ(d.error, "") << file.substr(0, 2);
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_EQ(d.pages[0].width, 10);
        EXPECT_EQ(d.pages[0].height, 2);
        EXPECT_EQ(picture(to_bilevel(d.pages[0], {})), expected) << file.substr(0, 2);
    }
    // PBM stays 1-bit: the library's convention (set bit white), padding white.
    const Decoded d = decode(bytes_of(p4));
    ASSERT_TRUE(d.pages[0].bilevel);
    EXPECT_EQ(d.pages[0].stride, 2u);
    // 0x8C inverted is 0x73, and 0x40 inverted is 0xBF. The six low bits of 0xBF are the padding,
    // which the inversion leaves set and therefore white.
    EXPECT_EQ(d.pages[0].pixels[0], 0x73);
    EXPECT_EQ(d.pages[0].pixels[1], 0xBF);
}

TEST(TalvreadPnm, ColourBecomesGreyByLuminance) {
    const Decoded d = decode(bytes_of(std::string("P6 3 1 255\n") + std::string("\xff\0\0\0\xff\0\0\0\xff", 9)));
    ASSERT_EQ(d.error, "");
    ASSERT_FALSE(d.pages[0].bilevel);
    // Pure red, green and blue fit the weights 0.299, 0.587 and 0.114: 255 times each is 76.2,
    // 149.7 and 29.1, rounded to the nearest integer.
    EXPECT_EQ(d.pages[0].pixels, (std::vector<uint8_t>{76, 150, 29}));
}

TEST(TalvreadPnm, ImagesOfOneStreamArePages) {
    // In "P1 2 1 10" the raster is the two digits 1 and 0. The reader has to stop after width
    // times height samples and look for the next magic number there.
    const Decoded d = decode(bytes_of(std::string("P1 2 1 10\n") + "P1 3 1 011\n" + "P2 1 1 9 0\n"));
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pages.size(), 3u);
    EXPECT_EQ(d.pages[1].width, 3);
    EXPECT_EQ(d.pages[2].pixels[0], 0);
}

TEST(TalvreadPnm, BrokenFilesGiveTheirReason) {
    // Each reason only has to occur somewhere in the message. Some sizes worked out: a raw PBM of
    // 16 x 2 needs 4 bytes and gets 3; a P6 of 2 x 1 with maxval 65535 needs 2 * 3 * 2 = 12 bytes
    // and gets 11; the plain PBM of 3 x 2 needs 6 digits and gets 5. 20000 x 20000 is refused for
    // its 400 million pixels.
    struct Case {
        std::string file;
        const char* reason;
    } cases[] = {
        {"P4\n", "width and height expected"},
        {"P4 10", "width and height expected"},
        {"P4 -3 2\n", "width and height expected"},
        {"P4 99999999999 2\n", "width and height expected"},
        {"P4 0 5\n", "no pixels"},
        {"P4 70000 10\n", "larger than talvread accepts"},
        {"P4 20000 20000\n", "larger than talvread accepts"},
        {"P4 16 2\n\xff\xff\xff", "truncated PBM raster"},
        {"P4 16 2", "no raster"},
        {"P1 3 2 1 0 1 0 1", "plain PBM raster"},
        {"P1 2 1 12", "plain PBM raster"},
        {"P5 2 2 0\n", "maxval"},
        {"P5 2 2 65536\n", "maxval"},
        {"P5 2 2 255\n\1\2\3", "truncated PNM raster"},
        {"P6 2 1 65535\n\1\2\3\4\5\6\7\x08\x09\x0a\x0b", "truncated PNM raster"},
        {"P5 1 1 100\n\xff", "above maxval"},
        {"P2 2 1 10 5 11", "plain PNM raster"},
        {"P3 1 1 255 1 2", "plain PNM raster"},
        {"P7 1 1", "not an image format"},
        {"", "empty file"},
    };
    for (const Case& c : cases) {
        const Decoded d = decode(bytes_of(c.file));
        EXPECT_NE(d.error.find(c.reason), std::string::npos) << "[" << c.file << "] gave: " << d.error;
        // No page may reach the callback before the fault is found, not even a partly filled one.
        EXPECT_TRUE(d.pages.empty()) << c.file;
    }
}

TEST(TalvreadPnm, FixtureFilesOfEveryKind) {
    struct Case {
        const char* name;
        int width, height;
        bool bilevel;
    } cases[] = {
        {"plain.pbm", 48, 24, true},   {"plain.pgm", 48, 24, false}, {"plain.ppm", 48, 24, false},
        {"grey.pgm", 369, 96, false},  {"grey16.pgm", 369, 96, false}, {"colour.ppm", 369, 96, false},
    };
    for (const Case& c : cases) {
        const Decoded d = decode_file(c.name);
        ASSERT_EQ(d.error, "") << c.name;
        ASSERT_EQ(d.pages.size(), 1u) << c.name;
        EXPECT_EQ(d.pages[0].width, c.width) << c.name;
        EXPECT_EQ(d.pages[0].height, c.height) << c.name;
        // The page kind follows the file kind: PBM arrives as 1 bit per pixel, PGM and PPM as
        // 8-bit grey.
        EXPECT_EQ(d.pages[0].bilevel, c.bilevel) << c.name;
    }
}

// Fills the whole buffer that make_page sized. Callers then overwrite single pixels or replace the
// buffer.
Page grey_page(int w, int h, uint8_t value) {
    Page page = make_page(w, h, false);
    std::fill(page.pixels.begin(), page.pixels.end(), value);
    return page;
}

TEST(TalvreadBinarize, OtsuSplitsTwoGreyLevels) {
    Histogram counts{};
    counts[60] = 300;
    counts[190] = 700;
    // A pixel is black when it lies below the threshold. Any value from 61 to 190 therefore puts
    // the 300 dark counts on one side and the 700 light ones on the other.
    const int t = otsu_threshold(counts);
    EXPECT_GT(t, 60);
    EXPECT_LE(t, 190);
    // An empty histogram, or one with a single occupied level, offers no split, and the result is
    // the middle value 128.
    EXPECT_EQ(otsu_threshold(Histogram{}), 128);
    Histogram flat{};
    flat[40] = 10;
    EXPECT_EQ(otsu_threshold(flat), 128);

    Page page = grey_page(8, 2, 190);
    // Rows are 8 bytes long, so index 9 is x = 1 of the second row, right below index 1.
    page.pixels[1] = page.pixels[9] = 60;
    // A grey between the two levels: 100 is 40 away from the dark level and 90 from the light one,
    // and it is expected to come out black.
    page.pixels[4] = 100;
    const Page bits = to_bilevel(page, {});
    ASSERT_TRUE(bits.bilevel);
    EXPECT_EQ(picture(bits), ".#..#.../.#....../");
}

TEST(TalvreadBinarize, FlatPagesAndFixedThresholds) {
    // A page of one grey level has nothing to split, so how light it is decides: 200 gives all
    // white and 20 all black.
    EXPECT_EQ(picture(to_bilevel(grey_page(3, 1, 200), {})), ".../");
    EXPECT_EQ(picture(to_bilevel(grey_page(3, 1, 20), {})), "###/");
    Page page = grey_page(4, 1, 0);
    page.pixels = {10, 99, 100, 250};
    // The comparison is strict: 99 is below 100 and turns black, while 100 itself stays white. So
    // threshold 0 makes no pixel black, and 256 makes even 255 black.
    EXPECT_EQ(picture(to_bilevel(page, {BinarizeMethod::Fixed, 100})), "##../");
    EXPECT_EQ(picture(to_bilevel(page, {BinarizeMethod::Fixed, 0})), "..../");
    EXPECT_EQ(picture(to_bilevel(page, {BinarizeMethod::Fixed, 256})), "####/");
}

TEST(TalvreadBinarize, PureBlackAndWhiteIsTakenAsItIs) {
    Page page = grey_page(4, 1, 255);
    page.pixels[2] = 0;
    // Under Fixed, a threshold of 1 already separates 0 from 255, so all three methods have to
    // agree on this page.
    for (BinarizeMethod m : {BinarizeMethod::Otsu, BinarizeMethod::Adaptive, BinarizeMethod::Fixed})
        EXPECT_EQ(picture(to_bilevel(page, {m, 1})), "..#./");
    Page bits = make_page(9, 1, true);
    // 0x7F is 01111111: the cleared top bit is a black pixel at x = 0. The ninth pixel sits in the
    // second byte, which make_page leaves white.
    bits.pixels[0] = 0x7F;
    // A page that is already bilevel ignores the settings. Threshold 256 would blacken every grey
    // pixel, yet only the one cleared bit is black.
    EXPECT_EQ(picture(to_bilevel(bits, {BinarizeMethod::Fixed, 256})), "#......../");
}

TEST(TalvreadBinarize, AdaptiveFollowsUnevenLight) {
    // Light falls from left to right; dark marks on both halves.  One global
    // threshold loses either the left marks or the right paper.
    const int w = 200, h = 40;
    Page page = make_page(w, h, false);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int paper = 240 - x;  // 240 down to 41
            const bool mark = (x % 20) < 4 && y > 10 && y < 30;
            // A mark is a third as light as its paper. At x = 0 the mark is 240 / 3 = 80, while
            // the bare paper at x = 199 is 41, so the left mark is lighter than the right paper.
            page.pixels[std::size_t(y) * w + x] = uint8_t(mark ? paper / 3 : paper);
        }
    const Page bits = binarize_adaptive(page);
    int wrong_marks = 0, wrong_paper = 0;
    // Rows 12 to 27 lie inside the marks' rows 11 to 29, so x alone tells whether a pixel belongs
    // to a mark.
    for (int y = 12; y < 28; ++y)
        for (int x = 0; x < w; ++x) {
            const bool mark = (x % 20) < 4;
            if (mark && !bits.black(x, y))
                ++wrong_marks;
            // Paper is judged only at offsets 7 to 17 of each 20 columns. Offsets 4 to 6 and 18 to
            // 19, next to a mark, may go either way.
            if (!mark && (x % 20) > 6 && (x % 20) < 18 && bits.black(x, y))
                ++wrong_paper;
        }
    EXPECT_EQ(wrong_marks, 0);
    EXPECT_EQ(wrong_paper, 0);
    // The top rows have no marks and stay white.
    for (int x = 0; x < w; ++x)
        EXPECT_FALSE(bits.black(x, 2)) << x;
}

#if defined(TALVREAD_HAVE_PNG)

// Uses libpng's simplified API. A row stride of 0 means tightly packed rows, so pixels has to hold
// width * height * channels bytes for the given format.
std::vector<uint8_t> png_of(const std::vector<uint8_t>& pixels, int w, int h, uint32_t format) {
    png_image image{};
    // libpng checks this field before it does anything else, and the rest of the structure has to
    // start zeroed.
    image.version = PNG_IMAGE_VERSION;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.format = format;
    png_alloc_size_t size = 0;
    // With a null buffer this call only reports the size needed; the second call then writes into
    // a buffer of that size.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
    // The second call sets size to the bytes really written, so the vector is cut to that.
    out.resize(size);
    return out;
}

TEST(TalvreadPng, GreyColourAndAlpha) {
    Decoded d = decode(png_of({0, 128, 255}, 3, 1, PNG_FORMAT_GRAY));
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pages.size(), 1u);
    EXPECT_EQ(d.pages[0].pixels, (std::vector<uint8_t>{0, 128, 255}));
    d = decode(png_of({255, 0, 0, 0, 0, 255}, 2, 1, PNG_FORMAT_RGB));
    ASSERT_EQ(d.error, "");
    // libpng weighs the colours in linear light: red and blue are both dark.
    EXPECT_LT(d.pages[0].pixels[0], 140);
    // The bounds are loose because weighting in linear light gives other greys than the 76 and 29
    // of the PPM test.
    EXPECT_LT(d.pages[0].pixels[1], 100);
    // Transparent black lies on white paper.
    d = decode(png_of({0, 0, 0, 255}, 2, 1, PNG_FORMAT_GA));
    ASSERT_EQ(d.error, "");
    // Both pixels are stored as black. Alpha 0 turns the first into paper, 255, and alpha 255
    // leaves the second at 0.
    EXPECT_EQ(d.pages[0].pixels, (std::vector<uint8_t>{255, 0}));
}

TEST(TalvreadPng, FixturesAndBrokenFiles) {
    Decoded d = decode_file("grey.png");
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.pages[0].width, 759);
    EXPECT_FALSE(d.pages[0].bilevel);
    const Page bits = to_bilevel(d.pages[0], {});
    EXPECT_TRUE(bits.black(30, 100));  // inside the start pattern's first bar
    EXPECT_FALSE(bits.black(2, 2));    // margin
    d = decode_file("bilevel.png");
    ASSERT_EQ(d.error, "");
    EXPECT_EQ(d.pages[0].width, 399);
    d = decode_file("broken.png");
    EXPECT_NE(d.error.find("bad PNG file"), std::string::npos) << d.error;
    EXPECT_TRUE(d.pages.empty());
    // A header that claims a huge image is refused before anything is allocated.
    std::vector<uint8_t> big = png_of({0}, 1, 1, PNG_FORMAT_GRAY);
    // The IHDR data starts at byte 16, after the 8-byte signature and the chunk's 4-byte length
    // and 4-byte type. Its first field is the width, high byte first, so 00 01 00 00 is 65536.
    big[16] = 0x00, big[17] = 0x01, big[18] = 0x00, big[19] = 0x00;  // width 65536
    d = decode(big);
    EXPECT_FALSE(d.error.empty());
}

#endif

#if defined(TALVREAD_HAVE_TIFF)

TEST(TalvreadTiff, BilevelCodingsAndBothPolaritiesGiveTheSamePage) {
    // The name is resolved from the fixtures directory, so three steps up lead to the directory
    // that holds examples.
    const Decoded reference = decode_file("../../../examples/postnet.pbm");
    ASSERT_EQ(reference.error, "");
    for (const char* name : {"g3.tif", "packbits.tif", "minisblack.tif", "miniswhite.tif"}) {
        const Decoded d = decode_file(name);
        ASSERT_EQ(d.error, "") << name;
        ASSERT_EQ(d.pages.size(), 1u) << name;
        EXPECT_TRUE(d.pages[0].bilevel) << name;
        // Comparing raw bytes rather than pictures also holds the stride and the padding bits to
        // what the PBM reader gives.
        EXPECT_EQ(d.pages[0].pixels, reference.pages[0].pixels) << name;
    }
}

TEST(TalvreadTiff, EveryPageOfAMultiPageG4File) {
    const Decoded d = decode_file("multipage_g4.tif");
    ASSERT_EQ(d.error, "");
    // ASSERT, because the loop below indexes pages 0 to 2.
    ASSERT_EQ(d.pages.size(), 3u);
    // The names stand in page order, so the loop also checks that pages arrive in the order of the
    // file.
    const char* sources[] = {"ean13", "code128", "postnet"};
    for (int i = 0; i < 3; ++i) {
        const Decoded ref = decode_file(std::string("../../../examples/") + sources[i] + ".pbm");
        EXPECT_EQ(d.pages[i].width, ref.pages[0].width) << i;
        EXPECT_EQ(d.pages[i].pixels, ref.pages[0].pixels) << i;
    }
}

TEST(TalvreadTiff, GreyAndColourPagesBecomeGrey) {
    const Decoded pgm = decode_file("grey.pgm");
    for (const char* name : {"grey.tif", "colour.tif"}) {
        const Decoded d = decode_file(name);
        ASSERT_EQ(d.error, "") << name;
        ASSERT_EQ(d.pages.size(), 1u);
        EXPECT_FALSE(d.pages[0].bilevel);
        EXPECT_EQ(d.pages[0].width, 369);
        EXPECT_EQ(d.pages[0].height, 96);
        // Compared after binarisation, so small differences in grey do not matter as long as each
        // pixel falls on the same side.
        EXPECT_EQ(picture(to_bilevel(d.pages[0], {})), picture(to_bilevel(pgm.pages[0], {}))) << name;
    }
}

TEST(TalvreadTiff, TallGreyPageIsReadInBands) {
    // Taller than one band of the RGBA reader.
    const uint32_t w = 4000, h = 1100;
    const std::string path = ::testing::TempDir() + "talvread_tall.tif";
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // The tags have to be set before the first scanline is written. 1100 rows at 64 a strip make
    // 18 strips, the last with 12 rows.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    std::vector<uint8_t> row(w);
    for (uint32_t y = 0; y < h; ++y) {
        // Each row holds its own number modulo 256, so a row taken from the wrong place shows up
        // as a wrong grey. Row 1000 holds 232 and has to read back as 255 - 232 = 23.
        std::fill(row.begin(), row.end(), uint8_t(y % 256));
        ASSERT_EQ(TIFFWriteScanline(tif, row.data(), y, 0), 1);
    }
    // libtiff writes the directory on closing, so the file is complete only after this call and
    // cannot be read back earlier.
    TIFFClose(tif);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(read_input(path, bytes), "");
    // Removed once its bytes are in memory, so a failing check further down leaves no file behind.
    std::remove(path.c_str());
    const Decoded d = decode(bytes);
    ASSERT_EQ(d.error, "");
    ASSERT_EQ(d.pages.size(), 1u);
    // Min-is-white grey: the stored value counts ink.
    for (uint32_t y : {0u, 1u, 255u, 256u, 1000u, 1099u})
        EXPECT_EQ(d.pages[0].pixels[std::size_t(y) * w + 17], 255 - y % 256) << y;
}

TEST(TalvreadTiff, BrokenFilesGiveTheirReason) {
    Decoded d = decode_file("truncated.tif");
    EXPECT_FALSE(d.error.empty());
    // A little-endian header whose directory offset is 8, which is exactly where this 8-byte file
    // ends.
    std::vector<uint8_t> header = bytes_of(std::string("II*\0\x08\0\0\0", 8));
    d = decode(header);
    EXPECT_FALSE(d.error.empty());
    // An offset far outside the file.
    header = bytes_of(std::string("MM\0*\x7f\xff\xff\xf0", 8));
    d = decode(header);
    EXPECT_FALSE(d.error.empty());
    EXPECT_TRUE(d.pages.empty());
}

#else

// The header alone is enough to recognise a TIFF, so the message has to name the missing support
// rather than an unknown format, and the list of formats leaves TIFF out.
TEST(TalvreadTiff, BuildWithoutLibtiffSaysSo) {
    const Decoded d = decode(bytes_of(std::string("II*\0\x08\0\0\0", 8)));
    EXPECT_NE(d.error.find("without TIFF support"), std::string::npos) << d.error;
    EXPECT_EQ(supported_formats().find("TIFF"), std::string::npos);
}

#endif

#if defined(TALVREAD_HAVE_JPEG) || defined(TALVREAD_HAVE_WEBP)
// A grey test card: four bands of known grey, each a few JPEG blocks wide, so
// that lossy coding keeps every band close to its value.
constexpr int kCardWidth = 64, kCardHeight = 24;
constexpr uint8_t kCardBands[4] = {0, 90, 170, 255};

// Each band is 64 / 4 = 16 columns wide, so x = 20 gives index 1 and grey 90. x has to stay below
// kCardWidth, as 64 would index past the table.
uint8_t card_value(int x) { return kCardBands[x / (kCardWidth / 4)]; }

// Returns void so that ASSERT can be used. The size checks come first because the loop indexes the
// pixels by the card's size, not the page's.
void expect_card(const Page& page, int tolerance) {
    ASSERT_FALSE(page.bilevel);
    ASSERT_EQ(page.width, kCardWidth);
    ASSERT_EQ(page.height, kCardHeight);
    // x takes 2, 18, 34 and 50, and the sample lies 5 further on, at columns 7, 23, 39 and 55,
    // near the middle of each band.
    for (int y = 0; y < kCardHeight; ++y)
        for (int x = 2; x < kCardWidth; x += 16)  // away from the band edges
            EXPECT_NEAR(page.pixels[std::size_t(y) * page.stride + std::size_t(x + 5)], card_value(x + 5), tolerance)
                << x << "," << y;
}
#endif

#if defined(TALVREAD_HAVE_JPEG)
std::vector<uint8_t> jpeg_card(bool colour) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // Has to be in place before jpeg_create_compress, which already reports through it. The
    // standard handler ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null, libjpeg allocates the buffer and grows it as needed. The pointer and size are
    // final only after jpeg_finish_compress, and the memory then belongs to the caller.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kCardWidth;
    info.image_height = kCardHeight;
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // Reads in_color_space, so that field has to be set earlier. It also resets the quantisation
    // tables, so the quality has to come later.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(std::size_t(kCardWidth) * 3);
    while (info.next_scanline < info.image_height) {
        // In colour, pixel 20 fills bytes 60 to 62 with the same grey. In grey, the inner loop
        // writes the one byte three times, and only the first 64 bytes of the row are used.
        for (int x = 0; x < kCardWidth; ++x)
            for (int c = 0; c < 3; ++c)
                row[std::size_t(colour ? x * 3 + c : x)] = card_value(x);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(out, out + size);
    // The buffer came from libjpeg's malloc, so it goes back through free, after the copy above.
    std::free(out);
    return bytes;
}

TEST(TalvreadJpeg, GreyAndColourFilesBecomeGreyAndBrokenOnesSayWhy) {
    for (bool colour : {false, true}) {
        const Decoded d = decode(jpeg_card(colour));
        ASSERT_TRUE(d.error.empty()) << d.error;
        ASSERT_EQ(d.pages.size(), 1u);
        expect_card(d.pages[0], 6);
    }
    std::vector<uint8_t> cut = jpeg_card(false);
    cut.resize(cut.size() / 3);  // the header survives, the scan does not
    const Decoded broken = decode(cut);
    // libjpeg can pad a scan that ends early and merely warn, so a cut file may decode. If it is
    // refused, the message has to start with the prefix, which is what rfind at position 0 tests.
    EXPECT_TRUE(broken.error.empty() || broken.error.rfind("bad JPEG file", 0) == 0) << broken.error;
    // FF D8 opens the image and FF E0 an APP0 segment, whose two-byte length breaks off after one
    // byte, so no frame header is reached.
    const Decoded header_only = decode({0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    EXPECT_EQ(header_only.error.rfind("bad JPEG file: ", 0), 0u) << header_only.error;
    EXPECT_TRUE(header_only.pages.empty());
}
#endif

#if defined(TALVREAD_HAVE_WEBP)
TEST(TalvreadWebp, LosslessFileIsReadExactlyAndTransparencyIsWhite) {
    std::vector<uint8_t> rgba(std::size_t(kCardWidth) * kCardHeight * 4);
    for (int y = 0; y < kCardHeight; ++y)
        for (int x = 0; x < kCardWidth; ++x) {
            uint8_t* p = &rgba[(std::size_t(y) * kCardWidth + std::size_t(x)) * 4];
            p[0] = p[1] = p[2] = card_value(x);
            // Rows 0 to 19 are opaque. Rows 20 to 23 have alpha 0 and must read as white whatever
            // grey lies under them.
            p[3] = y < kCardHeight - 4 ? 255 : 0;  // the last rows are transparent
        }
    uint8_t* out = nullptr;
    // The stride is in bytes, 64 * 4 = 256. A return of 0 means failure; otherwise libwebp has
    // allocated the output, which WebPFree releases.
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), kCardWidth, kCardHeight, kCardWidth * 4, &out);
    ASSERT_GT(size, 0u);
    std::vector<uint8_t> bytes(out, out + size);
    WebPFree(out);
    const Decoded d = decode(bytes);
    ASSERT_TRUE(d.error.empty()) << d.error;
    ASSERT_EQ(d.pages.size(), 1u);
    const Page& page = d.pages[0];
    // Equality is exact here, as the coding is lossless, where the JPEG card needs a tolerance.
    for (int y = 0; y < kCardHeight; ++y)
        for (int x = 0; x < kCardWidth; ++x)
            ASSERT_EQ(page.pixels[std::size_t(y) * page.stride + std::size_t(x)],
                      y < kCardHeight - 4 ? card_value(x) : 255)
                << x << "," << y;
    bytes.resize(bytes.size() / 2);
    const Decoded broken = decode(bytes);
    EXPECT_EQ(broken.error, "bad WebP file");
    EXPECT_TRUE(broken.pages.empty());
}
#endif

TEST(TalvreadSquarePixels, CoarserDirectionIsRepeatedEvenly) {
    // 204 / 98 is about 2.08 and becomes a whole repeat of 2, so 3 rows turn into 6. 300 / 100
    // makes 15 columns out of 5. 300 / 200 is 1.5, and 3 rows become 5, only one of which comes
    // from the black row.
    struct Case {
        double across, down;
        bool bilevel;
        int width, height;  // of the result
        int copies;         // of the black pixel
    };
    // A 5 x 3 page with a black pixel at (1, 2).
    const Case cases[] = {
        {204, 98, true, 5, 6, 2},     // fax standard mode: every row twice
        {204, 98, false, 5, 6, 2},
        {100, 300, true, 15, 3, 3},   // columns coarser: every column three times
        {200, 200, true, 5, 3, 1},    // square: unchanged
        {0, 98, true, 5, 3, 1},       // unknown: unchanged
        {300, 200, false, 5, 5, 1},   // 1.5: no whole repeat, rows spread
    };
    for (const Case& c : cases) {
        Page page = make_page(5, 3, c.bilevel);
        // A new page is white. In a bilevel page a black pixel is a cleared bit, and x = 1 is the
        // second-highest bit, 0x40; in a grey page it is a zero byte.
        if (c.bilevel)
            page.pixels[2 * page.stride] &= uint8_t(~0x40);
        else
            page.pixels[2 * page.stride + 1] = 0;
        page.x_resolution = c.across;
        page.y_resolution = c.down;
        // Changes the page in place and returns the factors that lead from new coordinates back to
        // the old ones.
        const SquarePixels factors = square_pixels(page);
        ASSERT_EQ(page.width, c.width) << c.across << "x" << c.down;
        ASSERT_EQ(page.height, c.height) << c.across << "x" << c.down;
        EXPECT_EQ(factors.resampled(), c.width != 5 || c.height != 3);
        int black = 0;
        for (int y = 0; y < page.height; ++y)
            for (int x = 0; x < page.width; ++x)
                if (page.black(x, y)) {
                    ++black;
                    // Every copy of the pixel maps back onto (1, 2).
                    EXPECT_EQ(int(x / factors.x_factor), 1);
                    // In the first case rows 4 and 5 are the copies of row 2, and dividing by the
                    // factor has to give 2 for both.
                    EXPECT_EQ(int(y / factors.y_factor), 2);
                }
        EXPECT_EQ(black, c.copies) << c.across << "x" << c.down;
    }
}

TEST(TalvreadInput, ReadsFilesAndNamesWhatFails) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(read_input(fixture("plain.pbm"), bytes), "");
    EXPECT_EQ(bytes.size(), 1185u);
    EXPECT_NE(read_input(fixture("does-not-exist.pbm"), bytes), "");
    // An empty name leaves the path of the fixtures directory itself.
    EXPECT_EQ(read_input(fixture(""), bytes), "is a directory");
}

TEST(TalvreadInput, DirectoriesListImagesInNameOrder) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "talvread_inputs";
    // Leftovers of an earlier run would change the listing. Removing a directory that does not
    // exist is no error.
    fs::remove_all(root);
    fs::create_directories(root / "sub" / "deeper");
    // All files hold the same single byte, so the listing can only go by the name: notes.txt drops
    // out, and a.TIF shows that the extension's case does not matter.
    for (const char* name : {"b.pbm", "a.TIF", "notes.txt", "c.png", "sub/x.pgm", "sub/deeper/y.tiff"})
        std::ofstream(root / name) << "x";
    // Paths below root are made relative with forward slashes, so the expected names do not depend
    // on the temporary directory or the platform. The two other inputs pass unchanged.
    auto names = [&](bool recursive) {
        std::vector<std::string> out;
        for (const Input& in : expand_inputs({(root).string(), "-", "missing.pbm"}, recursive))
            out.push_back(in.path == "-" || in.path == "missing.pbm" ? in.path
                                                                     : fs::relative(in.path, root).generic_string());
        return out;
    };
    // The directory is replaced by its sorted images at its place in the list, and a missing file
    // is kept rather than dropped.
    EXPECT_EQ(names(false), (std::vector<std::string>{"a.TIF", "b.pbm", "c.png", "-", "missing.pbm"}));
    // Files of a directory come before those of its subdirectories: sub/x.pgm precedes
    // sub/deeper/y.tiff, though "deeper" sorts before "x.pgm".
    EXPECT_EQ(names(true), (std::vector<std::string>{"a.TIF", "b.pbm", "c.png", "sub/x.pgm", "sub/deeper/y.tiff",
                                                      "-", "missing.pbm"}));
    fs::remove_all(root);
}

}  // namespace
}  // namespace talvread
