// The rules a linear read must pass before it is reported, end to end:
// quiet zones for symbologies without a mandatory check, one space width
// for IATA 2/5, no short two-width reads inside retail bars, the add-on
// gap, and what the confidence says.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endtoend/fixture_reading.h"
#include "support/drawing.h"
#include "symbologies/line_fixture.h"

namespace talv::endtoend {
namespace {

using symbologies::testing::ZintCaseNamed;

constexpr std::int32_t kHorizontal = 2;
constexpr std::int32_t kBlackBars = 2;
// Every two-width symbology: the Code 2/5 family, Data Logic, BCD Matrix,
// Code 32, Code 39 and Codabar.
constexpr std::uint32_t kTwoWidthBits = 0x3FF;

int CountOf(const Read& read, const std::string& name, const std::string& text) {
    int n = 0;
    for (const BarcodeResult& r : read.Results) n += name == r.SymbologyName && text == r.Text ? 1 : 0;
    return n;
}

int DecodedCount(const Read& read) {
    int n = 0;
    for (const BarcodeResult& r : read.Results) n += r.SymbologyType != 0 ? 1 : 0;
    return n;
}

// Pixel widths of a width string of narrow '1' and wide '2' elements.
std::vector<double> TwoWidthPixels(const std::string& widths, double narrow, double wide) {
    std::vector<double> out;
    for (char c : widths) out.push_back(c == '1' ? narrow : wide);
    return out;
}

BitImage Drawn(const std::vector<double>& widths, int width, int height = 90) {
    testing::BarPattern p;
    p.Widths = widths;
    p.BarLength = 50;
    testing::DrawOptions o;
    o.Width = width;
    o.Height = height;
    return testing::DrawBars(p, o);
}

using AcceptanceRules = testing::LibraryTest;

// A stray bar near either end of an Interleaved 2/5 symbol: within a few
// narrow widths it leaves no quiet zone and the symbol is not reported;
// beyond ten it is.
TEST_F(AcceptanceRules, TwoWidthReadsNeedQuietZones) {
    const std::string symbol = ZintCaseNamed("interleaved_check_1234567").Widths;
    struct Case {
        const char* Name;
        double GapBefore;  // narrow widths to a stray bar before the start; 0 for none
        double GapAfter;
        bool Reported;
    };
    const Case cases[] = {
        {"clear on both sides", 0, 0, true},
        {"a bar 3 narrow widths before the start", 3, 0, false},
        {"a bar 3 narrow widths behind the stop", 0, 3, false},
        {"a bar 5 narrow widths before the start", 5, 0, false},
        {"bars 14 narrow widths away", 14, 14, true},
    };
    constexpr double kNarrow = 3.0;
    for (const Case& c : cases) {
        std::vector<double> widths;
        if (c.GapBefore > 0) widths = {2 * kNarrow, c.GapBefore * kNarrow};
        const std::vector<double> code = TwoWidthPixels(symbol, kNarrow, 2.5 * kNarrow);
        widths.insert(widths.end(), code.begin(), code.end());
        if (c.GapAfter > 0) {
            widths.push_back(c.GapAfter * kNarrow);
            widths.push_back(2 * kNarrow);
        }
        const Read read = Recognise(Drawn(widths, 520), 0x2, kHorizontal, kBlackBars);
        EXPECT_EQ(CountOf(read, "Code 2/5 Interleaved", "12345670"), c.Reported ? 1 : 0) << c.Name << ": "
                                                                                        << Describe(read);
        EXPECT_EQ(DecodedCount(read), c.Reported ? 1 : 0) << c.Name << ": " << Describe(read);
    }
}

// Bars of the retail symbols hold runs that look like short two-width
// symbols; none may be reported, with or without the retail bits.
TEST_F(AcceptanceRules, NoTwoWidthReadsInsideRetailBars) {
    int seen = 0;
    for (const FixtureCase& c : LoadCases("retail")) {
        const BitImage image = LoadImage(c);
        for (const BitImage& posed : {image, Turn90(image), Rotate(image, 9.0)}) {
            const Read read = Recognise(posed, kTwoWidthBits, 0, kBlackBars);
            EXPECT_EQ(DecodedCount(read), 0) << c.File << ": " << Describe(read);
        }
        ++seen;
    }
    EXPECT_GE(seen, 20);
}

// Interleaved 2/5 has wide spaces, IATA 2/5 none: an Interleaved symbol
// asked for as IATA gives nothing, even where ink spread makes the spaces of
// some lines look alike.
TEST_F(AcceptanceRules, InterleavedIsNeverReadAsIata) {
    int seen = 0;
    for (const FixtureCase& c : LoadCases("code25")) {
        if (c.Results.empty() || c.Results[0].Name != "Code 2/5 Interleaved") continue;
        const BitImage image = LoadImage(c);
        for (int grow : {0, 1}) {
            BitImage inked = image;
            if (grow > 0) {
                for (int y = 0; y < image.Height; ++y) {
                    for (int x = 1; x < image.Width; ++x) {
                        if (image.IsBlack(x - 1, y)) inked.SetBlack(x, y);
                    }
                }
            }
            const Read read = Recognise(inked, 0x4, 0, kBlackBars);
            EXPECT_EQ(DecodedCount(read), 0) << c.File << " ink " << grow << ": " << Describe(read);
        }
        ++seen;
    }
    EXPECT_GE(seen, 10);
}

// An add-on is reported only 7 to 12 modules beside its main symbol.
TEST_F(AcceptanceRules, AddOnNeedsItsGap) {
    const std::string main = ZintCaseNamed("ean13_with_addon5").Widths;
    const std::string addOn = ZintCaseNamed("ean13_with_addon5_addon").Widths;
    constexpr double kModule = 3.0;
    struct Case {
        const char* Name;
        int Gap;  // modules between the main symbol and the add-on; 0: no main symbol
        bool Reported;
    };
    const Case cases[] = {
        {"gap of 7", 7, true}, {"gap of 9", 9, true}, {"gap of 12", 12, true},
        {"gap of 18", 18, false}, {"no main symbol", 0, false},
    };
    for (const Case& c : cases) {
        std::vector<double> widths;
        if (c.Gap > 0) {
            widths = testing::ModuleWidths(main, kModule);
            widths.push_back(c.Gap * kModule);
        }
        const std::vector<double> tail = testing::ModuleWidths(addOn, kModule);
        widths.insert(widths.end(), tail.begin(), tail.end());
        const Read read = Recognise(Drawn(widths, 560), 0x11000, kHorizontal, kBlackBars);
        EXPECT_EQ(CountOf(read, "Additional 5 Digit Code", "52495"), c.Reported ? 1 : 0) << c.Name << ": "
                                                                                         << Describe(read);
        EXPECT_EQ(CountOf(read, "EAN 13", "9780201379624"), c.Gap > 0 ? 1 : 0) << c.Name << ": " << Describe(read);
    }
}

// Confidence: 100 for a clean read on agreeing lines, lower when a single
// line was read, 0 for a candidate that was not decoded.
TEST_F(AcceptanceRules, ConfidenceTellsTheEvidence) {
    const BitImage clean = Drawn(testing::ModuleWidths(ZintCaseNamed("code128_Hello").Widths, 3.0), 400);
    Read read = Recognise(clean, 0x800, kHorizontal, kBlackBars);
    ASSERT_EQ(read.Results.size(), 1u) << Describe(read);
    EXPECT_EQ(read.Results[0].Confidence, 100);

    // Bars no decoder knows, reported with ShowAll as an unknown code.
    std::string unknown;
    for (int i = 0; i < 41; ++i) unknown += static_cast<char>('1' + (i * 7 % 5 == 0 ? 2 : i % 2));
    testing::Recognition request;
    request.Mask = 0x7FFFF;
    request.BarColour = kBlackBars;
    request.Orientation = kHorizontal;
    request.Capacity = 8;
    request.ShowAll = 1;
    const testing::Recognised shown = testing::RecogniseImage(Drawn(testing::ModuleWidths(unknown, 3.0), 400), request);
    int unknowns = 0;
    for (const BarcodeResult& r : shown.Results) {
        if (r.SymbologyType != 0) continue;
        ++unknowns;
        EXPECT_EQ(r.Confidence, 0) << r.SymbologyName;
    }
    EXPECT_GE(unknowns, 1);
}

}  // namespace
}  // namespace talv::endtoend
