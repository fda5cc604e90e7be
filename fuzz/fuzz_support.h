// Shared pieces of the fuzz targets: a byte reader over the input, quiet
// platform hooks, and a check that stops the run with a message (libFuzzer
// keeps the input that stopped it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/test_reset.h"
#include "platform/platform.h"
#include "runtime/tracked_alloc.h"

namespace talv::fuzz {

// Consumes the input from the front; past the end every read gives 0.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint16_t U16() { return static_cast<std::uint16_t>(U8() | (U8() << 8)); }
    std::uint32_t U32() { return static_cast<std::uint32_t>(U16()) | (static_cast<std::uint32_t>(U16()) << 16); }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }

    std::size_t Remaining() const { return size_ - pos_; }
    const std::uint8_t* Rest() const { return data_ + pos_; }
    void Skip(std::size_t n) { pos_ = n < Remaining() ? pos_ + n : size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

#define TALV_FUZZ_CHECK(condition) \
    do {                           \
        if (!(condition)) ::talv::fuzz::Fail(#condition, __FILE__, __LINE__); \
    } while (false)

inline void Quiet(const char*, const char*) {}
inline void QuietLine(const char*) {}

// The longest throughput wait asked for since the hooks were installed; the
// wait is recorded, not slept.
inline std::int32_t& LongestSleep() {
    static std::int32_t longest = 0;
    return longest;
}
inline void RecordSleep(std::int32_t milliseconds) {
    if (milliseconds > LongestSleep()) LongestSleep() = milliseconds;
}

// Starts one input from a freshly loaded library whose message boxes, debug
// lines and sleeps go nowhere.
inline void FreshLibrary() {
    api::ResetLibraryStateForTesting();
    platform::Hooks hooks;
    hooks.MessageBox = &Quiet;
    hooks.DebugOutput = &QuietLine;
    hooks.Sleep = &RecordSleep;
    platform::SetHooks(hooks);
    LongestSleep() = 0;
}

// Every tracked block taken during an input is released by its end.
class LiveBlockCheck {
public:
    LiveBlockCheck() : before_(runtime::TrackedLiveBlocks()) {}
    ~LiveBlockCheck() { TALV_FUZZ_CHECK(runtime::TrackedLiveBlocks() == before_); }
    LiveBlockCheck(const LiveBlockCheck&) = delete;
    LiveBlockCheck& operator=(const LiveBlockCheck&) = delete;

private:
    std::size_t before_;
};

}  // namespace talv::fuzz
