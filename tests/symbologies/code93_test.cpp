#include "symbologies/code93.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbologies/decoder.h"
#include "symbologies/dispatch.h"
#include "symbologies/line_fixture.h"
#include "symbologies/symbol_widths.h"

namespace talv::symbologies {
namespace {

using testing::Code93Character;
using testing::Code93Symbol;
using testing::Code93WithChecks;

const std::string kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

std::vector<int> Values(const std::string& data) {
    std::vector<int> values;
    for (char c : data) values.push_back(static_cast<int>(kChars.find(c)));
    return values;
}

std::string TextOf(const std::vector<int>& values) {
    std::string text;
    for (int v : values) text += v < 43 ? kChars[static_cast<std::size_t>(v)] : ' ';
    return text;
}

struct Decoded {
    int Result;
    std::string Text;
    std::uint16_t Confidence;
};

Decoded Decode(const std::vector<int>& values) {
    const std::string widths = Code93Symbol(values);
    std::vector<char> text(kTextCapacity);
    std::uint16_t confidence = 0;
    const int result = DecodeCode93(widths.c_str() + 6, text.data(), nullptr, &confidence);
    return Decoded{result, text.data(), confidence};
}

TEST(Code93, ChecksAndRepairs) {
    // Eight characters: one correction costs trunc(100.5 - 100 / 48) = 98.
    const std::vector<int> clean = Code93WithChecks(Values("TEST93"));
    ASSERT_LT(clean[6], 43);
    ASSERT_LT(clean[7], 43);
    const std::vector<int> longClean = Code93WithChecks(Values("CODE93REPAIRTST"));  // 17 characters
    ASSERT_LT(longClean[15], 43);
    ASSERT_LT(longClean[16], 43);
    const std::string cleanText = TextOf(clean);

    auto with = [](std::vector<int> values, std::size_t at, int value) {
        values.at(at) = value;
        return values;
    };
    struct Case {
        const char* Name;
        std::vector<int> Values;
        int Result;
        std::string Text;
        std::uint16_t Confidence;
    };
    const Case cases[] = {
        {"clean", clean, 0, cleanText, 100},
        {"unreadable data character found and replaced", with(clean, 2, -1), 0, cleanText, 98},
        {"unreadable first data character", with(clean, 0, -1), 0, cleanText, 98},
        {"wrong data character corrected", with(clean, 1, kChars.find('F')), 0, cleanText, 100},
        {"wrong data character, too low", with(clean, 3, kChars.find('A')), 0, cleanText, 100},
        {"unreadable C", with(clean, 6, -1), 0, cleanText, 98},
        {"unreadable K", with(clean, 7, -1), 0, cleanText, 98},
        {"17 characters: not repaired", with(longClean, 4, kChars.find('X')), kDecodeWrongCheck,
         TextOf(with(longClean, 4, kChars.find('X'))), 100},
        {"two unreadable characters", with(with(clean, 1, -1), 3, -1), kDecodeNone, "", 0},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.Values);
        EXPECT_EQ(d.Result, c.Result) << c.Name;
        if (c.Result != kDecodeNone) {
            EXPECT_EQ(d.Text, c.Text) << c.Name;
            EXPECT_EQ(d.Confidence, c.Confidence) << c.Name;
        }
    }
}

// In the second pass a Code 93 decode is perfect when its checks hold,
// whatever its confidence, and never when they do not.
TEST(Code93, SecondPassThreshold) {
    SelectCharDecoder(1);
    SetStartSlack(3);
    std::vector<int> repaired = Code93WithChecks(Values("TEST93"));
    repaired[2] = -1;
    std::vector<int> unrepaired = Code93WithChecks(Values("CODE93REPAIRTST"));
    unrepaired[4] = static_cast<int>(kChars.find('X'));
    struct Case {
        std::vector<int> Values;
        int Result;
        std::uint16_t Confidence;
        int CheckOk;
    };
    const Case cases[] = {{repaired, 0, 98, 1}, {unrepaired, kDecodeNone, 100, 0}};
    for (const Case& c : cases) {
        const std::string widths = Code93Symbol(c.Values);
        const std::vector<std::uint8_t> codes(widths.size(), kAltNone);
        const LinePair pair{widths.c_str(), codes.data(), codes.size()};
        testing::LineFixture line(0x400);
        line.Entry().BarTypes = 4;
        EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &pair), c.Result);
        EXPECT_EQ(line.Entry().Confidence, c.Confidence);
        EXPECT_EQ(line.Entry().CheckOk, c.CheckOk);
    }
    SelectCharDecoder(0);
    SetStartSlack(1);
}

TEST(Code93, TooShort) {
    std::vector<char> text(kTextCapacity);
    std::uint16_t confidence = 0;
    // One character before the stop: no room for C and K.
    const std::string one = Code93Character(1) + "1111411";
    EXPECT_EQ(DecodeCode93(one.c_str(), text.data(), nullptr, &confidence), kDecodeNone);
    EXPECT_EQ(DecodeCode93("1111411", text.data(), nullptr, &confidence), kDecodeNone);
    EXPECT_EQ(DecodeCode93("", text.data(), nullptr, &confidence), kDecodeNone);
}

}  // namespace
}  // namespace talv::symbologies
