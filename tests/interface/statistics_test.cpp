#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "interface/statistics.h"
#include "runtime/trace.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

// A clock under the test's control: each reading advances it by Step.
std::int32_t g_now = 0;
std::int32_t g_step = 0;
std::int32_t g_readings = 0;
std::int32_t FakeClock() {
    ++g_readings;
    const std::int32_t now = g_now;
    g_now += g_step;
    return now;
}

class StatisticsTest : public testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        g_now = 0;
        g_step = 1;
        g_readings = 0;
        platform::Hooks hooks = platform::CurrentHooks();
        hooks.Clock = &FakeClock;
        platform::SetHooks(hooks);
    }
    static std::string Text() {
        char text[api::kStatisticsTextSize];
        TALV_GetParm(8, text);
        return text;
    }
};

TEST_F(StatisticsTest, TextAfterLoading) {
    EXPECT_EQ(Text(), "no total duration no maximal duration lastimage no duration no maximal duration bps unlimited");
}

TEST_F(StatisticsTest, UnlimitedNeverWaits) {
    api::UpdateThroughput(4, 100);
    api::UpdateThroughput(6, 100);
    const auto& s = api::GlobalStatistics();
    EXPECT_EQ(s.TotalCount, 10);
    EXPECT_EQ(s.TotalDuration, 200);
    EXPECT_EQ(s.TotalWaited, 0);
    EXPECT_EQ(g_readings, 0);
    EXPECT_EQ(Text(), "total 50.0 bps  maximal 50.0 bps   - 6 barcodes lastimage 60.0 bps  maximal 60.0 bps  bps unlimited");
}

TEST_F(StatisticsTest, PositiveLimitWaitsUntilTheAllowedTime) {
    std::int32_t limit = 2;
    TALV_SetParm(295, &limit);
    api::UpdateThroughput(4, 100);
    const auto& s = api::GlobalStatistics();
    // 4 results at 2 per second may take 2000 ms: 1900 ms of waiting.
    EXPECT_EQ(s.LastWaited, 1900);
    EXPECT_EQ(s.TotalDuration, 2000);
    EXPECT_EQ(s.LastDuration, 2000);
    EXPECT_EQ(s.TotalWaited, 1900);
    EXPECT_GE(g_now, 1900) << "the call returns only after the wait has passed on the clock";
    EXPECT_EQ(Text(), "total 2.0 bps  maximal 40.0 bps   - 4 barcodes lastimage 2.0 bps  maximal 40.0 bps  maximal 2 bps");
}

TEST_F(StatisticsTest, NegativeLimitAllowsOneResultPerNSeconds) {
    std::int32_t limit = -4;
    TALV_SetParm(295, &limit);
    g_step = 100;
    api::UpdateThroughput(1, 500);
    EXPECT_EQ(api::GlobalStatistics().LastWaited, 3500);
    EXPECT_EQ(api::GlobalStatistics().TotalDuration, 4000);
    EXPECT_NE(Text().find(" maximal 0.25 bps"), std::string::npos) << Text();
}

TEST_F(StatisticsTest, ClockGoingBackwardsEndsTheWait) {
    std::int32_t limit = 1;
    TALV_SetParm(295, &limit);
    g_now = 1000;
    g_step = -1;
    api::UpdateThroughput(10, 0);
    EXPECT_LE(g_readings, 3);
}

TEST_F(StatisticsTest, SwitchedOffOrNegativeElapsedChangesNothing) {
    std::int32_t limit = 32767;
    TALV_SetParm(295, &limit);
    api::UpdateThroughput(4, 100);
    EXPECT_EQ(api::GlobalStatistics().TotalCount, 0);
    limit = 0;
    TALV_SetParm(295, &limit);
    api::UpdateThroughput(4, -1);
    EXPECT_EQ(api::GlobalStatistics().TotalCount, 0);
}

TEST_F(StatisticsTest, ResetKeepsTheLastCall) {
    api::UpdateThroughput(3, 30);
    std::int32_t limit = 0;
    TALV_SetParm(295, &limit);
    const auto& s = api::GlobalStatistics();
    EXPECT_EQ(s.TotalCount, 0);
    EXPECT_EQ(s.TotalDuration, 0);
    EXPECT_EQ(s.LastCount, 3);
    EXPECT_EQ(s.LastDuration, 30);
}

using TraceTest = testing::LibraryTest;

std::string ReadFile(const char* name) {
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(TraceTest, RoutesByLevel) {
    std::remove("barc.prt");
    runtime::TraceLine("silent");
    EXPECT_TRUE(captured().DebugLines.empty());

    std::int32_t level = 1;
    TALV_SetParm(399, &level);
    runtime::TraceLine("to the debugger");
    ASSERT_EQ(captured().DebugLines.size(), 1u);
    EXPECT_EQ(captured().DebugLines[0], "to the debugger\n");
    EXPECT_EQ(ReadFile("barc.prt"), "");

    level = 2;
    TALV_SetParm(399, &level);
    runtime::TraceFormat("value %d\n", 42);
    runtime::TraceLine("second");
    EXPECT_EQ(captured().DebugLines.size(), 3u);
    EXPECT_EQ(ReadFile("barc.prt"), "value 42\nsecond\n");
    std::remove("barc.prt");
}

TEST_F(TraceTest, OverlongLinesAreCutToTheLineBuffer) {
    std::int32_t level = 1;
    TALV_SetParm(399, &level);
    runtime::TraceLine(std::string(500, 'x').c_str());
    ASSERT_EQ(captured().DebugLines.size(), 1u);
    EXPECT_EQ(captured().DebugLines[0], std::string(runtime::kTraceLineSize - 1, 'x'));
}

}  // namespace
}  // namespace talv
