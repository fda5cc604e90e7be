// Numeric parameters: a sequence of set and get operations on any id with
// any value, then recognition calls and statistics updates under the
// resulting settings.  The throughput wait is recorded, not slept, and must
// stay within its bound.
//
// Input: records of 6 bytes: operation, id selector, 4-byte value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "interface/statistics.h"
#include "talvbarcd.h"

namespace {

using talv::fuzz::Bytes;

constexpr std::int32_t kIds[] = {8, 180, 295, 300, 301, 334, 397, 398, 399, 0, -1, 296, 12345};

// The clock the calls read: fuzzed readings, wrap included.
std::int32_t& ClockValue() {
    static std::int32_t value = 0;
    return value;
}
std::int32_t FuzzClock() {
    return ClockValue();
}

void OneRecognition(std::int32_t capacity) {
    static std::vector<std::uint8_t> pixels = [] {
        // Bars of a few widths on white, enough for the linear search to run.
        std::vector<std::uint8_t> image(16 * 40, 0xFF);
        for (int y = 0; y < 40; ++y) {
            for (int x = 2; x < 14; x += 3) image[static_cast<std::size_t>(y) * 16 + x] = 0x00;
        }
        return image;
    }();
    BarcodeRequest request{};
    request.ImageWidth = 128;
    request.ImageHeight = 40;
    request.ImageBytesPerLine = 16;
    request.ImagePixels = pixels.data();
    request.ImageBitsPerPixel = 1;
    request.ResultCapacity = capacity;
    std::vector<BarcodeResult> results(capacity > 0 ? static_cast<std::size_t>(capacity) : 1);
    results[0].Corners[0] = 3;
    talv::fuzz::LiveBlockCheck blocks;
    const std::int32_t code = TALV_ProcessBarcode(&request, results.data());
    TALV_FUZZ_CHECK(code == TALV_OK);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    talv::fuzz::FreshLibrary();
    talv::platform::Hooks hooks = talv::platform::CurrentHooks();
    hooks.Clock = &FuzzClock;
    talv::platform::SetHooks(hooks);
    ClockValue() = 0;
    Bytes in(data, size);
    while (in.Remaining() >= 6) {
        const std::uint8_t operation = in.U8();
        const std::uint8_t selector = in.U8();
        std::int32_t value = in.I32();
        const std::int32_t id = selector < sizeof kIds / sizeof kIds[0] ? kIds[selector] : value;
        switch (operation % 6) {
            case 0:
                // Per-call dumps and the protocol file would fill the disk
                // over millions of inputs; their switches are fuzzed as the
                // plain dump and the debugger-only trace.
                if (id == 398 && value == 2) value = 1;
                if (id == 399 && value >= 2) value = 1;
                TALV_SetParm(id, &value);
                break;
            case 1:
                TALV_SetParm(id, nullptr);
                break;
            case 2: {
                char out[talv::api::kStatisticsTextSize + 8];
                std::memset(out, 0x5A, sizeof out);
                TALV_GetParm(static_cast<std::uint32_t>(id), out);
                if (id == 8) {
                    const void* end = std::memchr(out, '\0', talv::api::kStatisticsTextSize);
                    TALV_FUZZ_CHECK(end != nullptr);
                    for (std::size_t i = talv::api::kStatisticsTextSize; i < sizeof out; ++i) {
                        TALV_FUZZ_CHECK(out[i] == 0x5A);
                    }
                }
                break;
            }
            case 3:
                ClockValue() = value;
                break;
            case 4:
                talv::api::UpdateThroughput(value & 0xFFFF, value >> 12);
                break;
            default:
                OneRecognition(value & 7);
                break;
        }
        const talv::api::Statistics& s = talv::api::GlobalStatistics();
        TALV_FUZZ_CHECK(talv::fuzz::LongestSleep() <= talv::api::kMaxWaitMs);
        TALV_FUZZ_CHECK(s.LastWaited >= 0 && s.LastWaited <= talv::api::kMaxWaitMs);
        TALV_FUZZ_CHECK(s.TotalCount >= 0 && s.TotalDuration >= 0 && s.TotalWaited >= 0);
        TALV_FUZZ_CHECK(s.TotalWaited <= s.TotalDuration);
    }
    return 0;
}
