#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/settings.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

using ParametersTest = testing::LibraryTest;

std::int32_t Get(std::uint32_t id) {
    std::int32_t value = -12345;
    EXPECT_EQ(TALV_GetParm(id, &value), 0);
    return value;
}

void Set(std::int32_t id, std::int32_t value) {
    EXPECT_EQ(TALV_SetParm(id, &value), 0);
}

TEST_F(ParametersTest, ValuesAfterLoading) {
    EXPECT_EQ(Get(397), 1);
    EXPECT_EQ(Get(398), 0);
    EXPECT_EQ(Get(300), 0);
    EXPECT_EQ(Get(399), 0);
    EXPECT_EQ(Get(180), 0);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord, 0x5u);
}

TEST_F(ParametersTest, EveryIdSetsAndReadsItsSetting) {
    Set(180, 0x1234);
    EXPECT_EQ(Get(180), 0x1234);
    Set(300, 0x3F);
    EXPECT_EQ(Get(300), 0x3F);
    EXPECT_EQ(runtime::GlobalSettings().FilterMask, 0x3Fu);

    Set(301, 0);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord & 0x1, 0u);
    Set(301, 7);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord & 0x1, 0x1u);
    EXPECT_EQ(Get(301), -12345) << "301 is write-only";

    Set(334, 99);
    EXPECT_EQ(Get(334), -12345);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord, 0x5u);

    Set(397, 0);
    EXPECT_EQ(Get(397), 0);
    Set(397, -3);
    EXPECT_EQ(Get(397), 1);
}

TEST_F(ParametersTest, DumpModesAreExclusive) {
    Set(398, 2);
    EXPECT_EQ(Get(398), 2);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord & 0x22, 0x20u);
    Set(398, 5);
    EXPECT_EQ(Get(398), 1);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord & 0x22, 0x2u);
    Set(398, 0);
    EXPECT_EQ(Get(398), 0);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord & 0x22, 0u);
}

TEST_F(ParametersTest, TraceLevel) {
    const struct {
        std::int32_t value;
        std::int32_t expected;
    } cases[] = {{2, 2}, {-1, 2}, {7, 1}, {0, 0}, {-5, 0}, {1, 1}};
    for (const auto& c : cases) {
        Set(399, c.value);
        EXPECT_EQ(Get(399), c.expected) << "after setting " << c.value;
    }
}

TEST_F(ParametersTest, ThroughputIdResetsTotalsAndSetsLimit) {
    Set(295, 2);
    char text[256];
    ASSERT_EQ(TALV_GetParm(8, text), 0);
    EXPECT_STREQ(text, "no total duration no maximal duration lastimage no duration no maximal duration maximal 2 bps");
}

TEST_F(ParametersTest, UnknownIdsShowMessageOrAreIgnored) {
    Set(12345, 1);
    ASSERT_EQ(captured().MessageBoxes.size(), 1u);
    EXPECT_EQ(captured().MessageBoxes[0], "MERAK Barcode: Unknown Parameter");
    Set(8, 1);
    EXPECT_EQ(captured().MessageBoxes.size(), 2u) << "8 can only be read";
    EXPECT_EQ(Get(4711), -12345);
    EXPECT_EQ(runtime::GlobalSettings().OptionWord, 0x5u);
}

TEST_F(ParametersTest, NullPointersAreHarmless) {
    EXPECT_EQ(TALV_SetParm(300, nullptr), 0);
    EXPECT_EQ(Get(300), 0);
    EXPECT_EQ(TALV_GetParm(300, nullptr), 0);
}

}  // namespace
}  // namespace talv
