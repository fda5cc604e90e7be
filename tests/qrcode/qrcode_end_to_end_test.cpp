// Reading zint-made QR Code and Micro QR Code symbols through the
// recognition call, upright and distorted.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <cstdlib>
#include <numbers>

#include "qrcode/qr_data.h"
#include "qrcode/qr_test_support.h"
#include "qrcode/qrcode_reader.h"
#include "support/drawing.h"
#include "support/poses.h"

namespace talv::testing {
namespace {

class QrCodeEndToEnd : public LibraryTest {};

// Right and Bottom are the last black column and row, not one past them.
struct InkBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

InkBox BlackBox(const BitImage& image) {
    // Starts inside out, so the first black pixel sets all four sides. An image without ink
    // returns it unchanged, with Right below Left.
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

// Exactly one result, the fixture's bytes, the record filled as the other
// two-dimensional readers fill it.
void ExpectRead(const std::vector<BarcodeResult>& results, const QrFixture& fixture) {
    // ASSERT leaves only this helper, not the test that called it, so callers that index the
    // results afterwards check the size again.
    ASSERT_EQ(results.size(), 1u);
    const BarcodeResult& r = results[0];
    EXPECT_EQ(QrResultText(r), fixture.Text);
    // The length reported is one more than the number of text bytes.
    EXPECT_EQ(r.TextLength, static_cast<int>(fixture.Text.size()) + 1);
    EXPECT_EQ(r.SymbologyType, 0x800000u);
    EXPECT_STREQ(r.SymbologyName, fixture.Micro ? "Micro QR Code" : "QR Code");
    EXPECT_EQ(r.CheckOk, 1);
    EXPECT_EQ(r.Confidence, 0);
}

// Any result must carry the fixture's bytes: nothing wrong, ever.
void ExpectNothingWrong(const std::vector<BarcodeResult>& results, const QrFixture& fixture) {
    // No result at all passes too: failing to read is acceptable here, a wrong text is not.
    for (const BarcodeResult& r : results) EXPECT_EQ(QrResultText(r), fixture.Text);
}

// The image on a larger page, with margin pixels added on all four sides.
BitImage Padded(const BitImage& image, int margin) {
    BitImage page(image.Width + 2 * margin, image.Height + 2 * margin);
    PasteImage(page, image, margin, margin);
    return page;
}

TEST_F(QrCodeEndToEnd, ReadsEveryFixtureUprightWithItsOutline) {
    for (const QrFixture& fixture : LoadQrManifest()) {
        SCOPED_TRACE(fixture.Name);
        const BitImage image = LoadQrFixture(fixture.Name);
        const auto results = ReadQrSymbols(image);
        ExpectRead(results, fixture);
        // ExpectRead has already reported a wrong count; this keeps the corner checks from
        // indexing an empty vector.
        if (results.size() != 1) continue;
        // Corners top-left, top-right, bottom-right, bottom-left of the
        // symbol's outline (the ink's bounding box upright).
        const InkBox box = BlackBox(image);
        // The box holds the last black pixels, so 1 is added on the right and bottom to reach the
        // outer edge of the ink.
        const int expected[8] = {box.Left,      box.Top,        box.Right + 1, box.Top,
                                 box.Right + 1, box.Bottom + 1, box.Left,      box.Bottom + 1};
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(results[0].Corners[i], expected[i], 2) << "coordinate " << i;
        EXPECT_LE(std::abs(results[0].Angle), 1);
    }
}

// The reader passes ECI, FNC1 and structured append information on in
// the node's message words, as the DataMatrix reader passes its own.
TEST_F(QrCodeEndToEnd, SymbolInformationReachesTheNode) {
    for (const QrFixture& fixture : LoadQrManifest()) {
        SCOPED_TRACE(fixture.Name);
        BitImage image = LoadQrFixture(fixture.Name);
        image::SymbolNode* list = nullptr;
        // Calls the reader directly, because the flags and words are checked on its node. The
        // assertion of exactly 1 also protects the use of list below.
        ASSERT_EQ(qrcode::ReadQrCode(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, 3, &list),
                  1);
        const std::intptr_t flags = list->MessageFlags;
        EXPECT_EQ((flags & qrcode::kMicroFlag) != 0, fixture.Micro);
        EXPECT_EQ(list->MessageWords[qrcode::kWordVersion], fixture.Version);
        // The level word is an index into this order, so 2 stands for Q.
        const int levels[] = {'L', 'M', 'Q', 'H'};
        // M1, the smallest Micro QR Code, only detects errors and has no correction level to
        // compare.
        if (fixture.Version > 1 || !fixture.Micro) {
            EXPECT_EQ(levels[list->MessageWords[qrcode::kWordLevel]], fixture.Level);
        }
        EXPECT_EQ((flags & qrcode::kGs1Flag) != 0, fixture.Extra == "gs1");
        EXPECT_EQ((flags & qrcode::kStructuredAppendFlag) != 0, fixture.Extra.rfind("sa:", 0) == 0);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        if (fixture.Extra.rfind("sa:", 0) == 0) {
            // The three words are put back into the form used by the manifest: 2, 3 and 85 must
            // give sa:2/3/85.
            const std::string words = std::to_string(list->MessageWords[qrcode::kWordSymbolPosition]) + "/" +
                                      std::to_string(list->MessageWords[qrcode::kWordSymbolTotal]) + "/" +
                                      std::to_string(list->MessageWords[qrcode::kWordParity]);
            EXPECT_EQ("sa:" + words, fixture.Extra);
        }
        // ECI entries are recognised by a leading digit, as the other kinds start with a letter or
        // a dash. The cast is needed because isdigit is undefined for negative values.
        const bool eci = !fixture.Extra.empty() && std::isdigit(static_cast<unsigned char>(fixture.Extra[0]));
        EXPECT_EQ((flags & qrcode::kEciFlag) != 0, eci);
        if (eci) {
            EXPECT_EQ(std::to_string(list->MessageWords[qrcode::kWordEci]), fixture.Extra);
        }
        qrcode::ReleaseSymbols(list);
    }
}

TEST_F(QrCodeEndToEnd, QuarterTurnsMirrorImagesAndInversion) {
    for (const QrFixture& fixture : LoadQrManifest()) {
        SCOPED_TRACE(fixture.Name);
        BitImage image = LoadQrFixture(fixture.Name);
        const BitImage mirrored = Mirrored(image);
        ExpectRead(ReadQrSymbols(mirrored), fixture);
        for (int turn = 1; turn <= 3; ++turn) {
            // The turns add up, since image is replaced each time: 90, 180 and then 270 degrees.
            image = Turn90(image);
            SCOPED_TRACE(turn);
            const auto results = ReadQrSymbols(image);
            ExpectRead(results, fixture);
            if (results.size() == 1) {
                // The angle may come back negative: -90 becomes 270 and matches the third turn.
                EXPECT_LE(std::abs((results[0].Angle + 360) % 360 - 90 * turn), 1);
            }
        }
        // White on black is read only when white-on-black bars are allowed.
        const BitImage inverted = Invert(Padded(image, 4));
        // By now image has been turned three times, so the inverted symbol lies at 270 degrees
        // too. Colour 1 has to find it, and colour 2, the default of ReadQrSymbols, has to find
        // nothing.
        ExpectRead(ReadQrSymbols(inverted, 1), fixture);
        EXPECT_TRUE(ReadQrSymbols(inverted, 2).empty());
    }
}

// The distortions of one fixture at 4-pixel modules (2 for the first).
void ReadDistorted(const QrFixture& fixture, const std::vector<int>& angles) {
    SCOPED_TRACE(fixture.Name);
    const BitImage small = LoadQrFixture(fixture.Name);
    // The fixtures have 2-pixel modules, so scaling by 2 gives 4. The 16 pixels added around are
    // four modules of extra white, on top of the fixture's own quiet zone.
    const BitImage image = Padded(Scaled(small, 2), 16);
    for (const int angle : angles) {
        SCOPED_TRACE(angle);
        ExpectRead(ReadQrSymbols(Rotate(image, angle)), fixture);
        // Mirroring comes before the turn, so the transposed reading is tried at each angle as
        // well.
        ExpectRead(ReadQrSymbols(Rotate(Mirrored(image), angle)), fixture);
    }
    {
        SCOPED_TRACE("perspective");
        ExpectRead(ReadQrSymbols(Tilted(image, 0.8)), fixture);
        ExpectRead(ReadQrSymbols(Rotate(Tilted(image, 0.85), 30)), fixture);
    }
    {
        SCOPED_TRACE("noise");
        // Works on a copy, so the ink trials below start from an image without noise.
        BitImage noisy = image;
        AddNoise(noisy, 0.01, 7);
        ExpectRead(ReadQrSymbols(noisy), fixture);
    }
    {
        SCOPED_TRACE("ink spread and shrink");
        // One pixel is a quarter of a module here, so dark and light runs become 5 and 3 pixels
        // wide, or the other way round.
        ExpectRead(ReadQrSymbols(Spread(image, 1)), fixture);
        ExpectRead(ReadQrSymbols(Spread(image, -1)), fixture);
    }
}

// The 24 angles from 0 to 345.
std::vector<int> EveryFifteenDegrees() {
    std::vector<int> angles;
    for (int a = 0; a < 360; a += 15) angles.push_back(a);
    return angles;
}

TEST_F(QrCodeEndToEnd, DistortedSlice) {
    // Ordinary and Micro symbols of several sizes and modes. Each costs 24 angles read twice and 5
    // further reads, 53 in all, which is why the sweep over the whole manifest is kept apart.
    for (const char* name : {"v02_M", "v07_L", "mode_kanji", "gs1_separated", "micro_m2_L", "micro_m4_Q"}) {
        ReadDistorted(QrFixtureNamed(name), EveryFifteenDegrees());
    }
}

// Every fixture through every distortion: set TALV_QR_FULL=1 to run.
TEST_F(QrCodeEndToEnd, DistortedEveryFixture) {
    // Only the presence of the variable is tested, so any value turns the sweep on.
    if (std::getenv("TALV_QR_FULL") == nullptr) GTEST_SKIP() << "set TALV_QR_FULL=1 for the full sweep";
    for (const QrFixture& fixture : LoadQrManifest()) ReadDistorted(fixture, EveryFifteenDegrees());
}

TEST_F(QrCodeEndToEnd, ErrorCorrectionRepairsACentreLogo) {
    for (const char* name : {"v04_H", "v09_H", "v26_H", "payment_swiss"}) {
        const QrFixture& fixture = QrFixtureNamed(name);
        SCOPED_TRACE(name);
        BitImage image = Scaled(LoadQrFixture(name), 2);
        // Version 4 has 17 + 16 = 33 modules a side, 132 pixels at 4 each. At level H the square
        // is 132 / 5 = 26 pixels wide; at other levels it is an eighth of the side.
        const int modules = 17 + 4 * fixture.Version;
        // A square a fifth of the side (level H), a tenth (level M), as
        // logos and the Swiss cross are printed.
        const int side = 4 * modules / (fixture.Level == 'H' ? 5 : 8);
        Blot(image, side, true);
        ExpectRead(ReadQrSymbols(image), fixture);
        // Painted over the black square, 8 pixels narrower, this leaves a black frame 4 pixels
        // wide, one module, around a white centre.
        Blot(image, side - 8, false);
        ExpectRead(ReadQrSymbols(image), fixture);
    }
}

TEST_F(QrCodeEndToEnd, DamageBeyondCorrectionGivesNothingWrong) {
    for (const char* name : {"v02_M", "v10_Q", "micro_m3_M"}) {
        const QrFixture& fixture = QrFixtureNamed(name);
        SCOPED_TRACE(name);
        const BitImage clean = Scaled(LoadQrFixture(name), 2);
        // The square grows by one module at a time, from two modules to just under half the image
        // width. That runs from damage that may still be corrected to damage that can't be.
        for (int side = 8; side < clean.Width / 2; side += 4) {
            // Each size starts from the undamaged image, so blots and noise do not pile up.
            BitImage image = clean;
            Blot(image, side, true);
            ExpectNothingWrong(ReadQrSymbols(image), fixture);
            // The noise comes on top of the blot, so the second read is of a worse image than the
            // first.
            AddNoise(image, 0.08, static_cast<unsigned>(side));
            ExpectNothingWrong(ReadQrSymbols(image), fixture);
        }
    }
}

TEST_F(QrCodeEndToEnd, SeveralSymbolsOnAPageEachOnce) {
    const char* names[] = {"v02_M", "v10_Q", "micro_m4_L", "payment_epc", "micro_m1", "eci_utf8"};
    BitImage page(1400, 900);
    DrawTextClutter(page, 5);
    // The symbols are laid out from the left with 60 pixels between them. Once x passes 1000 a new
    // row starts 420 pixels lower, so a name added to the list must still fit on the 1400 x 900
    // page.
    int x = 40;
    int y = 40;
    for (const char* name : names) {
        BitImage symbol = Scaled(LoadQrFixture(name), 2);
        // Clear the clutter under the symbol, then draw it.
        for (int yy = y; yy < y + symbol.Height && yy < page.Height; ++yy) {
            for (int xx = x; xx < x + symbol.Width && xx < page.Width; ++xx) {
                unsigned char& byte = page.Pixels[static_cast<std::size_t>(yy) * page.BytesPerLine + xx / 8];
                // A set bit is white. The clearing covers the whole bitmap, quiet zone included,
                // so no clutter touches the symbol.
                byte = static_cast<unsigned char>(byte | (0x80 >> (xx % 8)));
            }
        }
        PasteImage(page, symbol, x, y);
        x += symbol.Width + 60;
        if (x > 1000) {
            x = 40;
            y += 420;
        }
    }
    // Room for 16 results, more than the six symbols, so one that is reported twice shows up in
    // the count and is not cut off.
    const auto results = ReadQrSymbols(page, 2, 16);
    ASSERT_EQ(results.size(), std::size(names));
    for (const char* name : names) {
        const QrFixture& fixture = QrFixtureNamed(name);
        int seen = 0;
        // Results are matched by text, so the test does not depend on the order in which they are
        // found. The fixtures named must therefore have different texts.
        for (const BarcodeResult& r : results) seen += QrResultText(r) == fixture.Text ? 1 : 0;
        EXPECT_EQ(seen, 1) << name;
    }
}

TEST_F(QrCodeEndToEnd, FinderTouchingTextStillReads) {
    const QrFixture& fixture = QrFixtureNamed("v03_Q");
    const BitImage symbol = Scaled(LoadQrFixture("v03_Q"), 2);
    BitImage page(symbol.Width + 200, symbol.Height + 100);
    PasteImage(page, symbol, 150, 50);
    // A text line that runs into the left edge of the upper-left finder.
    const int finderTop = 50 + 16;
    for (int y = finderTop + 8; y < finderTop + 14; ++y) {
        // The bar is 6 pixels high and ends at column 165, right before the finder's first column
        // at 150 + 16. It crosses the whole left quiet zone and joins the finder's dark edge
        // without a gap.
        for (int xx = 10; xx < 150 + 16; ++xx) page.SetBlack(xx, y);
    }
    ExpectRead(ReadQrSymbols(page), fixture);
}

TEST_F(QrCodeEndToEnd, DamagedFinderStillReads) {
    for (const char* name : {"v03_Q", "v07_L"}) {
        const QrFixture& fixture = QrFixtureNamed(name);
        SCOPED_TRACE(name);
        const BitImage symbol = Scaled(LoadQrFixture(name), 2);
        // 4-pixel modules, the symbol 16 pixels in: cut the upper-left
        // finder's corner off across three modules and bite two modules out
        // of the lower-left finder's outer corner.
        BitImage image = symbol;
        // Setting the bit makes the pixel white.
        auto clear = [&](int x, int y) {
            image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        };
        for (int y = 16; y < 28; ++y) {
            for (int x = 16; x < 28; ++x) {
                // Cuts along a diagonal: in the top row the 12 pixels from 16 to 27 go, and one
                // fewer in each row below, down to a single one.
                if (x + y < 16 + 16 + 12) clear(x, y);
            }
        }
        // One past the last row of the symbol. For version 3 that is 16 + 4 * 29 = 132, so rows
        // 124 to 131 are cleared over columns 16 to 23.
        const int bottom = 16 + 4 * (17 + 4 * fixture.Version);
        for (int y = bottom - 8; y < bottom; ++y) {
            for (int x = 16; x < 24; ++x) clear(x, y);
        }
        ExpectRead(ReadQrSymbols(image), fixture);
    }
}

TEST_F(QrCodeEndToEnd, SymbolAgainstTheImageEdge) {
    for (const char* name : {"v02_M", "v10_Q", "micro_m3_L"}) {
        const QrFixture& fixture = QrFixtureNamed(name);
        SCOPED_TRACE(name);
        // The quiet zone cut away on the left and the top: the symbol's
        // first module column and row are the image's.
        const BitImage symbol = Scaled(LoadQrFixture(name), 2);
        // Only the left and top margins go, 16 pixels each; the right and bottom ones stay.
        BitImage image(symbol.Width - 16, symbol.Height - 16);
        for (int y = 0; y < image.Height; ++y) {
            for (int x = 0; x < image.Width; ++x) {
                // Pixel (0, 0) is taken from (16, 16), the first module of the symbol.
                if (symbol.IsBlack(x + 16, y + 16)) image.SetBlack(x, y);
            }
        }
        ExpectRead(ReadQrSymbols(image), fixture);
    }
}

TEST_F(QrCodeEndToEnd, SmallSymbolInsideALargeOneReadsToo) {
    // A version 1 symbol of 2-pixel modules where the logo of a version 9
    // level H symbol of 6-pixel modules would be: both are read.
    const QrFixture& outer = QrFixtureNamed("v09_H");
    const QrFixture& inner = QrFixtureNamed("v01_L");
    // Tripling the 2-pixel modules gives 6, while the inner symbol is pasted at its own size.
    BitImage image = Scaled(LoadQrFixture("v09_H"), 3);
    const BitImage small = LoadQrFixture("v01_L");
    // The same centring as in Blot, so the white square cleared below and the pasted symbol cover
    // the same area.
    const int x0 = (image.Width - small.Width) / 2;
    const int y0 = (image.Height - small.Height) / 2;
    // Cleared at the full width of the small bitmap, so the inner symbol keeps its quiet zone. The
    // outer modules lost here have to be restored by error correction.
    Blot(image, small.Width, false);
    PasteImage(image, small, x0, y0);
    const auto results = ReadQrSymbols(image);
    ASSERT_EQ(results.size(), 2u);
    int seen = 0;
    for (const BarcodeResult& r : results) {
        // The outer text adds 1 and the inner 2. With two results a sum of 3 means one of each, as
        // the same one twice would give 2 or 4.
        seen += QrResultText(r) == outer.Text ? 1 : 0;
        seen += QrResultText(r) == inner.Text ? 2 : 0;
    }
    EXPECT_EQ(seen, 3);
}

TEST_F(QrCodeEndToEnd, TextPagesGiveNothing) {
    for (unsigned seed : {1u, 2u, 3u}) {
        BitImage page(1240, 1754);
        // The last argument is 14, 18 and 22 for the three seeds, so the pages differ in more than
        // their random content.
        DrawTextClutter(page, seed, 10 + static_cast<int>(seed) * 4);
        EXPECT_TRUE(ReadQrSymbols(page, 0).empty()) << seed;
    }
}

}  // namespace
}  // namespace talv::testing
