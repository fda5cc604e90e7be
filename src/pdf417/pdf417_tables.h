// Codeword lookups: bar/space patterns and element widths to codeword values.
#pragma once

#include <cstdint>

namespace talv::pdf417 {

// A codeword result: the value in bits 0-9, the cluster (row mod 3) in bits
// 10-11.  The start and stop patterns carry cluster 3.
inline constexpr std::int32_t kClusterShift = 10;
inline constexpr std::int32_t kValueMask = 0x3FF;
inline constexpr std::int32_t kStartPattern = 998 + (3 << kClusterShift);
inline constexpr std::int32_t kStopPattern = 999 + (3 << kClusterShift);
inline constexpr std::int32_t kNoCodeword = 0xFFF;

// A result whose value bits are all set names no codeword.
constexpr bool IsReadable(std::int32_t result) { return (result & kValueMask) != kValueMask; }
constexpr std::int32_t ClusterOf(std::int32_t result) { return result >> kClusterShift; }
constexpr std::int32_t ValueOf(std::int32_t result) { return result & kValueMask; }

namespace detail {
struct TableEntry {
    std::uint32_t Key;
    std::uint16_t Value;
};
}  // namespace detail

// key: the first 17 modules of a codeword, first module most significant,
// bit 1 for a space module.  Returns the codeword result or kNoCodeword.
std::int32_t PatternToCodeword(std::uint32_t key);

// Looks up six edge-to-similar-edge widths in modules (each 2 to 9) packed
// as 4-bit digits, first most significant.
std::int32_t EdgeWidthsToCodeword(std::uint32_t key);

// Eight measured element widths (bar first, any scale) to a codeword result.
std::int32_t WidthsToCodeword(const std::int32_t widths[8]);

// The codeword of the cluster (0 to 2) whose edge-to-similar-edge widths lie
// nearest the measured ones (the sum of squared differences in modules),
// when it is near enough and clearly nearer than the next; else kNoCodeword.
// For widths that no rounding turns into a codeword: blur and uneven ink.
inline constexpr double kClosestMaximum = 1.5;
inline constexpr double kClosestMargin = 0.5;
std::int32_t ClosestCodeword(const std::int32_t widths[8], std::int32_t cluster);

// The codeword of the cluster whose eight element widths (in modules of the
// measured total) lie nearest the measured ones, half the difference that a
// uniform ink spread explains forgiven, when it is near enough and clearly
// nearer than the next; else kNoCodeword.  At modules under two pixels the
// single elements tell codewords apart better than the rounded sums do.
inline constexpr double kElementsMaximum = 1.0;
inline constexpr double kElementsMargin = 0.3;
std::int32_t ClosestByElements(const std::int32_t widths[8], std::int32_t cluster);

}  // namespace talv::pdf417
