/*
 * Runs the patch code decoder on hand-written width strings and checks its return code, text,
 * reading direction and angle. Each table row fills a new line fixture and a scan line starting at
 * (100, 100), and one call to DecodePatchcode gets both. Accepted rows are then compared field by
 * field, while refused rows must return -7 and leave the symbology type at 0.
 */
#include "symbologies/patchcode.h"

#include <gtest/gtest.h>

#include <string>

#include "symbologies/line_fixture.h"

namespace talv::symbologies {
namespace {

using testing::LineFixture;

constexpr std::uint32_t kPatchcode = 0x100000;

struct Case {
    const char* Name;
    const char* Widths;
    std::uint16_t BarClasses;
    std::uint16_t SpaceClasses;
    float Bars;
    float Spaces;
    int X1;  // the line runs from (100, 100) to (X1, Y1)
    int Y1;
    double Angle;
    int Result;
    const char* Text;
    std::uint16_t ReadBackwards;
    double AngleAfter;
};

TEST(Patchcode, Recognition) {
    // Bars are the even positions of Widths: "2111211" has bars 2, 1, 2, 1, which read as "1010".
    // "1121112" reads as "0101" when the line runs right, but as "1010" with ReadBackwards set
    // when X1 or Y1 lies below 100.
    const Case cases[] = {
        {"left to right", "2111211", 2, 1, 4.0f, 3.0f, 200, 100, 90.0, 0, "1010", 0, 0.0},
        {"right to left", "1121112", 2, 1, 4.0f, 3.0f, 0, 100, 90.0, 0, "1010", 1, 0.0},
        {"bottom up", "1121112", 2, 1, 4.0f, 3.0f, 100, 0, 0.0, 0, "1010", 1, 0.0},
        {"1100 turned", "2121111", 2, 1, 4.0f, 3.0f, 200, 100, 80.0, 0, "1100", 0, -10.0},
        {"bounds exclusive", "2121111", 2, 1, 4.0f, 3.0f, 200, 100, 105.0, 0, "1100", 0, 105.0},
        {"0101 keeps its angle", "1121112", 2, 1, 4.0f, 3.0f, 200, 100, 90.0, 0, "0101", 0, 90.0},
        {"three wide bars", "2121211", 2, 1, 4.0f, 3.0f, 200, 100, 0.0, -7, nullptr, 0, 0.0},
        {"eight elements", "21112111", 2, 1, 4.0f, 3.0f, 200, 100, 0.0, -7, nullptr, 0, 0.0},
        {"two space classes", "2111211", 2, 2, 4.0f, 3.0f, 200, 100, 0.0, -7, nullptr, 0, 0.0},
        {"one bar class", "1111111", 1, 1, 4.0f, 3.0f, 200, 100, 0.0, -7, nullptr, 0, 0.0},
        {"bar count", "2111211", 2, 1, 5.0f, 3.0f, 200, 100, 0.0, -7, nullptr, 0, 0.0},
        {"bar wider than two", "3111211", 2, 1, 4.0f, 3.0f, 200, 100, 0.0, -7, nullptr, 0, 0.0},
    };
    for (const Case& c : cases) {
        // A new fixture for each row keeps the results of one decode out of the next.
        LineFixture line(kPatchcode);
        line.SetWidths(c.Widths);
        linear::CodeEntry& entry = line.Entry();
        entry.BarClassCount = c.BarClasses;
        entry.SpaceClassCount = c.SpaceClasses;
        entry.BarCount = c.Bars;
        entry.SpaceCount = c.Spaces;
        entry.AngleDeg = c.Angle;
        linear::ScanLine scan{};
        scan.X0 = 100;
        scan.Y0 = 100;
        scan.X1 = static_cast<std::int16_t>(c.X1);
        scan.Y1 = static_cast<std::int16_t>(c.Y1);
        EXPECT_EQ(DecodePatchcode(&entry, &line.State(), &scan), c.Result) << c.Name;
        // Text is null in the refused rows, so the loop must continue before the text comparison.
        if (c.Result != 0) {
            EXPECT_EQ(entry.SymbologyType, 0u) << c.Name;
            continue;
        }
        EXPECT_EQ(line.Text(), c.Text) << c.Name;
        EXPECT_EQ(line.Name(), "Patchcode") << c.Name;
        EXPECT_EQ(entry.SymbologyType, kPatchcode) << c.Name;
        EXPECT_EQ(entry.ReadBackwards, c.ReadBackwards) << c.Name;
        EXPECT_EQ(entry.AngleDeg, c.AngleAfter) << c.Name;
    }
}

}  // namespace
}  // namespace talv::symbologies
