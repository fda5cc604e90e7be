#include "interface/statistics.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "platform/platform.h"

namespace talv::api {

Statistics& GlobalStatistics() {
    static Statistics statistics;
    return statistics;
}

namespace {

// Guards every read and change of the statistics by the library's calls.
// It is never held while a call sleeps for the throughput limit.
std::mutex& StatisticsLock() {
    static std::mutex lock;
    return lock;
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// a * b for non-negative values, saturated at the largest 64-bit value.
std::int64_t SaturatingProduct(std::int64_t a, std::int64_t b) {
    if (a == 0 || b == 0) return 0;
    return a > kInt64Max / b ? kInt64Max : a * b;
}

// Milliseconds the results counted so far may take under the limit.
std::int64_t AllowedMs(std::int64_t totalCount, std::int32_t limit) {
    if (limit > 0) return SaturatingProduct(totalCount, 1000) / limit;
    // -n: one result per n seconds (n up to 2^31).
    const std::int64_t period = -static_cast<std::int64_t>(limit) * 1000;
    return SaturatingProduct(totalCount, period);
}

}  // namespace

std::int32_t ElapsedMs(std::int32_t start, std::int32_t end) {
    // Unsigned subtraction is defined across the wrap; the conversion back is
    // modular.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(end) - static_cast<std::uint32_t>(start));
}

namespace {

// Adds the call to the statistics; the milliseconds it must wait, or 0.
std::int32_t CountCall(Statistics& s, std::int32_t count, std::int32_t elapsedMs) {
    if (s.ThroughputLimit == kStatisticsOff || elapsedMs < 0) return 0;
    // Counts are never negative (a negative capacity reports none).
    const std::int64_t results = count > 0 ? count : 0;
    s.LastDuration = elapsedMs;
    s.TotalDuration = s.TotalDuration > kInt64Max - elapsedMs ? kInt64Max : s.TotalDuration + elapsedMs;
    s.TotalCount = s.TotalCount > kInt64Max - results ? kInt64Max : s.TotalCount + results;
    s.LastWaited = 0;
    s.LastCount = results;
    if (s.ThroughputLimit == 0) return 0;
    const std::int64_t wait = AllowedMs(s.TotalCount, s.ThroughputLimit) - s.TotalDuration;
    if (wait < 1) return 0;
    // One call never waits longer than kMaxWaitMs; the rest of the debt is
    // left to the calls that follow.
    const std::int32_t waitMs = wait > kMaxWaitMs ? kMaxWaitMs : static_cast<std::int32_t>(wait);
    s.LastWaited = waitMs;
    s.LastDuration += waitMs;
    s.TotalDuration += waitMs;
    s.TotalWaited += waitMs;
    return waitMs;
}

}  // namespace

int UpdateThroughput(std::int32_t count, std::int32_t elapsedMs) {
    std::int32_t waitMs = 0;
    {
        const std::lock_guard<std::mutex> hold(StatisticsLock());
        waitMs = CountCall(GlobalStatistics(), count, elapsedMs);
    }
    // A wall-time sleep, outside the lock: the processor stays free for
    // other work and the other threads' calls are counted meanwhile.
    if (waitMs > 0) platform::SleepMs(waitMs);
    return 0;
}

void ResetThroughput(std::int32_t limit) {
    const std::lock_guard<std::mutex> hold(StatisticsLock());
    Statistics& s = GlobalStatistics();
    s.TotalCount = 0;
    s.TotalDuration = 0;
    s.TotalWaited = 0;
    s.ThroughputLimit = limit;
}

namespace {

// Appends a formatted piece to the text, never past the buffer.
void Append(char* buffer, const char* format, double value) {
    const std::size_t used = std::strlen(buffer);
    if (used + 1 >= kStatisticsTextSize) return;
    std::snprintf(buffer + used, kStatisticsTextSize - used, format, value);
}

void AppendText(char* buffer, const char* text) {
    const std::size_t used = std::strlen(buffer);
    if (used + 1 >= kStatisticsTextSize) return;
    std::snprintf(buffer + used, kStatisticsTextSize - used, "%s", text);
}

// Results per second.
double Rate(std::int64_t count, std::int64_t ms) {
    return static_cast<double>(count) * 1000.0 / static_cast<double>(ms);
}

}  // namespace

void FormatStatistics(char* buffer) {
    Statistics s;
    {
        const std::lock_guard<std::mutex> hold(StatisticsLock());
        s = GlobalStatistics();
    }
    buffer[0] = '\0';
    if (s.TotalDuration != 0) {
        Append(buffer, "total %.1f bps ", Rate(s.TotalCount, s.TotalDuration));
    } else {
        AppendText(buffer, "no total duration");
    }
    if (s.TotalDuration != s.TotalWaited) {
        Append(buffer, " maximal %.1f bps ", Rate(s.TotalCount, s.TotalDuration - s.TotalWaited));
    } else {
        AppendText(buffer, " no maximal duration");
    }
    if (s.LastDuration != 0) {
        const std::size_t used = std::strlen(buffer);
        std::snprintf(buffer + used, kStatisticsTextSize - used, "  - %lld barcodes lastimage %.1f bps ",
                      static_cast<long long>(s.LastCount), Rate(s.LastCount, s.LastDuration));
    } else {
        AppendText(buffer, " lastimage no duration");
    }
    if (s.LastDuration != s.LastWaited) {
        Append(buffer, " maximal %.1f bps ", Rate(s.LastCount, s.LastDuration - s.LastWaited));
    } else {
        AppendText(buffer, " no maximal duration");
    }
    if (s.ThroughputLimit == 0) {
        AppendText(buffer, " bps unlimited");
    } else if (s.ThroughputLimit < 0) {
        Append(buffer, " maximal %.2f bps", 1.0 / -static_cast<double>(s.ThroughputLimit));
    } else {
        const std::size_t used = std::strlen(buffer);
        std::snprintf(buffer + used, kStatisticsTextSize - used, " maximal %d bps", s.ThroughputLimit);
    }
}

}  // namespace talv::api
