// Code 128 (code sets A, B, C, switches and shifts), GS1-128 and Code 93
// symbols made by zint at 2, 3 and 4 pixels per module, read through the
// exported recognition call upright, turned, inverted and on a page; worn
// prints read through the direct width fit; clutter gives nothing.
#include <gtest/gtest.h>

#include <string>

#include "endtoend/recognise.h"
#include "symbologies/code128_patterns.h"

namespace talv {
namespace {

using namespace testing::endtoend;
using testing::BitImage;

std::vector<Expected> Cases() {
    return LoadExpected("code128/expected.tsv");
}

BitImage Load(const Expected& e) {
    return testing::LoadPbm(testing::FixturePath("code128/" + e.File + ".pbm"));
}

// Every row repeated: the bars grow taller.
BitImage Taller(const BitImage& image, int factor) {
    BitImage out(image.Width, image.Height * factor);
    for (int y = 0; y < out.Height; ++y) {
        std::copy_n(&image.Pixels[static_cast<std::size_t>(y / factor) * image.BytesPerLine], image.BytesPerLine,
                    &out.Pixels[static_cast<std::size_t>(y) * out.BytesPerLine]);
    }
    return out;
}

// Exactly the expected symbol and nothing else.
void ExpectOnly(const Read& read, const Expected& e, const std::string& how) {
    EXPECT_EQ(CountOf(read, e.Name, e.Text), 1) << e.File << " " << how << ": " << Describe(read);
    EXPECT_EQ(read.Results.size(), 1u) << e.File << " " << how << ": " << Describe(read);
    for (const auto& r : read.Results) EXPECT_EQ(r.CheckOk, e.CheckOk) << e.File << " " << how;
}

using Code128EndToEnd = testing::LibraryTest;

TEST_F(Code128EndToEnd, EveryFixtureUprightTurnedAndInverted) {
    const auto cases = Cases();
    ASSERT_EQ(cases.size(), 41u);
    for (const Expected& e : cases) {
        const BitImage image = Load(e);
        ExpectOnly(Recognise(image, {e.Mask, 2, 2}), e, "upright");
        ExpectOnly(Recognise(testing::endtoend::Turn90(image), {e.Mask, 0, 2}), e, "turned 90");
        const Read inverted = Recognise(Invert(image), {e.Mask, 2, 1});
        ExpectOnly(inverted, e, "inverted");
        for (const auto& r : inverted.Results) EXPECT_EQ(r.WhiteBars, 1) << e.File;
    }
}

TEST_F(Code128EndToEnd, TurnedByAFewDegrees) {
    for (const Expected& e : Cases()) {
        const BitImage image = Load(e);
        for (double degrees : {3.0, -4.0, 5.0, -6.0}) {
            ExpectOnly(Recognise(Rotate(image, degrees), {e.Mask, 2, 2}), e, "turned " + std::to_string(degrees));
        }
        // Steeper angles need taller bars: the raster search confirms a
        // candidate on parallel lines 10 pixels apart, and over the ten bars
        // of its first line a turned bar drifts by up to a fifth of their
        // length.  With the fixtures' 40-pixel bars a short symbol turned by
        // 7 degrees is not confirmed, and the measuring line of a long one
        // runs off the bars; three times taller they read.
        for (double degrees : {7.0, -9.0}) {
            ExpectOnly(Recognise(Rotate(Taller(image, 3), degrees), {e.Mask, 2, 2}), e,
                       "taller, turned " + std::to_string(degrees));
        }
        // A quarter turn and a few degrees more, read in the vertical pass.
        ExpectOnly(Recognise(Rotate(testing::endtoend::Turn90(image), 5.0), {e.Mask, 1, 2}), e, "turned 95");
    }
}

TEST_F(Code128EndToEnd, AllLinearSymbologiesEnabledStillReadOnlyTheSymbol) {
    for (const Expected& e : Cases()) {
        ExpectOnly(Recognise(Load(e), {0x7FFFF, 0, 0}), e, "all symbologies, any colour");
    }
}

TEST_F(Code128EndToEnd, Gs1NeedsTheEan128Bit) {
    for (const Expected& e : Cases()) {
        const BitImage image = Load(e);
        if (e.Name == "EAN 128") {
            ExpectOnly(Recognise(image, {0x40000, 2, 2}), e, "EAN 128 bit");
            ExpectOnly(Recognise(image, {0x40800, 2, 2}), e, "both bits");
            const Read refused = Recognise(image, {0x800, 2, 2});
            EXPECT_EQ(Decoded(refused), 0) << e.File << ": " << Describe(refused);
        } else if (e.Name == "Code 128") {
            // A plain symbol read with only the EAN 128 bit is still Code 128.
            ExpectOnly(Recognise(image, {0x40000, 2, 2}), e, "EAN 128 bit only");
        }
    }
}

TEST_F(Code128EndToEnd, OnAnA4Page) {
    int index = 0;
    for (const Expected& e : Cases()) {
        if (e.File.find("_m3") != std::string::npos) continue;  // the other widths suffice here
        const BitImage symbol = Load(e);
        const int left = 100 + (index * 97) % (kA4Width - symbol.Width - 200);
        const int top = 300 + (index * 331) % 1600;
        ++index;
        const BitImage page = ClutterPage(&symbol, left, top, static_cast<unsigned>(index));
        ExpectOnly(Recognise(page, {0x40C00, 0, 2}), e, "on a page");
    }
}

// Module widths of a Code 128 symbol from its values (start first, check
// character computed).
std::string Code128Modules(int start, const std::vector<int>& values) {
    std::string modules(symbologies::kCode128Patterns[start]);
    long sum = start;
    for (std::size_t i = 0; i < values.size(); ++i) {
        modules += symbologies::kCode128Patterns[values[i]];
        sum += static_cast<long>(i + 1) * values[i];
    }
    modules += symbologies::kCode128Patterns[sum % 103];
    modules += symbologies::kCode128Stop;
    return modules;
}

// Set B values of a text.
std::vector<int> SetB(const std::string& text) {
    std::vector<int> values;
    for (char c : text) values.push_back(c - 32);
    return values;
}

TEST_F(Code128EndToEnd, InkSpreadPrintsAreReadThroughTheWidthFit) {
    const std::string text = "Spread 128";
    const std::string modules = Code128Modules(104, SetB(text));
    int moduleCount = 0;
    for (char c : modules) moduleCount += c - '0';
    struct Print {
        double Module;
        double Spread;
    };
    for (const Print p : {Print{2.0, 0.8}, Print{3.0, 1.2}, Print{3.0, -1.0}, Print{4.0, 1.8}, Print{4.0, -1.5}}) {
        testing::BarPattern pattern;
        pattern.Widths = testing::ModuleWidths(modules, p.Module);
        pattern.BarLength = 50.0;
        testing::DrawOptions options;
        options.Width = static_cast<int>(moduleCount * p.Module) + 80;
        options.Height = 110;
        options.InkSpread = p.Spread;
        const BitImage image = testing::DrawBars(pattern, options);
        const Read read = Recognise(image, {0x800, 0, 2});
        EXPECT_EQ(CountOf(read, "Code 128", text), 1)
            << "module " << p.Module << " spread " << p.Spread << ": " << Describe(read);
        EXPECT_EQ(read.Results.size(), 1u) << Describe(read);
    }
}

TEST_F(Code128EndToEnd, BlurredPrintsAreRead) {
    struct Blur {
        const char* Width;
        double Sigma;
        double Threshold;
    };
    // Every Code 128 fixture of the width, blurred by about half a module.
    // Not here: blur of more than half a module thresholded off the middle
    // (say 0.6 module and 0.4): the widest elements of some symbols then
    // exceed the quiet-zone limit, 2.75 mean spaces or 3.5 mean bars of the
    // search line, and the code is measured as two halves.
    for (const Blur b : {Blur{"_m4", 2.0, 0.5}, Blur{"_m4", 2.5, 0.5}, Blur{"_m3", 1.5, 0.5}, Blur{"_m2", 1.0, 0.4},
                         Blur{"_m2", 1.0, 0.5}, Blur{"_m2", 1.0, 0.6}}) {
        for (const Expected& e : Cases()) {
            if (e.Name != "Code 128" || e.File.find(b.Width) == std::string::npos) continue;
            ExpectOnly(Recognise(Blurred(Load(e), b.Sigma, b.Threshold), {0x800, 0, 2}), e,
                       "blurred " + std::to_string(b.Sigma) + " " + std::to_string(b.Threshold));
        }
    }
    // Prints on which no decoding line classifies into a decodable width
    // string (see WidthFitReadsBlurredPrints): read through the width fit.
    for (const BlurredCase& c : FitOnlyCases()) {
        const Expected e{c.File, 0x800, "Code 128", c.Text, 1};
        ExpectOnly(Recognise(Blurred(Load(e), c.Sigma, c.Threshold), {0x800, 0, 2}), e, "blurred, fit only");
    }
    for (const BlurredCase& c : OverBlurredCases()) {
        const Expected e{c.File, 0x800, "Code 128", c.Text, 1};
        const Read read = Recognise(Blurred(Load(e), c.Sigma, c.Threshold), {0x800, 0, 2});
        EXPECT_EQ(Decoded(read), CountOf(read, e.Name, e.Text)) << c.File << ": " << Describe(read);
    }
}

// Code 93 patterns of the published symbology, values 0 to 46.
constexpr const char* kCode93[47] = {
    "131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114", "131211", "141111",
    "211113", "211212", "211311", "221112", "221211", "231111", "112113", "112212", "112311", "122112",
    "132111", "111123", "111222", "111321", "121122", "131121", "212112", "212211", "211122", "211221",
    "221121", "222111", "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
    "112131", "113121", "211131", "121221", "312111", "311121", "122211"};
constexpr const char* kCode93Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// Module widths of a Code 93 symbol with its checks; the character at
// damaged (if any) is printed as a pattern no character has.
std::string Code93Modules(const std::string& data, int damaged, std::string* text) {
    std::vector<int> values;
    for (char c : data) values.push_back(static_cast<int>(std::string(kCode93Chars).find(c)));
    auto check = [&](int wrap) {
        long sum = 0;
        for (std::size_t i = 0; i < values.size(); ++i) sum += values[i] * (1 + (values.size() - 1 - i) % wrap);
        return static_cast<int>(sum % 47);
    };
    values.push_back(check(20));
    values.push_back(check(15));
    *text = "";
    std::string modules = "111141";
    for (std::size_t i = 0; i < values.size(); ++i) {
        *text += kCode93Chars[values[i]];
        modules += static_cast<int>(i) == damaged ? "411111" : kCode93[values[i]];
    }
    return modules + "1111411";
}

// A character the lines cannot read is filled in when C and K both confirm
// it; an unreadable K has only C behind it and gives no result.
TEST_F(Code128EndToEnd, Code93WithAnUnreadableCharacterIsFilledIn) {
    // Data characters and C in turn.
    for (int damaged : {-1, 0, 2, 5, 6, 7}) {
        std::string text;
        testing::BarPattern pattern;
        pattern.Widths = testing::ModuleWidths(Code93Modules("TEST93", damaged, &text), 3.0);
        pattern.BarLength = 50.0;
        testing::DrawOptions options;
        options.Width = 400;
        options.Height = 100;
        const Read read = Recognise(testing::DrawBars(pattern, options), {0x400, 0, 2});
        if (damaged == 7) {
            EXPECT_EQ(Decoded(read), 0) << Describe(read);
            continue;
        }
        ASSERT_EQ(read.Results.size(), 1u) << "damaged " << damaged << ": " << Describe(read);
        EXPECT_EQ(read.Results[0].Text, text) << "damaged " << damaged;
        EXPECT_EQ(read.Results[0].CheckOk, 1) << "damaged " << damaged;
    }
}

// The other symbologies' fixtures hold nothing that reads as Code 128, EAN
// 128 or Code 93, upright or turned, and the other way round.
TEST_F(Code128EndToEnd, OtherSymbologiesGiveNoFalseReads) {
    int checked = 0;
    for (const Expected& e : LoadExpected("linear/expected.tsv")) {
        if ((e.Mask & 0x40C00) != 0) continue;
        const BitImage image = testing::LoadPbm(testing::FixturePath("linear/" + e.File + ".pbm"));
        for (const BitImage& view : {image, testing::endtoend::Turn90(image)}) {
            const Read read = Recognise(view, {0x40C00, 0, 0});
            EXPECT_EQ(Decoded(read), 0) << e.File << ": " << Describe(read);
        }
        ++checked;
    }
    EXPECT_GT(checked, 20);
    // And these fixtures read as nothing else.
    for (const Expected& e : Cases()) {
        const Read read = Recognise(Load(e), {0x7FFFF & ~0x40C00u, 0, 0});
        EXPECT_EQ(Decoded(read), 0) << e.File << ": " << Describe(read);
    }
}

TEST_F(Code128EndToEnd, ClutterPagesGiveNothing) {
    for (unsigned seed : {1u, 2u, 3u}) {
        const BitImage page = ClutterPage(nullptr, 0, 0, seed);
        for (std::int32_t colour : {2, 0}) {
            const Read read = Recognise(page, {0x40C00, 0, colour});
            EXPECT_EQ(read.Code, 0);
            EXPECT_TRUE(read.Results.empty()) << "seed " << seed << ": " << Describe(read);
        }
    }
}

}  // namespace
}  // namespace talv
