// The edge-distance reading of EAN/UPC lines: small modules, ink spread and
// a module width that changes along the line, which the width classes of a
// whole line cannot separate.
#include "linear/retail_width_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace talv::linear {
namespace {

// Module strings of zint symbols (see tests/symbologies/zint_widths.inc).
const std::string kEan13 = "11132111123111414113121122211111141114111411311214112221111";
const std::string kEan8 = "1113112111414111213111111231321113121132111";
const std::string kUpcE = "111231121221321221211142221111111";
const std::string kAddOn5 = "1121321112122112311113112111231";
const std::string kAddOn2 = "1122221112122";

struct FitLine {
    std::vector<std::uint16_t> Runs;
    ScanLine Line{};
    CodeEntry Entry{};
    char Widths[400] = {};

    explicit FitLine(const std::vector<int>& runs) {
        Runs.assign(runs.begin(), runs.end());
        Runs.resize(400);
        Line.Runs = Runs.data();
        Line.Capacity = 400;
        Line.RunCount = static_cast<std::uint16_t>(runs.size());
        Entry.Widths = Widths;
    }
    int Fit() { return FitRetailWidths(&Entry, &Line); }
};

struct Print {
    double Module;  // pixels per module at the first bar
    double Growth;  // relative change of the module over the symbol
    double Spread;  // pixels each bar gains and each space loses
};

// Pixel runs of a module string whose edges fall at rounded positions.
std::vector<int> Pixels(const std::string& modules, const Print& p) {
    double total = 0;
    for (char c : modules) total += c - '0';
    std::vector<int> runs;
    double at = 0, previous = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        at += modules[i] - '0';
        // The module grows linearly along the symbol: positions follow its
        // integral.
        const double x = p.Module * (at + p.Growth * at * at / (2 * total));
        const double edge = std::round(x + (i % 2 == 0 ? p.Spread : -p.Spread));
        const double end = i + 1 == modules.size() ? std::round(x + p.Spread) : edge;
        runs.push_back(static_cast<int>(end - previous));
        previous = end;
    }
    return runs;
}

TEST(FitRetailWidths, ReadsSmallSpreadAndPerspectivePrints) {
    const Print prints[] = {
        {3.0, 0.0, 0.0}, {2.0, 0.0, 0.5}, {1.8, 0.0, 0.3}, {2.2, 0.35, 0.3}, {2.5, -0.15, -0.2}, {4.0, 0.6, 1.2},
    };
    for (const std::string* modules : {&kEan13, &kEan8, &kUpcE, &kAddOn5, &kAddOn2}) {
        for (const Print& p : prints) {
            const std::vector<int> runs = Pixels(*modules, p);
            FitLine line(runs);
            ASSERT_EQ(line.Fit(), 0) << *modules << " " << p.Module << " " << p.Growth << " " << p.Spread;
            EXPECT_EQ(std::string(line.Widths), *modules) << p.Module << " " << p.Growth << " " << p.Spread;
            // Read the other way, the reversed string.
            std::vector<int> reversed(runs.rbegin(), runs.rend());
            FitLine back(reversed);
            ASSERT_EQ(back.Fit(), 0);
            EXPECT_EQ(std::string(back.Widths), std::string(modules->rbegin(), modules->rend()));
        }
    }
}

TEST(FitRetailWidths, SkipsStrayElementsBesideTheGuards) {
    std::vector<int> runs = Pixels(kEan13, {2.4, 0.1, 0.3});
    // A digit of the text before the start guard and a speck after the end.
    runs.insert(runs.begin(), {3, 2});
    runs.insert(runs.end(), {3, 1});
    FitLine line(runs);
    ASSERT_EQ(line.Fit(), 0);
    EXPECT_EQ(std::string(line.Widths), kEan13);
}

// The shorter symbols skip stray elements only past a quiet zone: bars a
// module or two beside a UPC E or EAN 8 are the rest of a longer symbol
// (whose parts can fit their guards and digits), while a speck or a digit
// of text some modules away is skipped as beside an EAN 13.
TEST(FitRetailWidths, ShorterSymbolsSkipStrayElementsOnlyPastAQuietZone) {
    struct Case {
        const std::string* Modules;
        int Gap;  // pixels of space between the symbol and two stray elements
        bool Before;
        bool Fits;
    };
    const Case cases[] = {
        {&kUpcE, 18, false, true},  {&kUpcE, 18, true, true},  {&kEan8, 16, false, true},
        {&kUpcE, 6, false, false},  {&kUpcE, 6, true, false},  {&kEan8, 9, false, false},
        {&kEan8, 12, true, false},  {&kAddOn5, 6, false, false},
    };
    for (const Case& c : cases) {
        std::vector<int> runs = Pixels(*c.Modules, {3.0, 0.0, 0.0});
        if (c.Before) runs.insert(runs.begin(), {6, c.Gap});
        else runs.insert(runs.end(), {c.Gap, 6});
        FitLine line(runs);
        const bool fits = line.Fit() == 0 && std::string(line.Widths) == *c.Modules;
        EXPECT_EQ(fits, c.Fits) << *c.Modules << " gap " << c.Gap << (c.Before ? " before" : " after") << ": "
                                << line.Widths;
    }
}

TEST(FitRetailWidths, RefusesLinesThatAreNoRetailSymbol) {
    // A broken guard, a digit whose distances fit no pattern, the wrong
    // element count, and uniform bars.
    std::vector<int> guard = Pixels(kEan13, {3.0, 0.0, 0.0});
    guard[1] = 12;
    std::vector<int> digit = Pixels(kEan13, {3.0, 0.0, 0.0});
    digit[3] = 9, digit[4] = 9, digit[5] = 3, digit[6] = 3;
    std::vector<int> shorter = Pixels(kEan13, {3.0, 0.0, 0.0});
    shorter.resize(shorter.size() - 4);
    std::vector<int> uniform(59, 3);
    const std::vector<int>* cases[] = {&guard, &digit, &shorter, &uniform};
    for (int i = 0; i < 4; ++i) {
        FitLine line(*cases[i]);
        EXPECT_EQ(line.Fit(), -1) << i;
    }
}

// The module grid of a two-digit add-on's runs: the digits printed hold it
// however the print is spread, scaled or read, and a digit bent into its
// neighbour of the other set (which the parities pass) does not.  (A module
// changing by much along the add-on leaves no single grid.)
TEST(TwoDigitAddOnGridResidual, HoldsThePrintedDigitsAndNoBentOne) {
    std::vector<std::uint16_t> printed;
    for (int w : Pixels(kAddOn2, {1.8, -0.05, 0.3})) printed.push_back(static_cast<std::uint16_t>(w));
    std::vector<std::uint16_t> reversed(printed.rbegin(), printed.rend());
    std::vector<std::uint16_t> framed = {5, 9};  // a stray bar and the gap before the guard
    framed.insert(framed.end(), printed.begin(), printed.end());
    framed.insert(framed.end(), {9, 2, 4});
    // '47' (B 4 and B 7) as perspective and noise left it on one row: its
    // first digit's distances lie nearer A 3, and '37' passes the parities.
    const std::vector<std::uint16_t> bent = {1, 2, 4, 3, 6, 2, 1, 2, 2, 4, 1, 6, 1};
    struct Case {
        const std::vector<std::uint16_t>* Runs;
        const char* Text;
        bool OnGrid;
    };
    const Case cases[] = {
        {&printed, "12", true},  {&reversed, "12", true}, {&framed, "12", true},  {&printed, "13", false},
        {&printed, "42", false}, {&bent, "47", true},     {&bent, "37", false},   {&printed, "1", false},
        {&printed, "123", false}, {&printed, "1a", false},
    };
    for (const Case& c : cases) {
        const double residual =
            TwoDigitAddOnGridResidual(c.Runs->data(), static_cast<int>(c.Runs->size()), c.Text);
        EXPECT_EQ(residual <= kAddOnGridResidual, c.OnGrid) << c.Text << ": " << residual;
    }
    EXPECT_GT(TwoDigitAddOnGridResidual(printed.data(), 12, "12"), kAddOnGridResidual);
}

}  // namespace
}  // namespace talv::linear
