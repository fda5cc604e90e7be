#include "symbologies/dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "symbologies/line_fixture.h"
#include "symbologies/symbology_table.h"

namespace talv::symbologies {
namespace {

using testing::LineFixture;
using testing::Reversed;
using testing::ZintCase;
using testing::ZintCaseNamed;
using testing::ZintCases;

constexpr std::uint32_t kAllLinear = 0x7FFFF;

bool IsTwoWidth(std::uint32_t bit) { return bit < kBitCode93; }

int Dispatch(LineFixture& line, std::uint32_t bit) {
    return IsTwoWidth(bit) ? DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats())
                           : DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats());
}

// Every real symbol is read with every symbology enabled, forward and from
// its end, as its own symbology and nothing earlier in the order.
TEST(Dispatch, RealSymbolsForwardAndReversed) {
    for (const ZintCase& c : ZintCases()) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            for (std::uint16_t direction = 0; direction < 2; ++direction) {
                LineFixture line(kAllLinear);
                line.SetWidths(reversed ? Reversed(c.Widths) : std::string(c.Widths));
                line.Entry().Direction = direction;
                ASSERT_EQ(Dispatch(line, c.Bit), 0) << c.Label << " reversed " << reversed;
                EXPECT_EQ(line.Entry().SymbologyType, c.Bit) << c.Label;
                EXPECT_EQ(line.Text(), c.Text) << c.Label;
                EXPECT_EQ(line.Entry().CheckOk, c.CheckOk) << c.Label;
                EXPECT_EQ(line.Entry().Confidence, 100) << c.Label;
                EXPECT_EQ(line.Entry().ReadBackwards, reversed ? 1 - direction : direction) << c.Label;
            }
        }
    }
}

// A line of one family never decodes through the other dispatcher.
TEST(Dispatch, NoReadThroughTheOtherDispatcher) {
    for (const ZintCase& c : ZintCases()) {
        LineFixture line(kAllLinear);
        line.SetWidths(c.Widths);
        const int result = IsTwoWidth(c.Bit) ? DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats())
                                             : DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats());
        EXPECT_EQ(result, kDecodeNone) << c.Label << " read as " << line.Name() << " " << line.Text();
    }
}

}  // namespace
}  // namespace talv::symbologies
