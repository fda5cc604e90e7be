// EAN 13 and UPC-A of modules from 1.6 to 2 pixels, as photos and low
// resolution scans print them: the zint fixtures of three pixels per
// module and bars 40 pixels tall, scaled down by area averaging at three ink
// thresholds and moved down by 0 to 4 rows, so that the five-row raster of
// the candidate search meets the top of their bars (21 to 27 pixels tall
// now) at every phase, level and turned by 1.5 degrees either way.  Each
// level one must be found by the search (a candidate or a box of bars for
// the row scan), nearly every turned one too, and each read must be its own
// text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "endtoend/fixture_reading.h"
#include "linear/candidate_search.h"
#include "linear/engine_fixture.h"

namespace talv::endtoend {
namespace {

constexpr std::int32_t kBothOrientations = 0;
constexpr std::int32_t kBlackBars = 2;

// Whether the horizontal pass of the candidate search finds a candidate or
// leaves a box of bars.
bool SearchFinds(const BitImage& image, std::uint32_t mask) {
    linear::testing::Engine e(image, mask);
    return linear::FindCandidate(&e.Image, e.Entry, &e.State) == linear::kOk || e.State.HintCount > 0;
}

bool NothingDecoded(const Read& r) {
    return std::none_of(r.Results.begin(), r.Results.end(), [](const BarcodeResult& b) { return b.SymbologyType != 0; });
}

struct WidthCase {
    double Module;    // pixels per module after scaling
    int ReadPercent;  // share of the variants read, at least
};

// The reads short of all at 1.6 and 1.7 pixels are found but not decoded.
constexpr WidthCase kWidths[] = {{1.6, 40}, {1.7, 65}, {1.8, 90}, {1.9, 100}, {2.0, 100}};

TEST(RetailModuleWidth, LongSymbolsOfModulesFrom16To2PixelsAreFoundAndRead) {
    const std::vector<FixtureCase> cases = LoadCases("retail");
    for (const WidthCase& w : kWidths) {
        int read = 0, tried = 0, turned = 0, turnedFound = 0;
        for (const FixtureCase& c : cases) {
            if (!c.File.ends_with("_m3") || c.Results.size() != 1) continue;
            if (!c.File.starts_with("ean13_") && !c.File.starts_with("upca_")) continue;
            const BitImage source = LoadImage(c);
            for (const double ink : {0.35, 0.5, 0.65}) {
                for (int top = 0; top < 5; ++top) {
                    const BitImage level = ScaledByArea(source, w.Module / 3.0, ink, top);
                    for (const double angle : {0.0, 1.5, -1.5}) {
                        const BitImage image = angle == 0.0 ? level : Rotate(level, angle);
                        const std::string label = c.File + ", " + std::to_string(w.Module) + " px modules, ink " +
                                                  std::to_string(ink) + ", " + std::to_string(top) +
                                                  " rows down, turned " + std::to_string(angle);
                        ++tried;
                        if (angle == 0.0) {
                            EXPECT_TRUE(SearchFinds(image, c.Mask)) << label;
                        } else {
                            ++turned;
                            turnedFound += SearchFinds(image, c.Mask) ? 1 : 0;
                        }
                        const Read r = Recognise(image, c.Mask, kBothOrientations, kBlackBars);
                        const std::string mismatch = Mismatch(r, c.Results);
                        if (mismatch.empty()) ++read;
                        else EXPECT_TRUE(NothingDecoded(r)) << label << ": " << mismatch;
                    }
                }
            }
        }
        ASSERT_EQ(tried, 7 * 3 * 5 * 3);
        EXPECT_GE(100 * turnedFound, 95 * turned) << w.Module << " px modules turned: found " << turnedFound;
        EXPECT_GE(100 * read, w.ReadPercent * tried) << w.Module << " px modules: " << read << " of " << tried;
    }
}

}  // namespace
}  // namespace talv::endtoend
