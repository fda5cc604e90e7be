/*
 * Feeds width strings to the two dispatchers and to RedecodeLine, then checks the result code, the
 * entry's fields and the counters. A LineFixture supplies the entry, state and statistics, and the
 * mask given to it limits which symbologies may read the line. Symbols from ZintCases must be read
 * exactly, while random and damaged lines may be read or refused as long as nothing else happens.
 * The calls write into the entry, so the loops build a new fixture for each line. Fixed seeds let
 * a failing line come up again.
 */
#include "symbologies/dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "symbologies/line_fixture.h"
#include "symbologies/symbology_table.h"

namespace talv::symbologies {
namespace {

using testing::LineFixture;
using testing::Reversed;
using testing::ZintCase;
using testing::ZintCaseNamed;
using testing::ZintCases;

// Sets the lowest 19 bits, 0 to 18; a symbology with a higher bit would not be enabled by it.
constexpr std::uint32_t kAllLinear = 0x7FFFF;

// Expects a single bit, not a mask. The split relies on the two-width symbologies holding the bits
// below kBitCode93; that bit and the ones above it go to DecodeMultiWidth.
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
                // Asserted, because the fields checked below say nothing about a line that was
                // refused.
                ASSERT_EQ(Dispatch(line, c.Bit), 0) << c.Label << " reversed " << reversed;
                EXPECT_EQ(line.Entry().SymbologyType, c.Bit) << c.Label;
                EXPECT_EQ(line.Text(), c.Text) << c.Label;
                EXPECT_EQ(line.Entry().CheckOk, c.CheckOk) << c.Label;
                EXPECT_EQ(line.Entry().Confidence, 100) << c.Label;
                // A turned string and a turned scan cancel out: reversed with direction 1 must
                // give 0, reversed with direction 0 must give 1.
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
        // The choice is the opposite of the one in Dispatch. With the full mask set, a refusal
        // cannot come from a disabled symbology.
        const int result = IsTwoWidth(c.Bit) ? DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats())
                                             : DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats());
        EXPECT_EQ(result, kDecodeNone) << c.Label << " read as " << line.Name() << " " << line.Text();
    }
}

TEST(Dispatch, ReadFromTheEndCountsOnce) {
    LineFixture line(kBitMatrix25);
    line.SetWidths(Reversed(ZintCaseNamed("matrix_12342").Widths));
    EXPECT_EQ(DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats()), 0);
    EXPECT_EQ(line.Entry().ReadBackwards, 1);
    // The symbol is read from its end, and that must add a single count: Counters[5] goes to 1 and
    // the other nineteen checked here stay 0.
    EXPECT_EQ(line.Stats().Counters[5], 1);
    for (int i = 0; i < 20; ++i) {
        if (i != 5) {
            EXPECT_EQ(line.Stats().Counters[i], 0) << i;
        }
    }
}

TEST(Dispatch, OnlyEnabledSymbologies) {
    LineFixture line(kBitCode39);
    line.SetWidths(ZintCaseNamed("matrix_12342").Widths);
    EXPECT_EQ(DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats()), kDecodeNone);
    // With an empty mask even an undamaged symbol given to its own dispatcher must be refused.
    LineFixture none(0);
    none.SetWidths(ZintCaseNamed("code128_Hello").Widths);
    EXPECT_EQ(DecodeMultiWidth(&none.Entry(), &none.State(), &none.Stats()), kDecodeNone);
}

// Lines of every length up to the capacity, and beyond it, with digits in
// and out of range: the dispatchers answer without reading or writing
// outside their strings (the sanitizer build checks that).
TEST(Dispatch, ArbitraryLines) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> digit(0, 99);
    std::vector<std::uint8_t> codes(2 * kWidthCapacity);
    const std::uint8_t choices[] = {1, 3, 6, 1, 3, 6, 0, 2, 4, 9};
    for (std::size_t length : {0, 1, 5, 13, 29, 31, 37, 59, 61, 100, 998, 999, 1000, 1500}) {
        for (int round = 0; round < 40; ++round) {
            std::string widths(length, '1');
            for (char& w : widths) {
                const int d = digit(random);
                // Nine draws in ten give '1' to '4', so d = 7 gives '4'. The rest give '0' to '9',
                // so d = 95 gives '5', and zeros occur too.
                w = d < 90 ? static_cast<char>('1' + d % 4) : static_cast<char>('0' + d % 10);
            }
            for (auto& c : codes) c = choices[static_cast<std::size_t>(digit(random)) % 10];
            for (int pass = 0; pass < 2; ++pass) {
                LineFixture line(kAllLinear);
                // SetWidths would cut a line longer than the fixture's buffer, so the entry is
                // pointed at a separate copy. The range leaves out the terminator, which is added
                // by hand.
                std::vector<char> buffer(widths.begin(), widths.end());
                buffer.push_back('\0');
                line.Entry().Widths = buffer.data();  // may exceed the entry's own buffer
                // The four rounds share one entry, so the later ones also run over whatever the
                // earlier ones left in it.
                for (std::uint16_t barTypes : {0, 2, 3, 4}) {
                    line.Entry().BarTypes = barTypes;
                    const int a = DecodeTwoWidth(&line.Entry(), &line.State(), &line.Stats());
                    const int b = DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats());
                    // Half as many alternatives as elements, so their count and not the string's
                    // length has to bound the reads; lengths 0 and 1 give a count of 0.
                    const LinePair pair{buffer.data(), codes.data(), std::min(codes.size(), length / 2)};
                    const int c = RedecodeLine(&line.Entry(), &line.State(), &pair);
                    // A decoder's kDecodeWrongCheck must not come out of these calls; callers see
                    // a read or nothing.
                    EXPECT_TRUE(a == 0 || a == kDecodeNone);
                    EXPECT_TRUE(b == 0 || b == kDecodeNone);
                    EXPECT_TRUE(c == 0 || c == kDecodeNone);
                }
                // The entry starts zeroed, so a type of 0 after all the rounds shows that no call
                // reported a symbology.
                if (length >= kWidthCapacity) {
                    EXPECT_EQ(line.Entry().SymbologyType, 0u) << "too long to decode";
                }
            }
        }
    }
}

// Real symbols with elements changed, dropped, added or cut off, through
// both passes: close enough to pass the locators and reach the decoders.
TEST(Dispatch, MutatedRealSymbols) {
    std::mt19937 random(777);
    // An n of 0 is taken as 1, which keeps the modulo defined and gives 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % (n == 0 ? 1 : n)); };
    const std::uint8_t choices[] = {1, 3, 6, 6, 6, 0, 2};
    for (const ZintCase& c : ZintCases()) {
        for (int round = 0; round < 60; ++round) {
            std::string widths = c.Widths;
            // One to three changes are made in turn, each to the result of the one before; count
            // is drawn once, before the loop.
            for (int m = 0, count = 1 + static_cast<int>(pick(3)); m < count; ++m) {
                const std::size_t at = pick(widths.size());
                switch (pick(5)) {
                    case 0: widths[at] = static_cast<char>('1' + pick(4)); break;
                    case 1: widths.erase(at, 1 + pick(3)); break;
                    case 2: widths.insert(at, 1 + pick(3), static_cast<char>('1' + pick(4))); break;
                    case 3: widths.resize(at); break;
                    default: widths[at] = static_cast<char>('0' + pick(10)); break;
                }
            }
            // Sized after the changes, so that there is one code for each element that is left.
            std::vector<std::uint8_t> codes(widths.size());
            for (auto& code : codes) code = choices[pick(sizeof choices)];
            for (int pass = 0; pass < 2; ++pass) {
                LineFixture line(kAllLinear);
                line.SetWidths(widths);
                line.Entry().BarTypes = IsTwoWidth(c.Bit) ? 2 : 4;
                const int a = Dispatch(line, c.Bit);
                // Points at the mutated string itself, not at the fixture's copy, which the
                // dispatch before it may have cut short.
                const LinePair pair{widths.c_str(), codes.data(), codes.size()};
                const int b = RedecodeLine(&line.Entry(), &line.State(), &pair);
                EXPECT_TRUE(a == 0 || a == kDecodeNone) << c.Label;
                EXPECT_TRUE(b == 0 || b == kDecodeNone) << c.Label;
                // The fixture's text buffer holds MaxRuns / 2 characters, and strnlen returns that
                // limit when it finds no terminator, so a smaller value proves the text ends
                // inside the buffer.
                EXPECT_LT(strnlen(line.Entry().Text, line.State().MaxRuns / 2u), line.State().MaxRuns / 2u);
            }
        }
    }
}

TEST(Dispatch, NullArguments) {
    LineFixture line(kAllLinear);
    // A readable symbol: the last call decodes this same line, so DecodeMultiWidth's refusal below
    // is due to the null state and not to the widths.
    line.SetWidths(ZintCaseNamed("code128_Hello").Widths);
    EXPECT_EQ(DecodeTwoWidth(nullptr, &line.State(), nullptr), kDecodeNone);
    EXPECT_EQ(DecodeMultiWidth(&line.Entry(), nullptr, nullptr), kDecodeNone);
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), nullptr), kDecodeNone);
    const LinePair noAlternatives{line.Entry().Widths, nullptr, 0};
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &noAlternatives), kDecodeNone);
    // Without statistics the decode is still made.
    EXPECT_EQ(DecodeMultiWidth(&line.Entry(), &line.State(), nullptr), 0);
    EXPECT_EQ(line.Text(), "Hello");
}

}  // namespace
}  // namespace talv::symbologies
