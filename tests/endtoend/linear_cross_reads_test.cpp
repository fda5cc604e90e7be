// No line of one symbology may decode as another: every linear fixture is
// read with every linear symbology requested and must give its own results
// only; pages of text-like clutter must give nothing.
#include <gtest/gtest.h>

#include "endtoend/fixture_reading.h"
#include "support/drawing.h"

namespace talv::endtoend {
namespace {

using LinearCrossReads = testing::LibraryTest;

std::vector<FixtureCase> AllLinearFixtures() {
    std::vector<FixtureCase> all;
    for (const char* folder : {"linear", "retail", "code25"}) {
        for (FixtureCase c : LoadCases(folder)) {
            // The older fixtures list only the add-on of a symbol printed
            // beside its main symbol.
            if (c.Folder == "linear" && c.File.find("addon") != std::string::npos) {
                c.Results.insert(c.Results.begin(), ExpectedResult{"EAN 13", "4006381333931", 1});
            }
            all.push_back(c);
        }
    }
    return all;
}

TEST_F(LinearCrossReads, EveryFixtureGivesOnlyItsOwnSymbology) {
    const auto cases = AllLinearFixtures();
    ASSERT_GE(cases.size(), 180u);
    for (const FixtureCase& c : cases) {
        const BitImage image = LoadImage(c);
        const std::vector<ExpectedResult> expected = UnderDefaultMask(c.Results);
        for (std::int32_t colour : {0, 2}) {
            const Read read = Recognise(image, 0, 0, colour);
            const std::string mismatch = Mismatch(read, expected);
            EXPECT_TRUE(mismatch.empty()) << c.Folder << "/" << c.File << " colour " << colour << ": " << mismatch;
        }
    }
}

TEST_F(LinearCrossReads, ClutterPagesGiveNothing) {
    struct Clutter {
        unsigned Seed;
        int GlyphHeight;
        bool Inverted;
    };
    const Clutter pages[] = {{1, 14, false}, {2, 20, false}, {3, 10, false}, {4, 28, false}, {5, 14, true}};
    for (const Clutter& p : pages) {
        BitImage page(1654, 2339);
        testing::DrawTextClutter(page, p.Seed, p.GlyphHeight);
        if (p.Inverted) page = Invert(page);
        for (std::int32_t colour : {0, 1, 2}) {
            const Read read = Recognise(page, 0, 0, colour);
            EXPECT_EQ(read.Code, 0);
            EXPECT_TRUE(read.Results.empty()) << "seed " << p.Seed << " glyphs " << p.GlyphHeight << " colour "
                                              << colour << ": " << Describe(read);
        }
    }
}

}  // namespace
}  // namespace talv::endtoend
