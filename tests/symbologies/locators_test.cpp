/*
 * Runs the locators over real symbols, whole or with elements added, removed or changed, and
 * checks the status and start they report. A status of 100 means every pattern looked for was
 * found, a lower one that some were broken, and 0 that the line is refused. Two further tests
 * cover LocateCode39 shortening its string and the bounds of MatchPattern.
 */
#include "symbologies/locators.h"

#include <gtest/gtest.h>

#include <string>

#include "symbologies/line_fixture.h"

namespace talv::symbologies {
namespace {

using testing::ZintCaseNamed;

std::string Widths(const char* label) { return ZintCaseNamed(label).Widths; }

// Works on its own copy, so the shared symbol strings stay as they are. A position beyond the
// string fails the test and returns the string unchanged, so that a wrong index in the table does
// not pass unnoticed.
std::string WithElement(std::string widths, std::size_t at, char digit) {
    if (at < widths.size()) {
        widths.replace(at, 1, 1, digit);
    } else {
        ADD_FAILURE() << "element " << at << " beyond the string";
    }
    return widths;
}

// Slack is how much clutter around the symbol the locator is to put up with, and Start the index
// of the symbol's first element, which counts only when Status is not 0.
struct LocatorCase {
    const char* Name;
    Locator Locate;
    std::string Widths;
    std::uint16_t Slack;
    std::uint16_t Status;
    std::uint16_t Start;
};

TEST(Locators, StatusAndStart) {
    const std::string industry = Widths("industry_12348");
    const std::string ean13 = Widths("ean13_4006381333931");
    const std::string addOn5 = Widths("ean13_with_addon5_addon");
    const std::string codabar = Widths("codabar_A12345B");
    const std::string code93 = Widths("code93_TEST93");
    const std::string code128 = Widths("code128_Hello");
    // Partial statuses follow the share of patterns that match. In an EAN 13 string of 59
    // elements, 29 is the middle of the centre guard and 57 that of the end guard: one broken
    // leaves two of three, 66, and both broken leave 33. Stray leading elements come in pairs, a
    // bar and a space, so the symbol still starts on a bar.
    const LocatorCase cases[] = {
        {"industry", LocateIndustry25, industry, 1, 100, 0},
        {"industry, two stray leading elements", LocateIndustry25, "21" + industry, 1, 100, 2},
        {"industry, four stray leading elements", LocateIndustry25, "2121" + industry, 1, 0, 0},
        {"industry, three trailing elements", LocateIndustry25, industry + "121", 1, 0, 0},
        {"industry, three trailing elements, slack 3", LocateIndustry25, industry + "121", 3, 100, 0},
        {"industry, stop broken", LocateIndustry25, WithElement(industry, industry.size() - 1, '1'), 1, 50, 0},
        {"industry, too short", LocateIndustry25, industry.substr(0, 20), 1, 0, 0},
        {"matrix", LocateMatrix25, Widths("matrix_12342"), 1, 100, 0},
        {"interleaved", LocateInterleaved25, Widths("interleaved_1236"), 1, 100, 0},
        {"interleaved, length off", LocateInterleaved25, Widths("interleaved_1236") + "11", 1, 0, 0},
        {"interleaved, wide fourth start element", LocateInterleaved25,
         WithElement(Widths("interleaved_1236"), 3, '2'), 1, 50, 0},
        {"iata", LocateIata25, Widths("iata_12342"), 1, 100, 0},
        {"iata, wide fourth start element", LocateIata25, WithElement(Widths("iata_12342"), 3, '2'), 1, 50, 0},
        {"datalogic", LocateDatalogic25, Widths("datalogic_1234"), 1, 100, 0},
        {"datalogic, wide fourth start element", LocateDatalogic25, WithElement(Widths("datalogic_1234"), 3, '2'), 1,
         50, 0},
        {"codabar", LocateCodabar, codabar, 1, 100, 0},
        {"codabar A...D", LocateCodabar, Widths("codabar_A_all_D"), 1, 100, 0},
        {"codabar, stop broken", LocateCodabar, WithElement(codabar, codabar.size() - 2, '2'), 1, 50, 0},
        {"ean 13", LocateEan13, ean13, 1, 100, 0},
        {"ean 13, centre guard broken", LocateEan13, WithElement(ean13, 29, '2'), 1, 66, 0},
        {"ean 13, both guards broken", LocateEan13, WithElement(WithElement(ean13, 29, '2'), 57, '2'), 1, 33, 0},
        {"ean 13, two trailing elements", LocateEan13, ean13 + "11", 1, 100, 0},
        {"ean 13, three trailing elements", LocateEan13, ean13 + "111", 1, 0, 0},
        {"ean 13, one short", LocateEan13, ean13.substr(0, 58), 1, 0, 0},
        {"ean 8", LocateEan8, Widths("ean8_96385074"), 1, 100, 0},
        {"upc-e", LocateUpcE, Widths("upce_425261"), 1, 100, 0},
        {"add-on 5", LocateAddOn5, addOn5, 1, 100, 0},
        {"add-on 5, one separator broken", LocateAddOn5, WithElement(addOn5, 13, '2'), 1, 80, 0},
        {"add-on 2", LocateAddOn2, Widths("ean13_with_addon2_addon"), 1, 100, 0},
        {"code 93", LocateCode93, code93, 1, 100, 0},
        {"code 93, six stray elements at slack 1", LocateCode93, "211211" + code93, 1, 100, 6},
        {"code 128 B", LocateCode128B, code128, 1, 100, 0},
        {"code 128 A on a B symbol", LocateCode128A, code128, 1, 50, 0},
        {"code 128 B, two stray elements", LocateCode128B, "31" + code128, 1, 100, 2},
        {"code 128 C", LocateCode128C, Widths("code128_digits"), 1, 100, 0},
        {"code 39", LocateCode39, Widths("code39_AB_check"), 1, 100, 0},
        {"code 39, 28 elements", LocateCode39, Widths("code39_AB_check").substr(0, 19) + "121121211", 1, 0, 0},
        {"empty", LocateCodabar, "", 1, 0, 0},
    };
    for (const LocatorCase& c : cases) {
        // A locator takes a writable string and may cut it, so it gets a copy and the table stays
        // unchanged.
        std::string widths = c.Widths;
        const LocateResult r = c.Locate(widths.data(), nullptr, DecodeOptions{c.Slack, false});
        EXPECT_EQ(r.Status, c.Status) << c.Name;
        // A refused line has no start, so whatever Start holds then is not compared.
        if (c.Status != 0) {
            EXPECT_EQ(r.Start, c.Start) << c.Name;
        }
    }
}

TEST(Locators, Code39CutsBehindAnEarlyStop) {
    // Ten elements of clutter behind the stop: the stop is not where the
    // length says, but at a character boundary.
    const std::string symbol = Widths("code39_AB_no_check");
    // A Code 39 character takes nine elements and a gap, so ten more elements look like one more
    // character and the length alone does not give the clutter away.
    std::string widths = symbol + "1212121212";
    const LocateResult r = LocateCode39(widths.data(), nullptr);
    EXPECT_EQ(r.Status, 100);
    // The cut is a terminator written into the buffer, which leaves the size of the std::string as
    // it was. Going through c_str() stops at that terminator; comparing widths directly would
    // include the clutter.
    EXPECT_EQ(std::string(widths.c_str()), symbol);
}

TEST(Locators, MatchPattern) {
    // The last argument is the offset at which the pattern is laid on the string: from 1 the
    // string reads "211" and matches, from 0 it reads "121" and does not.
    EXPECT_EQ(MatchPattern("211", "1211", 1), 100.0);
    EXPECT_EQ(MatchPattern("211", "1211", 0), 0.0);
    EXPECT_EQ(MatchPattern("211", "1211", 2), 0.0);  // would reach past the end
    // This offset lies beyond the terminator, so the string's length has to be checked before any
    // element is read.
    EXPECT_EQ(MatchPattern("211", "1211", 9), 0.0);
}

}  // namespace
}  // namespace talv::symbologies
