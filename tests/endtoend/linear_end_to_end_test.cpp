// End-to-end reading of linear symbols drawn by an independent encoder:
// every fixture is read alone, turned by 90 degrees, inverted and on a page
// of text-like clutter, through the exported recognition call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "endtoend/recognise.h"
#include "support/library_fixture.h"
#include "support/poses.h"
#include "talvbarcd.h"

namespace talv {
namespace {

using testing::BitImage;
using testing::Invert;
using testing::Turn90;

using testing::endtoend::Describe;
using testing::endtoend::Expected;

std::vector<Expected> LoadExpected() {
    return testing::endtoend::LoadExpected("linear/expected.tsv");
}

// An A4 page at 200 dpi with rows of clutter text, the symbol in between.
BitImage Page(const BitImage* symbol, int left, int top) {
    BitImage page(1654, 2339);
    const BitImage clutter = testing::LoadPbm(testing::FixturePath("linear/clutter.pbm"));
    for (int y = 100; y + clutter.Height < page.Height - 100; y += 3 * clutter.Height) {
        // Drops a clutter row that would come within 20 pixels of the symbol's top or bottom: a
        // symbol 100 high at top 1200 keeps rows 1180 to 1319 free. Without a symbol every row
        // stays, and left and top are not used.
        if (symbol != nullptr && y + clutter.Height > top - 20 && y < top + symbol->Height + 20) continue;
        testing::PasteImage(page, clutter, 120, y);
    }
    if (symbol != nullptr) testing::PasteImage(page, *symbol, left, top);
    return page;
}

using Read = testing::Recognised;

Read Recognise(const BitImage& image, std::uint32_t mask, std::int32_t orientation, std::int32_t colour) {
    // Colour and orientation have the same type and stand here in the other order than in the
    // parameters, so a swap would still compile. The tests below pass colour 0 for unknown, 1 for
    // white bars and 2 for black bars, and orientation 2 for the horizontal pass alone.
    return testing::RecogniseImage(image, {mask, colour, orientation, 8});
}

bool Contains(const Read& read, const Expected& e) {
    for (const auto& r : read.Results) {
        if (e.Name == r.SymbologyName && e.Text == r.Text) {
            // Checked here and not in the condition above, so a read with the right text but the
            // wrong check state counts as found and still fails the running test. Other results
            // are passed over; a caller that must rule out extra reads has to count them itself.
            EXPECT_EQ(r.CheckOk, e.CheckOk) << e.File;
            return true;
        }
    }
    return false;
}

using LinearEndToEnd = testing::LibraryTest;

TEST_F(LinearEndToEnd, EveryFixtureUprightTurnedAndInverted) {
    const auto cases = LoadExpected();
    // Stops the test when the table comes back short, since the loop would otherwise pass with
    // little or nothing read.
    ASSERT_GT(cases.size(), 20u);
    for (const Expected& e : cases) {
        const BitImage image = testing::LoadPbm(testing::FixturePath("linear/" + e.File + ".pbm"));
        Read read = Recognise(image, e.Mask, 2, 2);
        EXPECT_TRUE(Contains(read, e)) << e.File << " upright: " << Describe(read);
        for (const auto& r : read.Results) EXPECT_EQ(r.WhiteBars, 0) << e.File;

        read = Recognise(Turn90(image), e.Mask, 0, 2);
        EXPECT_TRUE(Contains(read, e)) << e.File << " turned: " << Describe(read);
        // Counterpart of the read before it: the same turned image must not give the symbol with
        // the horizontal pass alone, which shows that orientation 0 is what found it.
        read = Recognise(Turn90(image), e.Mask, 2, 2);
        EXPECT_FALSE(Contains(read, e)) << e.File << " turned, horizontal pass only: " << Describe(read);

        const BitImage inverted = Invert(image);
        read = Recognise(inverted, e.Mask, 2, 1);
        EXPECT_TRUE(Contains(read, e)) << e.File << " inverted: " << Describe(read);
        for (const auto& r : read.Results) EXPECT_EQ(r.WhiteBars, 1) << e.File;
    }
}

TEST_F(LinearEndToEnd, UnknownBarColourReadsBothPolarities) {
    for (const Expected& e : LoadExpected()) {
        if (e.File.find("_s2") == std::string::npos) continue;
        const BitImage image = testing::LoadPbm(testing::FixturePath("linear/" + e.File + ".pbm"));
        Read read = Recognise(image, e.Mask, 0, 0);
        EXPECT_TRUE(Contains(read, e)) << e.File << " black bars, colour unknown: " << Describe(read);
        // White bars need the dark surroundings of a printed negative.
        BitImage framed(image.Width + 60, image.Height + 60);
        for (auto& byte : framed.Pixels) byte = 0;
        testing::PasteImage(framed, BitImage(image.Width, image.Height), 30, 30);
        BitImage negative = Invert(framed);
        testing::PasteImage(negative, image, 30, 30);
        // The frame was filled with zero bits, which are black, and the first inversion made it
        // white, so the symbol could be pasted in its normal colours. This second inversion turns
        // the whole into white bars on black, with 30 black pixels beyond the symbol on each side.
        negative = Invert(negative);
        read = Recognise(negative, e.Mask, 0, 0);
        EXPECT_TRUE(Contains(read, e)) << e.File << " white bars, colour unknown: " << Describe(read);
    }
}

TEST_F(LinearEndToEnd, OnAPageWithClutter) {
    for (const Expected& e : LoadExpected()) {
        const BitImage symbol = testing::LoadPbm(testing::FixturePath("linear/" + e.File + ".pbm"));
        const BitImage page = Page(&symbol, (1654 - symbol.Width) / 2, 1200);
        const Read read = Recognise(page, 0x7FFFF, 0, 2);
        const bool upcA = e.Name == "UPC Version A Code";
        Expected asRead = e;
        if (upcA) {
            // With EAN 13 enabled as well, a UPC-A symbol reads as EAN 13 with its leading 0.
            asRead.Name = "EAN 13";
            asRead.Text = "0" + e.Text;
        }
        EXPECT_TRUE(Contains(read, asRead)) << e.File << " on a page: " << Describe(read);
        // A symbol with an add-on gives two results, so two are allowed for every fixture; a third
        // fails.
        EXPECT_LE(read.Results.size(), 2u) << e.File << ": " << Describe(read);
    }
}

TEST_F(LinearEndToEnd, ClutterAloneGivesNothing) {
    const BitImage page = Page(nullptr, 0, 0);
    for (std::int32_t colour : {2, 0}) {
        const Read read = Recognise(page, 0x7FFFF, 0, colour);
        EXPECT_EQ(read.Code, 0);
        EXPECT_TRUE(read.Results.empty()) << Describe(read);
    }
}

TEST_F(LinearEndToEnd, AddOnIsReportedBesideItsMainSymbol) {
    for (const Expected& e : LoadExpected()) {
        if (e.File.find("addon") == std::string::npos) continue;
        const BitImage image = testing::LoadPbm(testing::FixturePath("linear/" + e.File + ".pbm"));
        const Read read = Recognise(image, e.Mask, 2, 2);
        EXPECT_TRUE(Contains(read, e)) << Describe(read);
        // The fixture's own entry is the add-on, so the main symbol is written out here, and an
        // add-on fixture with another main number would fail. Contains does not look at the mask.
        EXPECT_TRUE(Contains(read, {e.File, 0x1000, "EAN 13", "4006381333931", 1})) << Describe(read);
        EXPECT_EQ(read.Results.size(), 2u) << Describe(read);
    }
}

}  // namespace
}  // namespace talv
