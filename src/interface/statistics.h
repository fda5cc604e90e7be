// Throughput statistics over the recognition calls and the throughput limit.
#pragma once

#include <cstdint>

namespace talv::api {

// A throughput limit of this value switches the statistics off.
inline constexpr std::int32_t kStatisticsOff = 32767;

// 64-bit values: a process that runs for months cannot overflow them.
struct Statistics {
    std::int64_t TotalCount = 0;
    std::int64_t TotalDuration = 0;
    std::int64_t TotalWaited = 0;
    std::int64_t LastCount = 0;
    std::int64_t LastDuration = 0;
    std::int64_t LastWaited = 0;
    // 0 unlimited; n > 0 at most n results per second; -n at most one result
    // per n seconds.
    std::int32_t ThroughputLimit = 0;
};

// The library's calls read and change the statistics under one lock of
// their own (statistics.cpp); this reference is for tests between calls.
Statistics& GlobalStatistics();

// The longest a single call waits for the throughput limit; a limit that
// asks for more (one result per year, say) is served in waits of this size.
inline constexpr std::int32_t kMaxWaitMs = 60 * 60 * 1000;

// Adds one call's results and time; waits, when the limit asks for it,
// before returning.  The wait sleeps in wall time (platform::SleepMs).
int UpdateThroughput(std::int32_t count, std::int32_t elapsedMs);

// Milliseconds from start to end of the processor clock, which wraps modulo
// 2^32: correct for any call shorter than 24.8 days, negative otherwise.
std::int32_t ElapsedMs(std::int32_t start, std::int32_t end);

// Resets the totals and sets the limit (parameter 295).
void ResetThroughput(std::int32_t limit);

// The statistics text; the buffer must hold kStatisticsTextSize bytes.
inline constexpr int kStatisticsTextSize = 256;
void FormatStatistics(char* buffer);

}  // namespace talv::api
