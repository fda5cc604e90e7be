#include "interface/statistics.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace talv::api {

Statistics& GlobalStatistics() {
    static Statistics statistics;
    return statistics;
}

int UpdateThroughput(std::int32_t count, std::int32_t elapsedMs) {
    Statistics& s = GlobalStatistics();
    if (s.ThroughputLimit == kStatisticsOff || elapsedMs < 0) return 0;
    s.LastDuration = elapsedMs;
    s.TotalDuration += elapsedMs;
    s.TotalCount += count;
    s.LastWaited = 0;
    s.LastCount = count;
    if (s.ThroughputLimit == 0) return 0;
    // 64-bit so that large counts cannot overflow the allowed time.
    long long allowed = 0;
    if (s.ThroughputLimit > 0) {
        allowed = static_cast<long long>(s.TotalCount) * 1000 / s.ThroughputLimit;
    } else {
        allowed = static_cast<long long>(s.TotalCount) * -static_cast<long long>(s.ThroughputLimit) * 1000;
    }
    const long long wait = allowed - s.TotalDuration;
    if (wait < 1) return 0;
    const std::int32_t waitMs = wait > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(wait);
    s.LastWaited = waitMs;
    s.LastDuration += waitMs;
    s.TotalDuration += waitMs;
    s.TotalWaited += waitMs;
    // Busy-wait on the processor clock: the limit is measured in the same
    // clock the call's duration is.
    const std::int32_t begin = platform::ProcessClockMs();
    for (;;) {
        const std::int32_t now = platform::ProcessClockMs();
        if (now < begin || now - begin >= waitMs) break;
    }
    return 0;
}

void ResetThroughput(std::int32_t limit) {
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

}  // namespace

void FormatStatistics(char* buffer) {
    const Statistics& s = GlobalStatistics();
    buffer[0] = '\0';
    if (s.TotalDuration != 0) {
        Append(buffer, "total %.1f bps ", s.TotalCount * 1000.0 / s.TotalDuration);
    } else {
        AppendText(buffer, "no total duration");
    }
    if (s.TotalDuration != s.TotalWaited) {
        Append(buffer, " maximal %.1f bps ", s.TotalCount * 1000.0 / (s.TotalDuration - s.TotalWaited));
    } else {
        AppendText(buffer, " no maximal duration");
    }
    if (s.LastDuration != 0) {
        const std::size_t used = std::strlen(buffer);
        std::snprintf(buffer + used, kStatisticsTextSize - used, "  - %ld barcodes lastimage %.1f bps ",
                      static_cast<long>(s.LastCount), s.LastCount * 1000.0 / s.LastDuration);
    } else {
        AppendText(buffer, " lastimage no duration");
    }
    if (s.LastDuration != s.LastWaited) {
        Append(buffer, " maximal %.1f bps ", s.LastCount * 1000.0 / (s.LastDuration - s.LastWaited));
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
