// EAN/UPC prints the decoding lines of a candidate cannot read, read by the
// row scan of the boxes where bars were seen: zint symbols scaled to
// modules of one and a half to two pixels (edges rounded alike on every
// row), with ink spread, thin bars, holes, bars cut short and turns that
// leave no row across the whole symbol, and what must stay unread (the
// halves of an EAN 13 asked for as the shorter symbologies).
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "endtoend/fixture_reading.h"
#include "endtoend/harsh_variants.h"
#include "endtoend/pose_survey.h"

namespace talv::endtoend {
namespace {

constexpr std::int32_t kBothOrientations = 0;
constexpr std::int32_t kBlackBars = 2;

// The image scaled by factor: each new pixel is black when at least
// threshold of the source area under it is.
BitImage Scale(const BitImage& source, double factor, double threshold = 0.5) {
    const int width = std::max(1, static_cast<int>(source.Width * factor));
    const int height = std::max(1, static_cast<int>(source.Height * factor));
    BitImage out(width, height);
    const double step = 1.0 / factor;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double x0 = x * step, x1 = x0 + step, y0 = y * step, y1 = y0 + step;
            double black = 0, area = 0;
            for (int sy = static_cast<int>(y0); sy < std::min<double>(std::ceil(y1), source.Height); ++sy) {
                const double hy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = static_cast<int>(x0); sx < std::min<double>(std::ceil(x1), source.Width); ++sx) {
                    const double a = (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0)) * hy;
                    area += a;
                    if (source.IsBlack(sx, sy)) black += a;
                }
            }
            if (area > 0 && black >= threshold * area) out.SetBlack(x, y);
        }
    }
    return out;
}

// The rows from top share to bottom share kept.
BitImage Rows(const BitImage& image, double top, double bottom) {
    const int from = static_cast<int>(image.Height * top), to = static_cast<int>(image.Height * bottom);
    BitImage out(image.Width, to - from);
    for (int y = from; y < to; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (image.IsBlack(x, y)) out.SetBlack(x, y - from);
        }
    }
    return out;
}

struct Distortion {
    const char* Label;
    std::function<BitImage(const BitImage&)> Make;
};

// From the fixtures drawn at three pixels per module.
std::vector<Distortion> Distortions() {
    return {
        {"1.7 px modules", [](const BitImage& i) { return Scale(i, 0.56); }},
        {"1.7 px modules, ink spread", [](const BitImage& i) { return Scale(i, 0.56, 0.35); }},
        {"1.7 px modules, thin bars", [](const BitImage& i) { return Scale(i, 0.56, 0.6); }},
        {"1.6 px modules, ink spread", [](const BitImage& i) { return Scale(i, 0.53, 0.35); }},
        {"1.9 px modules, thin bars", [](const BitImage& i) { return Scale(i, 0.63, 0.65); }},
        {"2 px modules, ink spread", [](const BitImage& i) { return Scale(i, 0.66, 0.35); }},
        {"1.7 px modules, holes", [](const BitImage& i) {
             BitImage out = Scale(i, 0.56);
             Blot(out, 6, 2, false, 7);
             return out;
         }},
        {"1.7 px modules, short bars", [](const BitImage& i) { return Rows(Scale(i, 0.56), 0.2, 0.7); }},
        {"2 px modules, turned 14 degrees", [](const BitImage& i) { return Rotate(Scale(i, 0.66), 14.0); }},
        {"2 px modules, turned -11 degrees", [](const BitImage& i) { return Rotate(Scale(i, 0.66), -11.0); }},
    };
}

// Columns [from, to) of the image pasted into a white one with margin
// pixels each side.
BitImage Columns(const BitImage& image, int from, int to, int margin) {
    BitImage out(to - from + 2 * margin, image.Height);
    for (int y = 0; y < image.Height; ++y) {
        for (int x = from; x < to; ++x) {
            if (image.IsBlack(x, y)) out.SetBlack(x - from + margin, y);
        }
    }
    return out;
}

// First and last column holding a black pixel.
std::pair<int, int> InkColumns(const BitImage& image) {
    int first = image.Width, last = -1;
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            if (!image.IsBlack(x, y)) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    return {first, last};
}

int Decoded(const Read& read) {
    int n = 0;
    for (const BarcodeResult& r : read.Results) n += r.SymbologyType != 0 ? 1 : 0;
    return n;
}

using RetailScan = testing::LibraryTest;

// Every case reads exactly its symbol or nothing; the decoding lines alone
// read about half of them, the row scan most (UPC E, whose digits must
// each fit closely, least).
TEST_F(RetailScan, ReadsSmallModulesInkSpreadHolesAndShortBars) {
    int read = 0, tried = 0;
    for (const FixtureCase& c : LoadCases("retail")) {
        if (!c.File.ends_with("_m3") || c.Results.size() != 1) continue;
        const BitImage image = LoadImage(c);
        for (const Distortion& d : Distortions()) {
            const Read r = Recognise(d.Make(image), c.Mask, kBothOrientations, kBlackBars);
            ++tried;
            const std::string mismatch = Mismatch(r, c.Results);
            if (mismatch.empty()) ++read;
            else EXPECT_EQ(Decoded(r), 0) << c.File << ", " << d.Label << ": " << mismatch;
        }
    }
    ASSERT_EQ(tried, 14 * 10);
    EXPECT_GE(read, 3 * tried / 4);
}

// Beside a main symbol read, its add-on read the same way (the decoding
// lines alone read both in under a third of these cases); whatever is read
// is one of the fixture's results.
TEST_F(RetailScan, ReadsAddOnsBesideTheirSymbol) {
    int both = 0, tried = 0;
    for (const FixtureCase& c : LoadCases("retail")) {
        if (!c.File.ends_with("_m3") || c.Results.size() != 2) continue;
        const BitImage image = LoadImage(c);
        for (const Distortion& d : Distortions()) {
            const Read r = Recognise(d.Make(image), c.Mask, kBothOrientations, kBlackBars);
            ++tried;
            const std::string mismatch = Mismatch(r, c.Results);
            if (mismatch.empty()) {
                ++both;
                continue;
            }
            // What was read is one of the fixture's results.
            for (const BarcodeResult& res : r.Results) {
                if (res.SymbologyType == 0) continue;
                bool expected = false;
                for (const ExpectedResult& e : c.Results) expected = expected || e.Text == res.Text;
                EXPECT_TRUE(expected) << c.File << ", " << d.Label << ": " << Describe(r);
            }
        }
    }
    ASSERT_EQ(tried, 8 * 10);
    EXPECT_GE(both, 3 * tried / 8);
}

// An EAN 13 or UPC-A holds the guards and digits of the shorter
// symbologies (a UPC E from its end guard back to a wide space inside it,
// an EAN 8 over its centre); asked for those alone, neither its halves with
// quiet zones round them nor the whole symbol reads as one.
TEST_F(RetailScan, PartsOfALongerSymbolAreNotReadAsAShorterOne) {
    constexpr std::uint32_t kShorter = 0x2000 | 0x8000;
    int tried = 0;
    for (const FixtureCase& c : LoadCases("retail")) {
        if (!c.File.ends_with("_m3") || c.Results.size() != 1) continue;
        if (!c.File.starts_with("ean13_") && !c.File.starts_with("upca_")) continue;
        for (const double factor : {0.53, 0.56, 0.66, 1.0}) {
            const BitImage image = Scale(LoadImage(c), factor);
            const auto [first, last] = InkColumns(image);
            const int centre = first + static_cast<int>(47.5 * (last + 1 - first) / 95.0);
            const BitImage halves[] = {Columns(image, first, centre, 30), Columns(image, centre, last + 1, 30)};
            const Read whole = Recognise(image, kShorter, kBothOrientations, kBlackBars);
            EXPECT_EQ(Decoded(whole), 0) << c.File << " scaled " << factor << ": " << Describe(whole);
            ++tried;
            for (const BitImage& half : halves) {
                for (const std::uint32_t mask : {kShorter, 0u}) {
                    const Read r = Recognise(half, mask, kBothOrientations, kBlackBars);
                    EXPECT_EQ(Decoded(r), 0) << c.File << " scaled " << factor << ", half " << (&half - halves)
                                             << ", mask " << mask << ": " << Describe(r);
                    ++tried;
                }
            }
        }
    }
    EXPECT_EQ(tried, 7 * 4 * 5);
}

// Short symbols of two-pixel modules turned far (by more than their bars
// are tall against their length) show the search only two agreeing lines;
// the closer lines of the skew search see three, and the row scan of that
// box reads them.  Text strokes show three such lines as well, and those
// boxes are left out: these must still be read.
TEST_F(RetailScan, ShortSymbolsTurnedFarAreReadFromTheSkewSearch) {
    int read = 0, tried = 0;
    for (const FixtureCase& c : LoadCases("retail")) {
        if (!c.File.ends_with("_m2") || c.Results.size() != 1) continue;
        if (!c.File.starts_with("ean8_") && !c.File.starts_with("upce_")) continue;
        const BitImage image = LoadImage(c);
        for (const int angle : {38, 45, 315}) {
            const Read r = Recognise(PosedImage(image, angle, false), c.Mask, kBothOrientations, kBlackBars);
            ++tried;
            const std::string mismatch = Mismatch(r, c.Results);
            if (mismatch.empty()) ++read;
            else EXPECT_EQ(Decoded(r), 0) << c.File << ", turned " << angle << ": " << mismatch;
        }
    }
    ASSERT_EQ(tried, 7 * 3);
    EXPECT_GE(read, tried / 2);
}

// The single-symbol fixtures of three pixels per module whose names start
// with one of prefixes, scaled to modules of 1.6 to 2 pixels at several
// ink thresholds (alike on every row); each must read exactly its symbol
// or nothing.  Returns the reads and the cases tried.
std::pair<int, int> ReadScaledFixtures(std::initializer_list<std::string_view> prefixes) {
    int read = 0, tried = 0;
    for (const FixtureCase& c : LoadCases("retail")) {
        if (!c.File.ends_with("_m3") || c.Results.size() != 1) continue;
        if (std::none_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return c.File.starts_with(p); })) {
            continue;
        }
        const BitImage image = LoadImage(c);
        for (const double factor : {0.53, 0.56, 0.63, 0.66}) {
            for (const double ink : {0.35, 0.5, 0.65}) {
                const Read r = Recognise(Scale(image, factor, ink), c.Mask, kBothOrientations, kBlackBars);
                ++tried;
                const std::string mismatch = Mismatch(r, c.Results);
                if (mismatch.empty()) ++read;
                else EXPECT_EQ(Decoded(r), 0) << c.File << " scaled " << factor << ", ink " << ink << ": " << mismatch;
            }
        }
    }
    return {read, tried};
}

// UPC E so scaled: each edge rounds to the pixel raster, so a digit's own
// distances lie up to two thirds of a module from its pattern on every row
// and in their mean, farther than a UPC E digit may lie alone; every edge
// still lies within half a pixel of the symbol's module grid.
TEST_F(RetailScan, UpcEOfModulesUnderTwoPixelsIsReadOnItsModuleGrid) {
    const auto [read, tried] = ReadScaledFixtures({"upce_0"});
    ASSERT_EQ(tried, 4 * 4 * 3);
    EXPECT_GE(read, 3 * tried / 4);
}

// EAN 13 and UPC-A so scaled: a digit whose distances each row leaves
// between two patterns is read by no row, only by the mean widths, and two
// such digits need the symbol's module grid to confirm them.
TEST_F(RetailScan, LongSymbolsOfModulesUnderTwoPixelsAreConfirmedByTheirModuleGrid) {
    const auto [read, tried] = ReadScaledFixtures({"ean13_", "upca_"});
    ASSERT_EQ(tried, 7 * 4 * 3);
    EXPECT_GE(read, 4 * tried / 5);
}

// Two EAN 13 symbols that differ in two right-hand digits whose change
// leaves the check digit as it is (4006381333931 and 4006381403931), mixed
// by rows: half the rows hold the first's seventh digit and the second's
// eighth, the other half the reverse, so no row holds a whole symbol and
// each of the two digits is split evenly between two classes.  A check
// digit asked to choose among those candidates (and the mean widths of the
// mixed rows) can fit a text printed on no row, as 4006381713931 was; what
// is read must be one of the two symbols, or nothing.
TEST_F(RetailScan, DigitsSplitAcrossRowsAreNotChosenByTheCheck) {
    const BitImage first = testing::LoadPbm(testing::FixturePath("retail/ean13_400638133393_m3.pbm"));
    const BitImage second = testing::LoadPbm(testing::FixturePath("retail/mixed_rows_400638140393_m3.pbm"));
    ASSERT_EQ(first.Width, second.Width);
    ASSERT_EQ(first.Height, second.Height);
    // The right-hand digits start 50 modules of 3 pixels after the guard.
    const int guard = InkColumns(first).first;
    const int seventh = guard + 3 * 50, eighth = seventh + 3 * 7, past = eighth + 3 * 7;
    for (const int period : {10, 6, 4}) {
        BitImage mixed(first.Width, first.Height);
        for (int y = 0; y < mixed.Height; ++y) {
            const bool upper = y % period < period / 2;
            for (int x = 0; x < mixed.Width; ++x) {
                const bool fromSecond = upper ? x >= seventh && x < eighth : x >= eighth && x < past;
                if ((fromSecond ? second : first).IsBlack(x, y)) mixed.SetBlack(x, y);
            }
        }
        for (const double factor : {0.56, 0.6, 0.66}) {
            for (const std::uint32_t mask : {0x1000u, 0u}) {
                const Read r = Recognise(Scale(mixed, factor), mask, kBothOrientations, kBlackBars);
                for (const BarcodeResult& res : r.Results) {
                    if (res.SymbologyType == 0) continue;
                    const std::string text = res.Text;
                    EXPECT_TRUE(text == "4006381333931" || text == "4006381403931")
                        << "rows mixed every " << period << ", scaled " << factor << ", mask " << mask << ": "
                        << Describe(r);
                }
            }
        }
    }
}

}  // namespace
}  // namespace talv::endtoend
