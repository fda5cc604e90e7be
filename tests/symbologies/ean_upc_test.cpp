#include "symbologies/ean_upc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbologies/decoder.h"
#include "symbologies/dispatch.h"
#include "symbologies/line_fixture.h"
#include "symbologies/symbology_table.h"

namespace talv::symbologies {
namespace {

using testing::LineFixture;
using testing::ZintCaseNamed;

constexpr std::size_t kGuard = 3;

std::string Widths(const char* label) { return ZintCaseNamed(label).Widths; }

struct Decoded {
    int Result;
    std::string Text;
    std::uint16_t Confidence;
};

Decoded Decode(Decoder decode, const std::string& widths, const std::vector<std::uint8_t>* alternatives = nullptr,
               const DecodeOptions& options = kFirstPass) {
    std::vector<char> text(kTextCapacity);
    std::uint16_t confidence = 0;
    const int result = decode(widths.c_str() + kGuard, text.data(),
                              alternatives == nullptr ? nullptr : alternatives->data() + kGuard, &confidence, options);
    return Decoded{result, text.data(), confidence};
}

TEST(EanUpc, Decoders) {
    // The last digit 1 ("2221") misprinted as 2 ("2122").
    std::string misprinted = Widths("ean13_4006381333931");
    misprinted.replace(kGuard + 49, 4, "2122");
    std::string ean8WrongCheck = Widths("ean8_96385074");
    ean8WrongCheck.replace(kGuard + 33, 4, "1114");  // 4 read as 6
    std::string unreadable = Widths("ean13_4006381333931");
    unreadable.replace(kGuard + 4, 4, "1111");
    struct Case {
        const char* Name;
        Decoder Decode;
        std::string Widths;
        int Result;
        const char* Text;
    };
    const Case cases[] = {
        {"ean 13", DecodeEan13, Widths("ean13_4006381333931"), 0, "4006381333931"},
        {"ean 13, misprinted check digit", DecodeEan13, misprinted, kDecodeWrongCheck, nullptr},
        {"ean 13, unreadable digit", DecodeEan13, unreadable, kDecodeNone, nullptr},
        {"upc-a as ean 13", DecodeEan13, Widths("upca_036000291452"), 0, "0036000291452"},
        {"ean 8", DecodeEan8, Widths("ean8_96385074"), 0, "96385074"},
        {"ean 8, wrong check digit", DecodeEan8, ean8WrongCheck, kDecodeWrongCheck, "96385076"},
        {"upc-e, parity BABBAA", DecodeUpcE, Widths("upce_425261"), 0, "425261"},
        {"add-on 5", DecodeAddOn5, Widths("ean13_with_addon5_addon"), 0, "52495"},
        {"add-on 2", DecodeAddOn2, Widths("ean13_with_addon2_addon"), 0, "12"},
        {"too short", DecodeEan13, std::string("111") + "3211", kDecodeNone, nullptr},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.Decode, c.Widths);
        EXPECT_EQ(d.Result, c.Result) << c.Name;
        if (c.Text != nullptr) {
            EXPECT_EQ(d.Text, c.Text) << c.Name;
        }
        if (c.Result != kDecodeNone) {
            EXPECT_EQ(d.Confidence, 100) << c.Name;
        }
    }
}

// An add-on's parity pattern is its check: a digit read in the other set,
// or another digit of the same set, makes the pattern disagree with the
// digits, and the line is refused rather than misread.
TEST(EanUpc, AddOnParityMustMatchItsDigits) {
    std::string widths = Widths("ean13_with_addon5_addon");
    ASSERT_EQ(widths.substr(kGuard, 4), "1321");  // 5 in set B
    std::string otherSet = widths;
    otherSet.replace(kGuard, 4, "1231");  // 5 in set A
    EXPECT_EQ(Decode(DecodeAddOn5, otherSet).Result, kDecodeNone);
    std::string otherDigit = widths;
    otherDigit.replace(kGuard, 4, "1222");  // 1 in set B
    EXPECT_EQ(Decode(DecodeAddOn5, otherDigit).Result, kDecodeNone);

    std::string two = Widths("ean13_with_addon2_addon");
    ASSERT_EQ(Decode(DecodeAddOn2, two).Text, "12");  // parity AA
    two.replace(kGuard + 6, 4, "2212");                // 2 in set B: AB would be 13, 17, ...
    EXPECT_EQ(Decode(DecodeAddOn2, two).Result, kDecodeNone);
}

// UPC-E carries its check digit in the parity of its six digits; digits
// that expand to a UPC-A number with another check digit are a misread.
TEST(EanUpc, UpcEDigitsMustGiveTheCheckDigitOfTheirParity) {
    std::string widths = Widths("upce_425261");
    ASSERT_EQ(Decode(DecodeUpcE, widths).Text, "425261");
    // The fourth digit, 2 in set B ("2212"), read as 9 in set B ("2113"):
    // the parity still says check digit 4, 425961 needs 5.
    ASSERT_EQ(widths.substr(kGuard + 12, 4), "2212");
    widths.replace(kGuard + 12, 4, "2113");
    EXPECT_EQ(Decode(DecodeUpcE, widths).Result, kDecodeNone);
}

TEST(EanUpc, UpcAAndEan13Bits) {
    struct Case {
        std::uint32_t Mask;
        std::uint32_t Bit;
        const char* Name;
        const char* Text;
    };
    const Case cases[] = {
        {kBitEan13 | kBitUpcA, kBitEan13, "EAN 13", "0036000291452"},
        {kBitEan13, kBitEan13, "EAN 13", "0036000291452"},
        {kBitUpcA, kBitUpcA, "UPC Version A Code", "036000291452"},
    };
    for (const Case& c : cases) {
        LineFixture line(c.Mask);
        line.SetWidths(Widths("upca_036000291452"));
        ASSERT_EQ(DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats()), 0);
        EXPECT_EQ(line.Entry().SymbologyType, c.Bit);
        EXPECT_EQ(line.Name(), c.Name);
        EXPECT_EQ(line.Text(), c.Text);
        EXPECT_EQ(line.Stats().Counters[kIndexEan13], 1);
    }
}

TEST(EanUpc, MisprintedEan13IsNotReported) {
    std::string misprinted = Widths("ean13_4006381333931");
    misprinted.replace(kGuard + 49, 4, "2122");
    LineFixture line(kBitEan13);
    line.SetWidths(misprinted);
    EXPECT_EQ(DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats()), kDecodeNone);
    EXPECT_EQ(line.Entry().SymbologyType, 0u);
    // Nor an EAN 8 whose check digit fails: EAN 8 always prints it.
    std::string ean8 = Widths("ean8_96385074");
    ean8.replace(kGuard + 33, 4, "1114");
    LineFixture eight(kBitEan8);
    eight.SetWidths(ean8);
    EXPECT_EQ(DecodeMultiWidth(&eight.Entry(), &eight.State(), &eight.Stats()), kDecodeNone);
    EXPECT_EQ(eight.Entry().SymbologyType, 0u);
}

// Second-pass reads with the correcting walker (the second pass's options).
class EanSecondPass : public ::testing::Test {};

// The fourth left digit, 3 in set A ("1411"), read as "1311" with two
// uncertain elements: "1411" (A) and "1321" (5 in B) both fit with one
// change.  The tie goes to B first; the parity and the check digit bring
// back A.
TEST_F(EanSecondPass, TieResolvedByParityAndCheckDigit) {
    std::string widths = Widths("ean13_4006381333931");
    std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
    ASSERT_EQ(widths.substr(kGuard + 12, 4), "1411");
    widths[kGuard + 13] = '3';
    alternatives[kGuard + 13] = kAltWider;
    alternatives[kGuard + 14] = kAltWider;
    const Decoded d = Decode(DecodeEan13, widths, &alternatives, kSecondPass);
    EXPECT_EQ(d.Result, 0);
    EXPECT_EQ(d.Text, "4006381333931");
    EXPECT_EQ(d.Confidence, 96);  // two corrections of 54: the digit and its parity

    LineFixture line(kBitEan13);
    line.Entry().BarTypes = 4;
    const LinePair pair{widths.c_str(), alternatives.data(), alternatives.size()};
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &pair), 0);
    EXPECT_EQ(line.Text(), "4006381333931");
    EXPECT_EQ(line.Entry().Confidence, 96);
    EXPECT_EQ(line.Entry().CheckOk, 1);

    // The exact walker does not read the digit.
    EXPECT_EQ(Decode(DecodeEan13, widths, nullptr).Result, kDecodeNone);
}

// The first right digit, 3 ("1411"), read as "1311": with its wide space
// marked it is read back; with the last bar marked as well, "1312" (7) fits
// the same single change and the line cannot tell them apart.  Taken as 7,
// four such digits once kept the check digit: the digit is refused.
TEST_F(EanSecondPass, AmbiguousCorrectionIsRefused) {
    std::string widths = Widths("ean13_4006381333931");
    const std::size_t at = kGuard + 29;
    ASSERT_EQ(widths.substr(at, 4), "1411");
    widths[at + 1] = '3';
    std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
    alternatives[at + 1] = kAltWider;
    Decoded d = Decode(DecodeEan13, widths, &alternatives, kSecondPass);
    EXPECT_EQ(d.Result, 0);
    EXPECT_EQ(d.Text, "4006381333931");
    alternatives[at + 3] = kAltWider;
    d = Decode(DecodeEan13, widths, &alternatives, kSecondPass);
    EXPECT_EQ(d.Result, kDecodeNone);
}

// The same digit with its short space marked as possibly narrower, as the
// voting marks an element measured below its class: as read and as marked
// it is no digit, and the widening retry of its width-3 elements must take
// that space too, or the retry of the width-1 elements finds "1312" (7).
TEST_F(EanSecondPass, WideningRetryOverridesANarrowerMark) {
    std::string widths = Widths("ean13_4006381333931");
    const std::size_t at = kGuard + 29;
    widths[at + 1] = '3';
    std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
    alternatives[at + 1] = kAltNarrower;
    const Decoded d = Decode(DecodeEan13, widths, &alternatives, kSecondPass);
    EXPECT_EQ(d.Result, 0);
    EXPECT_EQ(d.Text, "4006381333931");
}

// A first digit measured one class too narrow and not marked: the widening
// retries mark its width-2 elements as possibly wider.
TEST_F(EanSecondPass, WideningRetryOfAnUnmarkedDigit) {
    std::string widths = Widths("ean13_4006381333931");
    ASSERT_EQ(widths.substr(kGuard, 4), "3211");
    widths[kGuard] = '2';
    std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
    const Decoded d = Decode(DecodeEan13, widths, &alternatives, kSecondPass);
    EXPECT_EQ(d.Result, 0);
    EXPECT_EQ(d.Text, "4006381333931");
    EXPECT_EQ(d.Confidence, 98);
    EXPECT_EQ(Decode(DecodeEan13, widths, nullptr).Result, kDecodeNone);
}

TEST_F(EanSecondPass, Ean13GuardMissingIsEnoughInTheSecondPass) {
    std::string widths = Widths("ean13_4006381333931");
    widths[kGuard + 26] = '2';  // the centre guard's middle bar
    std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
    LineFixture line(kBitEan13);
    line.Entry().BarTypes = 4;
    const LinePair pair{widths.c_str(), alternatives.data(), alternatives.size()};
    EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &pair), 0);
    EXPECT_EQ(line.Text(), "4006381333931");

    LineFixture first(kBitEan13);
    first.SetWidths(widths);
    EXPECT_EQ(DecodeMultiWidth(&first.Entry(), &first.State(), &first.Stats()), kDecodeNone);
}

TEST_F(EanSecondPass, AddOnConfidence) {
    struct Case {
        const char* Label;
        std::uint32_t Mask;
        std::uint16_t Confidence;
    };
    const Case cases[] = {
        {"ean13_with_addon5_addon", kBitAddOn5, 95},  // 100 - 5 per correction
        {"ean13_with_addon2_addon", kBitAddOn2, 88},  // trunc(100.5 - 12.5)
    };
    for (const Case& c : cases) {
        std::string widths = Widths(c.Label);
        std::vector<std::uint8_t> alternatives(widths.size(), kAltNone);
        // An element of the first digit one class narrower than printed.
        std::size_t at = kGuard;
        while (widths[at] == '1') ++at;
        ASSERT_LT(at, kGuard + 4);
        widths[at] = static_cast<char>(widths[at] - 1);
        alternatives[at] = kAltWider;
        LineFixture line(c.Mask);
        line.Entry().BarTypes = 4;
        const LinePair pair{widths.c_str(), alternatives.data(), alternatives.size()};
        // Not perfect, but kept in the entry.
        EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &pair), kDecodeNone) << c.Label;
        EXPECT_EQ(line.Entry().Confidence, c.Confidence) << c.Label;
        EXPECT_EQ(line.Text(), ZintCaseNamed(c.Label).Text) << c.Label;
    }
}

}  // namespace
}  // namespace talv::symbologies
