// The recognition call: image intake, one reader, result copies, release.
#pragma once

#include <atomic>
#include <cstdint>

#include "talvbarcd.h"

namespace talv::api {

// Result layout selector: the first word of the host's array.
inline constexpr std::int32_t kFullLayoutSelector = 3;

// Process-wide counters of the recognition call (never reset).  Atomic, so
// concurrent calls count exactly; like every atomic integer they wrap
// instead of overflowing.
struct CallCounters {
    std::atomic<std::int32_t> Calls{0};
    std::atomic<std::int32_t> Dumps{0};          // numbers the per-call dump files
    std::atomic<std::int32_t> TotalReported{0};
};
CallCounters& GlobalCounters();

std::int32_t ProcessBarcode(BarcodeRequest* request, void* results);
std::int32_t ProcessBarcodeStr(const char* parameters, BarcodeRequest* request, void* results);

}  // namespace talv::api
