// Whole recognition calls on zint-made symbols (see
// fixtures/pdf417/make_fixtures.sh).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv::testing {
namespace {

// The same value selects the symbology in the request and is the type expected back in every
// result.
constexpr std::uint32_t kPdf417 = 0x80000;

// WhiteInk decides which single-colour call has to find the symbol, and Count is the number of
// symbols the image holds.
struct FixtureCase {
    std::string Name;
    bool WhiteInk = false;
    int Count = 1;
};

// Any ink word other than "white" counts as black. Reading ends at the first row that does not
// parse, and a missing file gives an empty list, which the minimum of 25 cases in the first test
// turns into a failure.
std::vector<FixtureCase> ReadCases() {
    std::ifstream in(FixturePath("pdf417/cases.tsv"));
    std::vector<FixtureCase> cases;
    std::string name, ink;
    int count = 0;
    while (in >> name >> ink >> count) cases.push_back({name, ink == "white", count});
    return cases;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pastes an image into a larger one at (left, top).
void Paste(BitImage& page, const BitImage& symbol, int left, int top) {
    // Only black is copied, so white parts of the symbol, its margin included, leave the page as
    // it was. The symbol needs a place that is still blank.
    for (int y = 0; y < symbol.Height; ++y) {
        for (int x = 0; x < symbol.Width; ++x) {
            if (symbol.IsBlack(x, y)) page.SetBlack(left + x, top + y);
        }
    }
}

// results_ holds the records of the latest Run only. Text and the direct checks on results_ must
// therefore come before the next call.
class Pdf417EndToEnd : public LibraryTest {
protected:
    // Runs one call on the image; results in full layout.
    int Run(const BitImage& image, int barColour, int capacity = 4) {
        results_.assign(static_cast<std::size_t>(capacity), BarcodeResult{});
        // Zeroing comes before the layout number is written into the first 32 bits, or it would
        // wipe that number. The write needs a capacity of at least one.
        std::memset(results_.data(), 0, results_.size() * sizeof(BarcodeResult));
        *reinterpret_cast<std::int32_t*>(results_.data()) = 3;
        BarcodeRequest request{};
        request.ImageWidth = image.Width;
        request.ImageHeight = image.Height;
        request.ImageBytesPerLine = image.BytesPerLine;
        request.ImagePixels = image.Pixels.data();
        request.ImageBitsPerPixel = 1;
        request.SymbologyMask = kPdf417;
        // As the tests below use it, 0 looks for both inks, 1 for white and 2 for black.
        request.BarColour = barColour;
        request.ResultCapacity = capacity;
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_EQ(TALV_ProcessBarcode(&request, results_.data()), 0);
        return request.ResultCount;
    }
    std::string Text(int i) const {
        const BarcodeResult& r = results_[static_cast<std::size_t>(i)];
        // TextLength counts the closing null: a text of 11 characters reports 12. An unused record
        // holds 0, which would become a length of -1, so i must be below the count of the latest
        // Run.
        return std::string(r.Text, static_cast<std::size_t>(r.TextLength - 1));
    }
    std::vector<BarcodeResult> results_;
};

TEST_F(Pdf417EndToEnd, EveryFixtureDecodesExactly) {
    const auto cases = ReadCases();
    ASSERT_GE(cases.size(), 25u);
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const BitImage image = LoadPbm(FixturePath("pdf417/" + c.Name + ".pbm"));
        const std::string expected = ReadBytes(FixturePath("pdf417/" + c.Name + ".txt"));
        // Both bar colours: each symbol is reported once.
        ASSERT_EQ(Run(image, 0), c.Count);
        EXPECT_EQ(Text(0), expected);
        const BarcodeResult& r = results_[0];
        EXPECT_EQ(r.SymbologyType, kPdf417);
        EXPECT_STREQ(r.SymbologyName, "PDF-417");
        EXPECT_EQ(r.TextLength, static_cast<std::int32_t>(expected.size()) + 1);
        EXPECT_EQ(r.CheckOk, 1);
        // Zero is expected of the white-ink fixtures too, in the call that takes both colours.
        EXPECT_EQ(r.WhiteBars, 0);
        EXPECT_EQ(r.Confidence, 0);
        // Only the pass whose ink matches finds it.
        EXPECT_EQ(Run(image, c.WhiteInk ? 1 : 2), c.Count);
        EXPECT_EQ(Run(image, c.WhiteInk ? 2 : 1), 0);
    }
}

TEST_F(Pdf417EndToEnd, CornersAndAngleFollowTheSymbol) {
    struct Case {
        const char* Name;
        int Angle;
    } const cases[] = {{"text_s15_c5", 0}, {"rot90", -89}, {"rot180", 180}, {"rot270", 90}, {"skew3", -2}, {"skewm5", 5},
                       {"skew30", -29}, {"skew45", -44}, {"skewm80", 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const BitImage image = LoadPbm(FixturePath(std::string("pdf417/") + c.Name + ".pbm"));
        ASSERT_EQ(Run(image, 2), 1);
        EXPECT_EQ(results_[0].Angle, c.Angle);
        // Every corner lies on the image, the margin of 24 pixels around the
        // symbol give or take a pixel.
        for (int i = 0; i < 8; i += 2) {
            // Even entries are x and odd ones y, so each step of two checks one corner.
            EXPECT_GE(results_[0].Corners[i], 20);
            EXPECT_LE(results_[0].Corners[i], image.Width - 20);
            EXPECT_GE(results_[0].Corners[i + 1], 20);
            EXPECT_LE(results_[0].Corners[i + 1], image.Height - 20);
        }
    }
    const BitImage upright = LoadPbm(FixturePath("pdf417/text_s1.pbm"));
    ASSERT_EQ(Run(upright, 2), 1);
    // Upper-left is the outer top end of the start pattern; 206 x 48 pixels.
    const std::int32_t expected[8] = {24, 23, 230, 23, 230, 72, 24, 72};
    // The corners run clockwise from the upper left: 24 + 206 = 230 is the right edge and 24 + 48
    // = 72 the bottom. The tolerance of one absorbs the top's 23.
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(results_[0].Corners[i], expected[i], 1) << i;
}

TEST_F(Pdf417EndToEnd, A4PageWithAndWithoutSymbols) {
    BitImage page(2480, 3508);
    EXPECT_EQ(Run(page, 0), 0);
    Paste(page, LoadPbm(FixturePath("pdf417/text_s15_c5.pbm")), 301, 517);
    Paste(page, LoadPbm(FixturePath("pdf417/rot90.pbm")), 1703, 2209);
    Paste(page, LoadPbm(FixturePath("pdf417/skewm5.pbm")), 900, 3000);
    ASSERT_EQ(Run(page, 0), 3);
    const std::string expected = ReadBytes(FixturePath("pdf417/text_s15_c5.txt"));
    // The three fixtures carry the same text, so this check does not depend on the order of the
    // results.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(i), expected) << i;
    // The topmost symbol comes first. It stands upright, so its left edge is exact: 301 plus its
    // own margin of 24 is 325.
    EXPECT_EQ(results_[0].Corners[0], 301 + 24);
    // Capacity 2: the third symbol is released unreported.
    EXPECT_EQ(Run(page, 0, 2), 2);
}

TEST_F(Pdf417EndToEnd, BlankAndTinyImages) {
    EXPECT_EQ(Run(BitImage(64, 16), 0), 0);
    BitImage black(64, 64);
    // A cleared bit is black, so a zero byte is eight black pixels.
    for (auto& b : black.Pixels) b = 0;
    EXPECT_EQ(Run(black, 0), 0);
}

}  // namespace
}  // namespace talv::testing
