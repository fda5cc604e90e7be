#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interface/parameters.h"
#include "runtime/settings.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

using ParameterStringsTest = testing::LibraryTest;

struct Item {
    std::string key;
    std::string value;
};

std::vector<Item> Tokenize(const std::string& text) {
    std::vector<Item> items;
    auto item = std::make_unique<api::ParmItem>();
    for (api::NextParmItem(text.c_str(), true, *item); item->Key[0] != '\0';
         api::NextParmItem(text.c_str(), false, *item)) {
        items.push_back({item->Key, item->Value});
    }
    return items;
}

TEST(ParmTokenizer, SplitsItems) {
    const struct {
        const char* text;
        std::vector<std::pair<std::string, std::string>> items;
    } cases[] = {
        {"", {}},
        {"no items here", {}},
        {"-a=1 -b=two", {{"a", "1"}, {"b", "two"}}},
        {"  -a=1   -b=2  ", {{"a", "1"}, {"b", "2"}}},
        {"-a=\"x y\" -b=3", {{"a", "x y"}, {"b", "3"}}},
        {"-a=\"say \\\"hi\\\"\"", {{"a", "say \"hi\""}}},
        {"-a=\"back\\slash\"", {{"a", "back\\slash"}}},
        {"-a=\"unterminated -b=2", {{"a", "unterminated -b=2"}}},
        {"-key", {{"key", ""}}},
        {"-k= -j=1", {{"k", ""}, {"j", "1"}}},
        {"-range=1-2", {{"range", "1-2"}}},
        {"-a=1-b=2", {{"a", "1-b=2"}}},
    };
    for (const auto& c : cases) {
        const auto items = Tokenize(c.text);
        ASSERT_EQ(items.size(), c.items.size()) << c.text;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].key, c.items[i].first) << c.text;
            EXPECT_EQ(items[i].value, c.items[i].second) << c.text;
        }
    }
}

TEST(ParmTokenizer, CutsOverlongKeysAndValues) {
    const std::string key(3000, 'k');
    const std::string value(2500, 'v');
    const auto items = Tokenize("-" + key + "=" + value + " -b=1");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].key.size(), 1999u);
    EXPECT_EQ(items[0].value.size(), 1999u);
    EXPECT_EQ(items[1].value, "1");
}

BarcodeRequest Request() {
    BarcodeRequest request{};
    request.SymbologyMask = 0x7FFFF;
    return request;
}

TEST_F(ParameterStringsTest, RequestKeys) {
    const struct {
        const char* text;
        std::uint32_t mask;
        std::int32_t orientation, colour, showAll;
    } cases[] = {
        {"-SearchBarcode=0x80000", 0x80000, 0, 0, 0},
        {"-SearchBarcode=80000", 0x7FFFF, 0, 0, 0},
        {"-SearchBarcode=ALL", 0, 0, 0, 0},
        {"-SearchBarcode=0X1ff", 0x1FF, 0, 0, 0},
        {"-SearchBarcode=x", 0x7FFFF, 0, 0, 0},
        {"-Orientation=Vertical", 0x7FFFF, 1, 0, 0},
        {"-Orientation=horizontal", 0x7FFFF, 2, 0, 0},
        {"-orientation=vertical", 0x7FFFF, 0, 0, 0},
        {"-Orientation=sideways", 0x7FFFF, 0, 0, 0},
        {"-ColorOfBar=white", 0x7FFFF, 0, 1, 0},
        {"-ColorOfBar=BLACK", 0x7FFFF, 0, 2, 0},
        {"-ShowBarcodes=all", 0x7FFFF, 0, 0, 1},
        {"-ShowBarcodes=all -ShowBarcodes=not_all", 0x7FFFF, 0, 0, 0},
        {"-Orientation= -ColorOfBar=white", 0x7FFFF, 0, 1, 0},
    };
    for (const auto& c : cases) {
        BarcodeRequest request = Request();
        EXPECT_EQ(TALVSetParmStr(c.text, &request), 0);
        EXPECT_EQ(request.SymbologyMask, c.mask) << c.text;
        EXPECT_EQ(request.Orientation, c.orientation) << c.text;
        EXPECT_EQ(request.BarColour, c.colour) << c.text;
        EXPECT_EQ(request.ShowAll, c.showAll) << c.text;
    }
}

TEST_F(ParameterStringsTest, SettingKeys) {
    BarcodeRequest request = Request();
    auto& settings = runtime::GlobalSettings();
    TALVSetParmStr("-n=1 -ImageFilter=1f -TermCodesOpt=0xab -EnPrF=2", &request);
    EXPECT_EQ(settings.OptionWord & 0x4000, 0x4000u);
    EXPECT_EQ(settings.FilterMask, 0x1Fu);
    EXPECT_EQ(settings.TermCodesOpt, 0xABu);
    EXPECT_EQ(settings.TraceLevel, 2);
    TALVSetParmStr("-n=0 -EnPrF=0", &request);
    EXPECT_EQ(settings.OptionWord & 0x4000, 0u);
    EXPECT_EQ(settings.TraceLevel, 0);

    TALVSetParmStr("-DumpTiff=on", &request);
    EXPECT_EQ(settings.OptionWord & 0x22, 0x2u) << "the string sets the image dumps, never the per-call dumps";
    TALVSetParmStr("-DumpTiff=off", &request);
    EXPECT_EQ(settings.OptionWord & 0x22, 0u);
    TALVSetParmStr("-200dpi=off", &request);
    EXPECT_EQ(settings.OptionWord & 0x4, 0u);
    TALVSetParmStr("-200dpi=ON", &request);
    EXPECT_EQ(settings.OptionWord & 0x4, 0x4u);

    // A value that does not begin with a number leaves the setting alone.
    TALVSetParmStr("-ImageFilter=zz -EnPrF=high -TermCodesOpt=q", &request);
    EXPECT_EQ(settings.FilterMask, 0x1Fu);
    EXPECT_EQ(settings.TermCodesOpt, 0xABu);
    EXPECT_EQ(settings.TraceLevel, 0);
}

TEST_F(ParameterStringsTest, SkewLimitBelongsToTheLatestString) {
    BarcodeRequest request = Request();
    auto& settings = runtime::GlobalSettings();
    TALVSetParmStr("-max_skew=10", &request);
    EXPECT_DOUBLE_EQ(settings.StoredSkewLimit, 11.0);
    TALVSetParmStr("-max_skew=3 -max_skew=7.5", &request);
    EXPECT_DOUBLE_EQ(settings.StoredSkewLimit, 8.5);
    TALVSetParmStr("-max_skew=abc", &request);
    EXPECT_DOUBLE_EQ(settings.StoredSkewLimit, 1.0);
    TALVSetParmStr("-Orientation=both", &request);
    EXPECT_DOUBLE_EQ(settings.StoredSkewLimit, 0.0) << "a string without max_skew restores the default";
}

TEST_F(ParameterStringsTest, TextAfterLoading) {
    BarcodeRequest request = Request();
    char text[512];
    ASSERT_EQ(TALVGetParmStr(text, sizeof text, &request), 0);
    EXPECT_STREQ(text,
                 "-SearchBarcode=0x7ffff -Orientation=both -ColorOfBar=unknown -ShowBarcodes=not_all "
                 "-DumpTiff=off -ImageFilter=0x0");
}

TEST_F(ParameterStringsTest, TextOfEverySetting) {
    BarcodeRequest request{};
    request.Orientation = 1;
    request.BarColour = 2;
    request.ShowAll = 1;
    std::int32_t perCall = 2;
    TALV_SetParm(398, &perCall);
    TALVSetParmStr("-n=1 -ImageFilter=0x21 -TermCodesOpt=5 -200dpi=off -EnPrF=1 -max_skew=10", &request);
    char text[512];
    ASSERT_EQ(TALVGetParmStr(text, sizeof text, &request), 0);
    EXPECT_STREQ(text,
                 "-SearchBarcode=all -Orientation=vertical -ColorOfBar=black -ShowBarcodes=all -DumpTiff=on -n=1 "
                 "-ImageFilter=0x21 -200dpi=off -TermCodesOpt=0x5 -max_skew=10.0 -EnPrF=1");
}

TEST_F(ParameterStringsTest, RoundTripThroughTheText) {
    BarcodeRequest request{};
    request.SymbologyMask = 0x200000;
    request.Orientation = 2;
    request.BarColour = 1;
    TALVSetParmStr("-ImageFilter=0x3 -max_skew=12.5", &request);
    char text[512];
    ASSERT_EQ(TALVGetParmStr(text, sizeof text, &request), 0);
    BarcodeRequest copy{};
    copy.ShowAll = 1;
    runtime::GlobalSettings().FilterMask = 0;
    TALVSetParmStr(text, &copy);
    EXPECT_EQ(copy.SymbologyMask, 0x200000u);
    EXPECT_EQ(copy.Orientation, 2);
    EXPECT_EQ(copy.BarColour, 1);
    EXPECT_EQ(copy.ShowAll, 0);
    EXPECT_EQ(runtime::GlobalSettings().FilterMask, 0x3u);
    EXPECT_DOUBLE_EQ(runtime::GlobalSettings().StoredSkewLimit, 13.5);
}

TEST_F(ParameterStringsTest, SkewLimitsOutsideTheRangeAndTheirText) {
    // stored: the limit kept (degrees plus 1.0, 0.0 the default); text: the
    // item TALVGetParmStr writes for it, which reads back as the same limit.
    const struct {
        const char* value;
        double stored;
        const char* text;
    } cases[] = {
        {"1e300", 46.0, "45.0"},    {"inf", 46.0, "45.0"},          {"45.01", 46.0, "45.0"},
        {"nan", 0.0, nullptr},      {"-5", 0.0, nullptr},           {"-1e300", 0.0, nullptr},
        {"-inf", 0.0, nullptr},     {"0", 1.0, "0.0"},              {"10.25", 11.25, "10.25"},
        {"0.1", 1.1, "0.1"},        {"33.333333", 34.333333, "33.333333000000003"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        BarcodeRequest request = Request();
        TALVSetParmStr(("-max_skew=" + std::string(c.value)).c_str(), &request);
        const double stored = runtime::GlobalSettings().StoredSkewLimit;
        EXPECT_DOUBLE_EQ(stored, c.stored);
        char text[512];
        ASSERT_EQ(TALVGetParmStr(text, sizeof text, &request), 0);
        const std::string line = text;
        const std::size_t at = line.find(" -max_skew=");
        if (c.text == nullptr) {
            EXPECT_EQ(at, std::string::npos) << line;
            continue;
        }
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_EQ(line.substr(at + 11), c.text);
        TALVSetParmStr(text, &request);
        EXPECT_EQ(runtime::GlobalSettings().StoredSkewLimit, stored) << "the text reads back exactly";
    }
    // A refused value leaves an earlier one of the same string in place.
    BarcodeRequest request = Request();
    TALVSetParmStr("-max_skew=7 -max_skew=nan -max_skew=-2", &request);
    EXPECT_DOUBLE_EQ(runtime::GlobalSettings().StoredSkewLimit, 8.0);
}

TEST_F(ParameterStringsTest, BufferTooSmall) {
    BarcodeRequest request = Request();
    char text[512];
    ASSERT_EQ(TALVGetParmStr(text, sizeof text, &request), 0);
    const auto length = static_cast<std::int32_t>(std::string(text).size());
    char small[512];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(TALVGetParmStr(small, length, &request), 119);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[1], 'x');
    EXPECT_EQ(TALVGetParmStr(small, length + 1, &request), 0);
    EXPECT_STREQ(small, text);
    EXPECT_EQ(TALVGetParmStr(small, 0, &request), 119);
    EXPECT_EQ(TALVGetParmStr(nullptr, 100, &request), 119);
}

TEST_F(ParameterStringsTest, OverlongStringIsCutAt1999Characters) {
    BarcodeRequest request = Request();
    // The item beyond the cut is not seen.
    std::string text(1990, ' ');
    text += "-Orientation=vertical";
    TALVSetParmStr(text.c_str(), &request);
    EXPECT_EQ(request.Orientation, 0);
    text = std::string(1970, ' ') + "-Orientation=vertical";
    TALVSetParmStr(text.c_str(), &request);
    EXPECT_EQ(request.Orientation, 1);
    EXPECT_EQ(TALVSetParmStr(nullptr, &request), 0);
}

}  // namespace
}  // namespace talv
