// Process-wide settings.  They keep their values from one recognition call to
// the next and are changed only by the parameter calls; the library is
// single-threaded, so nothing here is locked.
#pragma once

#include <cstdint>

namespace talv::runtime {

// Option word bits.
inline constexpr std::uint32_t kOptionCode32 = 0x1;        // Code 32 conversion of results
inline constexpr std::uint32_t kOptionDumpImages = 0x2;    // "c:\\bctest.tif" and "c:\\filter.tif"
inline constexpr std::uint32_t kOptionMainPath = 0x4;      // clear: legacy path
inline constexpr std::uint32_t kOptionPerCallDumps = 0x20; // numbered dumps and "barcres.txt"
inline constexpr std::uint32_t kOptionNegative = 0x4000;   // complement every image

struct Settings {
    std::uint32_t OptionWord = kOptionCode32 | kOptionMainPath;
    std::uint32_t FilterMask = 0;
    std::uint8_t TraceLevel = 0;
    std::uint32_t TermCodesOpt = 0;
    // The largest accepted skew in degrees plus 1.0; 0.0 selects 45 degrees.
    double StoredSkewLimit = 0.0;
};

Settings& GlobalSettings();

// Restores the values the library has when it is loaded (tests only).
void ResetSettingsForTesting();

}  // namespace talv::runtime
