// Throughput statistics over the recognition calls and the throughput limit.
#pragma once

#include <cstdint>

namespace talv::api {

// A throughput limit of this value switches the statistics off.
inline constexpr std::int32_t kStatisticsOff = 32767;

struct Statistics {
    std::int32_t TotalCount = 0;
    std::int32_t TotalDuration = 0;
    std::int32_t TotalWaited = 0;
    std::int32_t LastCount = 0;
    std::int32_t LastDuration = 0;
    std::int32_t LastWaited = 0;
    // 0 unlimited; n > 0 at most n results per second; -n at most one result
    // per n seconds.
    std::int32_t ThroughputLimit = 0;
};

Statistics& GlobalStatistics();

// Adds one call's results and time; waits, when the limit asks for it,
// before returning.
int UpdateThroughput(std::int32_t count, std::int32_t elapsedMs);

// Resets the totals and sets the limit (parameter 295).
void ResetThroughput(std::int32_t limit);

// The statistics text; the buffer must hold kStatisticsTextSize bytes.
inline constexpr int kStatisticsTextSize = 256;
void FormatStatistics(char* buffer);

}  // namespace talv::api
