/*
 * Checks the throughput statistics, the waiting that enforces a rate limit, and the routing of
 * trace output. Counts and elapsed times go into UpdateThroughput, and the tests read the outcome
 * from the global statistics or from the text of parameter 8. Parameter 295 sets the limit and
 * also clears the totals, so it has to be set before the calls being measured. StatisticsTest
 * installs a scripted clock and a recording sleep, which makes waits exact and instant; one
 * separate test waits in real time.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "interface/statistics.h"
#include "interface/test_reset.h"
#include "runtime/trace.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

// A clock under the test's control: each reading advances it by Step,
// modulo 2^32 like the platform's clock.
std::int32_t g_now = 0;
std::int32_t g_step = 0;
// Counts clock readings, so that a test can show a wait made none and a timed call made two.
std::int32_t g_readings = 0;
std::int32_t FakeClock() {
    ++g_readings;
    const std::int32_t now = g_now;
    // The sum is formed unsigned because signed overflow is undefined: 2147483643 plus a step of
    // 10 comes out as -2147483643.
    g_now = static_cast<std::int32_t>(static_cast<std::uint32_t>(g_now) + static_cast<std::uint32_t>(g_step));
    return now;
}

// The throughput wait's sleeps, recorded instead of slept.
std::vector<std::int32_t> g_sleeps;
// Leaves g_now alone, so a recorded sleep does not show up as elapsed clock time.
void FakeSleep(std::int32_t milliseconds) {
    g_sleeps.push_back(milliseconds);
}

class StatisticsTest : public testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        g_now = 0;
        g_step = 1;
        g_readings = 0;
        g_sleeps.clear();
        platform::Hooks hooks = platform::CurrentHooks();
        hooks.Clock = &FakeClock;
        hooks.Sleep = &FakeSleep;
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

// Ten results in 200 ms give 50.0 bps in total, and the last six in 100 ms give 60.0. The maximal
// rates equal these because nothing was waited.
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
    EXPECT_EQ(g_sleeps, std::vector<std::int32_t>{1900}) << "the call sleeps the wait in wall time";
    EXPECT_EQ(g_readings, 0) << "the wait never polls the processor clock";
    // The maximal rate leaves the waiting out: 4 results in 2000 - 1900 = 100 ms are 40.0 bps,
    // against 2.0 with the wait included.
    EXPECT_EQ(Text(), "total 2.0 bps  maximal 40.0 bps   - 4 barcodes lastimage 2.0 bps  maximal 40.0 bps  maximal 2 bps");
}

// A limit of -4 allows one result per 4 seconds, which is 0.25 bps: 4000 ms allowed less 500 ms
// spent leaves 3500 ms to wait.
TEST_F(StatisticsTest, NegativeLimitAllowsOneResultPerNSeconds) {
    std::int32_t limit = -4;
    TALV_SetParm(295, &limit);
    g_step = 100;
    api::UpdateThroughput(1, 500);
    EXPECT_EQ(api::GlobalStatistics().LastWaited, 3500);
    EXPECT_EQ(api::GlobalStatistics().TotalDuration, 4000);
    EXPECT_NE(Text().find(" maximal 0.25 bps"), std::string::npos) << Text();
}

TEST_F(StatisticsTest, ExtremeLimitsNeitherOverflowNorWaitUnbounded) {
    struct Case {
        std::int32_t limit;
        std::int32_t count;
        std::int32_t elapsed;
        std::int64_t waited;
    };
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The allowed time is count * 1000 / limit, or count * 1000 * -limit for a negative one. The
    // second row has a limit whose negation does not fit 32 bits and a product near 4.6e21, beyond
    // 64 bits as well. In the last row 2000 ms are allowed and 1500 spent, so 500 remain.
    const Case cases[] = {
        {-768000000, 1, 0, api::kMaxWaitMs},               // one result per 24 years
        {std::numeric_limits<std::int32_t>::min(), kMax, 0, api::kMaxWaitMs},
        {1, kMax, 0, api::kMaxWaitMs},
        {kMax, 1000, 5, 0},                               // allowed 0 ms: no wait
        {-1, 2, 1500, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        g_sleeps.clear();
        // Setting the limit clears the totals, which is why the checks below can expect the
        // figures of a single call.
        TALV_SetParm(295, const_cast<std::int32_t*>(&c.limit));
        api::UpdateThroughput(c.count, c.elapsed);
        const auto& s = api::GlobalStatistics();
        EXPECT_EQ(s.LastWaited, c.waited);
        EXPECT_EQ(s.TotalDuration, c.elapsed + c.waited);
        EXPECT_EQ(s.TotalCount, c.count);
        if (c.waited > 0) {
            EXPECT_EQ(g_sleeps, std::vector<std::int32_t>{static_cast<std::int32_t>(c.waited)});
        } else {
            EXPECT_TRUE(g_sleeps.empty());
        }
    }
}

// Uses plain TEST, so the fixture's fake clock and sleep are not installed by a SetUp. One result
// at 1 per second may take 1000 ms, and 950 are reported as spent.
TEST(ThroughputWait, SleepsInWallTimeWithoutSpinning) {
    // The platform's own clock and sleep: 50 ms of wall time pass, almost no
    // processor time.
    api::ResetLibraryStateForTesting();
    std::int32_t limit = 1;
    TALV_SetParm(295, &limit);
    const std::int32_t cpuBefore = platform::ProcessClockMs();
    const auto wallBefore = std::chrono::steady_clock::now();
    api::UpdateThroughput(1, 950);
    const auto wall = std::chrono::steady_clock::now() - wallBefore;
    const std::int32_t cpu = api::ElapsedMs(cpuBefore, platform::ProcessClockMs());
    EXPECT_EQ(api::GlobalStatistics().LastWaited, 50);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(wall).count(), 50);
    EXPECT_LT(cpu, 25) << "the wait must not keep the processor busy";
    // Keeps the limit of 1 from reaching later tests. The checks above do not end the test on
    // failure, so this line is still reached.
    api::ResetLibraryStateForTesting();
}

TEST_F(StatisticsTest, TotalsGrowPast32Bits) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    // The sums reach 6442450941, past the 32-bit range. Count and milliseconds are equal, so the
    // rate is exactly 1000 bps.
    for (int i = 0; i < 3; ++i) api::UpdateThroughput(kMax, kMax);
    const auto& s = api::GlobalStatistics();
    EXPECT_EQ(s.TotalCount, 3LL * kMax);
    EXPECT_EQ(s.TotalDuration, 3LL * kMax);
    EXPECT_EQ(Text().rfind("total 1000.0 bps ", 0), 0u) << Text();
}

TEST(ElapsedTime, ModularAcrossTheClockWrap) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::int32_t start, end, elapsed;
    };
    // From kMax - 2 it takes 3 steps to wrap to kMin and 2 more to the end, 5 in all. A distance
    // of 2^32 - 1 reads as -1, so long spans come out negative.
    const Case cases[] = {{0, 5, 5}, {kMax - 2, kMin + 2, 5}, {-1, 4, 5}, {kMin, kMax, -1}, {10, 5, -5}};
    for (const Case& c : cases) EXPECT_EQ(api::ElapsedMs(c.start, c.end), c.elapsed) << c.start << " " << c.end;
}

TEST_F(StatisticsTest, CallTimedAcrossTheClockWrap) {
    // The processor clock passes 2^31 ms during the call.
    g_now = std::numeric_limits<std::int32_t>::max() - 4;
    g_step = 10;
    // 32 pixels at one bit each take 4 bytes a row, and 8 rows fill the buffer.
    std::vector<unsigned char> pixels(4 * 8, 0xFF);
    BarcodeRequest request{};
    request.ImageWidth = 32;
    request.ImageHeight = 8;
    request.ImageBytesPerLine = 4;
    request.ImagePixels = pixels.data();
    request.ImageBitsPerPixel = 1;
    request.ResultCapacity = 1;
    BarcodeResult result{};
    result.Corners[0] = 3;
    ASSERT_EQ(TALV_ProcessBarcode(&request, &result), 0);
    // One reading before the work and one after: 2147483643 and -2147483643, which are 10 ms apart
    // modulo 2^32.
    EXPECT_EQ(g_readings, 2);
    EXPECT_EQ(api::GlobalStatistics().LastDuration, 10);
    EXPECT_EQ(api::GlobalStatistics().TotalDuration, 10);
}

// 32767 switches the counting off. The limit then goes back to 0, so that the negative time is the
// only reason left for the second call to be ignored.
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

// Setting a limit, even the same 0, clears the totals but keeps the figures of the last call.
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

// A file that cannot be opened yields an empty string, which the level 1 check relies on after
// removing the file.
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
    // TraceFormat writes its text as given, so the newline is part of the format, whereas
    // TraceLine adds one. Level 2 sends both to the debugger and the file, bringing the debugger
    // count from 1 to 3.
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
    // One place of the buffer goes to the terminator, and the newline that TraceLine would add is
    // cut off too.
    EXPECT_EQ(captured().DebugLines[0], std::string(runtime::kTraceLineSize - 1, 'x'));
}

}  // namespace
}  // namespace talv
