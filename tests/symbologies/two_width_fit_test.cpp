// The element-by-element two-width reading of pixel runs: zint's width
// strings of Codabar, Code 39 and Interleaved 2/5 drawn as pixel runs under
// the distortions that throw one pair of class limits for the whole line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "symbologies/code39.h"
#include "symbologies/line_fixture.h"
#include "symbologies/two_width_fit.h"

namespace talv::symbologies {
namespace {

struct Print {
    const char* Name;
    double Narrow;      // module at the start, pixels
    double Ratio;       // wide / narrow
    double Growth;      // module at the end / module at the start
    double BarSpread;   // pixels added to every bar and taken from every space
};

// Pixel runs of a width string: each edge placed at its true position and
// rounded to the pixel grid, bars widened by the spread.
std::vector<std::uint16_t> Draw(const std::string& widths, const Print& p) {
    double units = 0.0;
    for (char c : widths) units += c == '2' ? p.Ratio : 1.0;
    std::vector<std::uint16_t> runs;
    double at = 0.0, edge = 0.0;
    long previous = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const double w = widths[i] == '2' ? p.Ratio : 1.0;
        // The module grows linearly with the position along the symbol.
        const double module = p.Narrow * (1.0 + (p.Growth - 1.0) * (at + w / 2) / units);
        at += w;
        edge += w * module;
        const double shifted = edge + (i % 2 == 0 ? p.BarSpread / 2 : -p.BarSpread / 2);
        const long next = std::lround(shifted);
        runs.push_back(static_cast<std::uint16_t>(std::max(1L, next - previous)));
        previous = next;
    }
    return runs;
}

struct FitCase {
    Print Drawn;
    bool LineModule;   // read with one module for the line
    bool LocalModule;  // read with the module followed along the line
};

TEST(FitTwoWidthRuns, ReadsEveryElementUnderSpreadAndPerspective) {
    const FitCase cases[] = {
        {{"two-pixel modules", 2.0, 2.5, 1.0, 0.0}, true, false},
        {{"ink spread of a narrow module", 2.5, 3.0, 1.0, 1.6}, true, false},
        {{"thin bars", 3.0, 2.5, 1.0, -1.4}, true, false},
        {{"perspective 1.6", 2.0, 2.5, 1.6, 0.0}, true, false},
        {{"perspective 0.7 with spread", 3.5, 2.5, 0.7, 1.0}, true, false},
        // The module shrinking to a third along the symbol, as on a label
        // photographed at a steep angle, with thin bars.
        {{"perspective 0.33", 6.0, 2.5, 0.33, -0.5}, false, true},
    };
    const char* symbols[] = {"codabar_A_all_D", "codabar_A12345B", "code39_all_characters", "code39_AB_check",
                             "interleaved_long", "interleaved_check_12345"};
    for (const char* label : symbols) {
        const std::string widths = testing::ZintCaseNamed(label).Widths;
        for (const FitCase& c : cases) {
            for (const ModuleScale module : {ModuleScale::Line, ModuleScale::Local}) {
                if (!(module == ModuleScale::Line ? c.LineModule : c.LocalModule)) continue;
                for (const std::string& w : {widths, testing::Reversed(widths)}) {
                    const std::vector<std::uint16_t> runs = Draw(w, c.Drawn);
                    std::vector<char> out(runs.size() + 1, 'x');
                    const std::string what = std::string(label) + ", " + c.Drawn.Name +
                                             (module == ModuleScale::Line ? ", line module" : ", local module");
                    ASSERT_TRUE(FitTwoWidthRuns(runs.data(), runs.size(), out.data(), out.size(), module)) << what;
                    EXPECT_EQ(std::string(out.data()), w) << what;
                }
            }
        }
    }
}

TEST(FitTwoWidthRuns, RefusesLinesWithoutTwoWidths) {
    char out[64];
    // Too short to judge, and one colour of one width only.
    const std::vector<std::uint16_t> shortLine(10, 2);
    EXPECT_FALSE(FitTwoWidthRuns(shortLine.data(), shortLine.size(), out, sizeof out));
    std::vector<std::uint16_t> flatSpaces;
    for (int i = 0; i < 31; ++i) flatSpaces.push_back(static_cast<std::uint16_t>(i % 2 == 1 ? 3 : (i % 4 == 0 ? 2 : 6)));
    EXPECT_FALSE(FitTwoWidthRuns(flatSpaces.data(), flatSpaces.size(), out, sizeof out));
    // A string and its terminator must fit the output.
    const std::vector<std::uint16_t> runs = Draw(testing::ZintCaseNamed("codabar_A12345B").Widths, {"", 2, 2.5, 1, 0});
    std::vector<char> small(runs.size());
    EXPECT_FALSE(FitTwoWidthRuns(runs.data(), runs.size(), small.data(), small.size()));
    // A local module is not followed where it hardly changes.
    std::vector<char> room(runs.size() + 1);
    EXPECT_TRUE(FitTwoWidthRuns(runs.data(), runs.size(), room.data(), room.size(), ModuleScale::Line));
    EXPECT_FALSE(FitTwoWidthRuns(runs.data(), runs.size(), room.data(), room.size(), ModuleScale::Local));
    // Noise of a few pixels either side of one width is one width.
    std::vector<std::uint16_t> noisy;
    for (int i = 0; i < 31; ++i) noisy.push_back(static_cast<std::uint16_t>(3 + i % 3 / 2 + (i % 2 == 0 && i % 6 == 0 ? 6 : 0)));
    EXPECT_FALSE(FitTwoWidthRuns(noisy.data(), noisy.size(), out, sizeof out));
}

}  // namespace
}  // namespace talv::symbologies

namespace talv::symbologies {
namespace {

std::string FittedCode39(const std::vector<std::uint16_t>& runs) {
    std::vector<char> out(runs.size() + 8);
    if (!FitCode39Runs(runs.data(), runs.size(), out.data(), out.size())) return "refused";
    return out.data();
}

// *A1B* as Code 39 width digits (wide twice the narrow), characters
// joined by narrow gaps.
const std::string kCode39Line =
    "121121211" "1" "211112112" "1" "211211112" "1" "112112112" "1" "121121211";

TEST(FitCode39Runs, ReadsCharactersWhoseModuleChangesAlongTheSymbol) {
    for (const auto& [from, to] : {std::pair{2.3, 1.7}, std::pair{1.7, 2.3}, std::pair{3.0, 2.0}}) {
        EXPECT_EQ(FittedCode39(testing::DrawnRuns(kCode39Line, from, to)), kCode39Line) << from << " " << to;
    }
}

TEST(FitCode39Runs, RefusesLinesItCannotSplitSafely) {
    // One module along the whole line: the classes of the line read it.
    EXPECT_EQ(FittedCode39(testing::DrawnRuns(kCode39Line, 2.0, 2.0)), "refused");
    std::vector<std::uint16_t> runs = testing::DrawnRuns(kCode39Line, 3.0, 2.0);
    // A narrow element as wide as the wide ones: four widest of nine.
    std::vector<std::uint16_t> tie = runs;
    tie[11] = tie[10];
    // One wide element far wider than the other two, as noise makes them.
    std::vector<std::uint16_t> blot = runs;
    blot[10] = static_cast<std::uint16_t>(blot[10] * 2);
    // A gap wider than any element: two symbols side by side.
    std::vector<std::uint16_t> gap = runs;
    gap[19] = 20;
    for (const auto& r : {tie, blot, gap}) EXPECT_EQ(FittedCode39(r), "refused");
}

}  // namespace
}  // namespace talv::symbologies
