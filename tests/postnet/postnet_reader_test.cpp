// The PostNet reader on drawn bars and on zint symbols sharing a line.
#include "postnet/postnet_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "postnet_drawing.h"
#include "runtime/tracked_alloc.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv::testing {
namespace {

using postnet::PostNetCandidate;
using postnet::ReadPostNet;

// A single bit, used both as the SymbologyMask of a request and as the SymbologyType that a
// compact record must report.
constexpr std::uint32_t kPostNet = 0x400000;

// Sends the image through TALV_ProcessBarcode, not straight to ReadPostNet, and returns as many
// records as the call counted. A failing call is noted by the EXPECT without ending the test. The
// capacity goes into the request unchanged, so a test can ask for fewer results than the page
// holds.
std::vector<BarcodeResult> Recognise(const BitImage& image, int capacity, int barColour = 0) {
    BarcodeRequest request{};
    request.ImageWidth = image.Width;
    request.ImageHeight = image.Height;
    request.ImageBytesPerLine = image.BytesPerLine;
    request.ImagePixels = image.Pixels.data();
    request.ImageBitsPerPixel = 1;
    request.SymbologyMask = kPostNet;
    request.ResultCapacity = capacity;
    request.BarColour = barColour;
    // One record more than the capacity, so that even a capacity of 0 leaves real memory for the
    // selector written below.
    std::vector<BarcodeResult> results(static_cast<std::size_t>(capacity) + 1);
    std::memset(results.data(), 0, results.size() * sizeof(BarcodeResult));
    // The result buffer is an input as well: its first four bytes carry the selector into the
    // call. It has to be written after the memset, which would otherwise wipe it.
    const std::int32_t selector = 3;
    std::memcpy(results.data(), &selector, sizeof selector);
    EXPECT_EQ(TALV_ProcessBarcode(&request, results.data()), 0);
    results.resize(static_cast<std::size_t>(request.ResultCount));
    return results;
}

// Keeps the order of the results, so comparing the returned vector checks the order of reporting
// as well as the texts.
std::vector<std::string> Texts(const std::vector<BarcodeResult>& results) {
    std::vector<std::string> texts;
    for (const BarcodeResult& r : results) texts.emplace_back(r.Text);
    return texts;
}

// A page with an address block above the place of the bars.
BitImage Page() {
    BitImage page(1200, 900);
    Paste(page, LoadPbm(FixturePath("postnet/address.pbm")), 100, 100);
    Paste(page, LoadPbm(FixturePath("postnet/address.pbm")), 650, 600);
    return page;
}

class PostNetReader : public LibraryTest {};

// Each refused call differs from a usable one in a single argument, so a -1 points at that
// argument alone.
TEST_F(PostNetReader, RefusesUnusableArguments) {
    BitImage image(64, 64);
    // Starts as a pointer that is neither null nor a candidate. The null check after the first
    // refused call therefore proves that the reader resets the list even when it fails. The
    // pointer is never followed.
    PostNetCandidate* list = reinterpret_cast<PostNetCandidate*>(&image);
    const std::uint8_t* pixels = image.Pixels.data();
    EXPECT_EQ(ReadPostNet(pixels, 7, 64, 8, 1, 1, &list), -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(ReadPostNet(pixels, 64, 7, 8, 1, 1, &list), -1);
    EXPECT_EQ(ReadPostNet(nullptr, 64, 64, 8, 1, 1, &list), -1);
    EXPECT_EQ(ReadPostNet(pixels, 64, 64, 8, 1, 1, nullptr), -1);
    EXPECT_EQ(ReadPostNet(pixels, 64, 64, 8, 8, 1, &list), -1);
    EXPECT_EQ(ReadPostNet(pixels, 64, 64, 8, 1, 4, &list), -1);
    EXPECT_EQ(ReadPostNet(pixels, 64, 64, 7, 1, 1, &list), -1);  // rows shorter than the width
    // A usable call that finds nothing returns 0 with a null list, which keeps it distinct from
    // the -1 of a refusal.
    EXPECT_EQ(ReadPostNet(pixels, 64, 64, 8, 1, 3, &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(PostNetReader, ReadsDrawnBarsWithTheirOutline) {
    struct Case {
        std::string Digits;
        BarStyle Style;
    };
    // With the check digit, five bars for each digit and two frame bars, the rows have 32, 52 and
    // 62 bars: for 20500 that is 1 + 6 * 5 + 1.
    const std::vector<Case> cases = {
        {"20500", BarStyle{8, 4, 22, 9}},
        {"205001234", BarStyle{12, 5, 32, 13}},
        {"20500123401", BarStyle{14, 6, 37, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Digits);
        BitImage page = Page();
        const std::string pattern = PostNetPattern(WithCheckDigit(c.Digits));
        const int left = 150;
        const int baseline = 450;
        DrawBars(page, left, baseline, pattern, c.Style);
        const std::vector<BarcodeResult> results = Recognise(page, 4);
        ASSERT_EQ(results.size(), 1u);
        const BarcodeResult& r = results[0];
        // The check digit is drawn but is not part of the reported text.
        EXPECT_EQ(std::string(r.Text), c.Digits);
        EXPECT_STREQ(r.SymbologyName, "PostNet");
        EXPECT_EQ(r.Angle, 0);
        EXPECT_EQ(r.Confidence, 0);
        EXPECT_EQ(r.WhiteBars, 0);
        // The last bar starts one pitch per preceding bar after the first, and its last column
        // lies Width - 1 further on. For 32 bars with a pitch of 8 and a width of 4 this gives 150
        // + 31 * 8 + 3 = 401.
        const int right = left + (static_cast<int>(pattern.size()) - 1) * c.Style.Pitch + c.Style.Width - 1;
        const int top = baseline - c.Style.Full;
        // Four x, y pairs, clockwise from the top left corner. The baseline is the row just below
        // the bars, so their lowest row is baseline - 1.
        const int expected[8] = {left, top, right, top, right, baseline - 1, left, baseline - 1};
        for (int i = 0; i < 8; ++i) {
            // Along the line the outline reaches past the outer bars by
            // about half a bar width; across it the bar ends are exact.
            EXPECT_NEAR(r.Corners[i], expected[i], i % 2 == 0 ? c.Style.Width : 1) << i;
        }
    }
}

TEST_F(PostNetReader, InvalidBarRowsGiveNoResult) {
    const std::string valid = PostNetPattern(WithCheckDigit("20500"));
    const char check = WithCheckDigit("20500").back();
    // Moves the check digit on by one, with 9 wrapping to 0 so that it stays a digit. The digits
    // of 20500 add up to 7, so the right check digit is 3 and the wrong one 4.
    const std::string wrongCheck =
        PostNetPattern("20500" + std::string(1, check == '9' ? '0' : static_cast<char>(check + 1)));
    std::string oneFull = valid;
    // The index skips the frame bar and two digits of five bars, then picks bar 3 of the third
    // digit: 1 + 10 + 3 = 14. That digit is a 5, drawn as 01010, and becomes 01000.
    oneFull[1 + 5 * 2 + 3] = '0';  // the third digit keeps a single full bar
    std::string threeFull = valid;
    // Here 01010 becomes 01110. A digit needs exactly two full bars.
    threeFull[1 + 5 * 2 + 2] = '1';
    std::string halfFrame = valid;
    halfFrame.back() = '0';
    // 37 bars: seven well-formed digit groups between the frame bars.
    const std::string bars37 = PostNetPattern("1234567");
    ASSERT_EQ(bars37.size(), 37u);
    for (const std::string& pattern : {wrongCheck, oneFull, threeFull, halfFrame, bars37}) {
        SCOPED_TRACE(pattern);
        BitImage page = Page();
        DrawBars(page, 150, 450, pattern);
        EXPECT_TRUE(Recognise(page, 4).empty());
    }
    // The control: the valid row reads.
    BitImage page = Page();
    // Same place and same default style as the rejected rows, so their empty results come from the
    // patterns and not from the drawing.
    DrawBars(page, 150, 450, valid);
    EXPECT_EQ(Texts(Recognise(page, 4)), std::vector<std::string>{"20500"});
}

TEST_F(PostNetReader, TwoSymbolsInOneLineAreReadApart) {
    const BitImage first = LoadPbm(FixturePath("postnet/postnet_12345_s2_r0.pbm"));
    const BitImage second = LoadPbm(FixturePath("postnet/postnet_987654321_s2_r0.pbm"));
    // Gaps of two and four bar pitches (the pitch is 8 pixels).
    for (const int gap : {16, 32}) {
        SCOPED_TRACE(gap);
        BitImage page = Page();
        Paste(page, first, 100, 450);
        Paste(page, second, 100 + first.Width + gap, 450);
        const std::vector<BarcodeResult> results = Recognise(page, 4);
        // The symbol on the right is reported first, and the comparison depends on that order.
        EXPECT_EQ(Texts(results), (std::vector<std::string>{"987654321", "12345"}));
        for (const BarcodeResult& r : results) EXPECT_EQ(r.Angle, 0);
    }
    // Turned together: each part of the line keeps its full length.
    BitImage page = Page();
    Paste(page, LoadPbm(FixturePath("postnet/postnet_pair_s2_skew3.pbm")), 100, 420);
    const std::vector<BarcodeResult> results = Recognise(page, 4);
    EXPECT_EQ(Texts(results), (std::vector<std::string>{"987654321", "12345"}));
    for (const BarcodeResult& r : results) EXPECT_NEAR(r.Angle, -3, 1);
}

TEST_F(PostNetReader, ResultsBeyondTheCapacityAreDropped) {
    const BitImage symbol = LoadPbm(FixturePath("postnet/postnet_12345_s2_r0.pbm"));
    BitImage page = Page();
    Paste(page, symbol, 100, 450);
    Paste(page, symbol, 600, 450 + 150);
    EXPECT_EQ(Recognise(page, 4).size(), 2u);
    // Recognise also expects a return code of 0, so dropping a result does not count as an error.
    EXPECT_EQ(Recognise(page, 1).size(), 1u);
    EXPECT_EQ(Recognise(page, 0).size(), 0u);
    // Whatever the bar colour asked for, ink is black.
    EXPECT_EQ(Recognise(page, 4, 1).size(), 2u);
}

TEST_F(PostNetReader, NoiseAndSolidInkAreSearchedSafely) {
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed: each run draws the same pictures, and a
    // failure can be repeated. Unsigned overflow wraps by definition. The low bits of such a
    // generator repeat quickly, so the upper half is returned.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    struct Case {
        int Width, Height, BytesPerLine;
    };
    // The row sizes cover exact rows (8 and 400 pixels), spare bits in the last byte (300 pixels
    // in 38 bytes) and whole padding bytes (61 pixels need 8 bytes and get 12).
    for (const Case& c : {Case{8, 8, 1}, Case{61, 47, 12}, Case{300, 200, 38}, Case{257, 300, 40},
                          Case{400, 120, 50}}) {
        for (const unsigned density : {1u, 4u, 8u, 15u, 16u}) {  // black pixels per 16
            BitImage image(c.Width, c.Height, c.BytesPerLine);
            // Padding holds noise too; it must not be read as ink.
            for (auto& byte : image.Pixels) byte = static_cast<unsigned char>(next());
            for (int y = 0; y < c.Height; ++y) {
                for (int x = 0; x < c.Width; ++x) {
                    if (next() % 16 < density) image.SetBlack(x, y);
                }
            }
            // Bars among the noise.
            DrawBars(image, 2, c.Height - 2, PostNetPattern(WithCheckDigit("20500")), BarStyle{4, 2, 14, 6});
            PostNetCandidate* list = nullptr;
            const int code = ReadPostNet(image.Pixels.data(), c.Width, c.Height, c.BytesPerLine, 1, 1, &list);
            // Nobody knows what noise may spell, so no particular text or count is expected, only
            // that a negative code is -1.
            EXPECT_TRUE(code >= 0 || code == -1 || code == 20) << code;
            // The caller owns the nodes and frees them one at a time. Next is copied first because
            // the node must not be read after TrackedFree.
            while (list != nullptr) {
                PostNetCandidate* following = list->Next;
                EXPECT_EQ(list->Decoded, 1);
                // The longest PostNet content is 11 digits, once the check digit is left out.
                EXPECT_LT(list->TextLength, 12);
                runtime::TrackedFree(list);
                list = following;
            }
        }
    }
}

TEST_F(PostNetReader, CompactRecordsCarryTheDigits) {
    BitImage page = Page();
    Paste(page, LoadPbm(FixturePath("postnet/postnet_55431234512_s2_r180.pbm")), 100, 450);
    BarcodeRequest request{};
    request.ImageWidth = page.Width;
    request.ImageHeight = page.Height;
    request.ImageBytesPerLine = page.BytesPerLine;
    request.ImagePixels = page.Pixels.data();
    request.ImageBitsPerPixel = 1;
    request.SymbologyMask = kPostNet;
    request.ResultCapacity = 2;
    // Zeroed and passed without a selector, unlike in Recognise; the call then fills
    // BarcodeResultCompact records.
    BarcodeResultCompact results[2] = {};
    ASSERT_EQ(TALV_ProcessBarcode(&request, results), 0);
    ASSERT_EQ(request.ResultCount, 1);
    EXPECT_STREQ(results[0].Text, "55431234512");
    EXPECT_STREQ(results[0].SymbologyName, "PostNet");
    EXPECT_EQ(results[0].SymbologyType, kPostNet);
    EXPECT_EQ(results[0].CheckOk, 1);
    // A half turn may be given as 180 or -180, and both name the same direction.
    EXPECT_EQ(std::abs(results[0].Angle), 180);
}

TEST_F(PostNetReader, ASymbolReadFromTwoBandsIsReportedOnce) {
    // A white row 4 pixels above the baseline cuts stubs off the bars: the
    // cross-section shows two bands, and each reads the whole symbol.
    BitImage image(600, 200);
    const BarStyle style{12, 5, 32, 13};
    DrawBars(image, 50, 150, PostNetPattern(WithCheckDigit("20500")), style);
    // A set bit is white, and the leftmost pixel of a byte is its highest bit. The bars end in row
    // 149, so whitening row 146 leaves stubs in rows 147 to 149.
    for (int x = 0; x < image.Width; ++x) image.Pixels[146 * image.BytesPerLine + x / 8] |= 0x80 >> (x % 8);
    PostNetCandidate* list = nullptr;
    // The return value is not the length of the list: it is 2 here, while the list holds one node.
    EXPECT_EQ(ReadPostNet(image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 1, 1, &list), 2);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->Text, "20500");
    // An EXPECT, not an ASSERT, so that the loop below still frees the nodes if there are more
    // than one.
    EXPECT_EQ(list->Next, nullptr);
    while (list != nullptr) {
        PostNetCandidate* following = list->Next;
        runtime::TrackedFree(list);
        list = following;
    }
}

TEST_F(PostNetReader, AnEmptyPageYieldsAnEmptyList) {
    BitImage page = Page();
    PostNetCandidate* list = nullptr;
    // The address blocks put ink on the page, so only a code that is not negative is required; the
    // empty list is what shows that nothing was read.
    EXPECT_GE(ReadPostNet(page.Pixels.data(), page.Width, page.Height, page.BytesPerLine, 1, 1, &list), 0);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
}  // namespace talv::testing
