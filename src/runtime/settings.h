// Process-wide settings.  They keep their values from one recognition call to
// the next and are changed only by the parameter calls.  Each value is an
// atomic, so a parameter call may run while other threads recognise; a
// recognition call reads them once, at its start, into a Settings snapshot
// and works with that snapshot to its end.
#pragma once

#include <atomic>
#include <cstdint>

namespace talv::runtime {

// Option word bits.
inline constexpr std::uint32_t kOptionCode32 = 0x1;        // Code 32 conversion of results
inline constexpr std::uint32_t kOptionDumpImages = 0x2;    // "c:\\bctest.tif" and "c:\\filter.tif"
inline constexpr std::uint32_t kOptionMainPath = 0x4;      // clear: legacy path
inline constexpr std::uint32_t kOptionPerCallDumps = 0x20; // numbered dumps and "barcres.txt"
inline constexpr std::uint32_t kOptionNegative = 0x4000;   // complement every image

// The settings as one call sees them.
struct Settings {
    std::uint32_t OptionWord = kOptionCode32 | kOptionMainPath;
    std::uint32_t FilterMask = 0;
    std::uint8_t TraceLevel = 0;
    std::uint32_t TermCodesOpt = 0;
    // The largest accepted skew in degrees plus 1.0; 0.0 selects 45 degrees.
    double StoredSkewLimit = 0.0;
};

// The process-wide values: the same fields, each read and written whole.
// Two fields are not changed together atomically; a call that starts while
// a parameter string is being applied may see part of it.
struct SharedSettings {
    std::atomic<std::uint32_t> OptionWord{Settings{}.OptionWord};
    std::atomic<std::uint32_t> FilterMask{Settings{}.FilterMask};
    std::atomic<std::uint8_t> TraceLevel{Settings{}.TraceLevel};
    std::atomic<std::uint32_t> TermCodesOpt{Settings{}.TermCodesOpt};
    std::atomic<double> StoredSkewLimit{Settings{}.StoredSkewLimit};

    Settings Snapshot() const;
    operator Settings() const { return Snapshot(); }
    SharedSettings& operator=(const Settings& values);
};

SharedSettings& GlobalSettings();

// Restores the values the library has when it is loaded (tests only).
void ResetSettingsForTesting();

}  // namespace talv::runtime
