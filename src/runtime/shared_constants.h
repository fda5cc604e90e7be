// Constants every reader and the recognition call share, defined once: the
// bits of the request's symbology mask (also the type of a result) and the
// angle conversion the readers report their angles with.
#pragma once

#include <cstdint>

namespace talv::runtime {

// Degrees in one radian, as the readers have always converted their angles.
inline constexpr double kDegreesPerRadian = 57.2957795131;

// Symbology bits of the request mask and of a decoded result.
namespace bits {
inline constexpr std::uint32_t kBitIndustry25 = 0x1;
inline constexpr std::uint32_t kBitInterleaved25 = 0x2;
inline constexpr std::uint32_t kBitIata25 = 0x4;
inline constexpr std::uint32_t kBitDatalogic25 = 0x8;
inline constexpr std::uint32_t kBitInverted25 = 0x10;
inline constexpr std::uint32_t kBitBcdMatrix = 0x20;
inline constexpr std::uint32_t kBitMatrix25 = 0x40;
inline constexpr std::uint32_t kBitCode32 = 0x80;
inline constexpr std::uint32_t kBitCode39 = 0x100;
inline constexpr std::uint32_t kBitCodabar = 0x200;
inline constexpr std::uint32_t kBitCode93 = 0x400;
inline constexpr std::uint32_t kBitCode128 = 0x800;
inline constexpr std::uint32_t kBitEan13 = 0x1000;
inline constexpr std::uint32_t kBitEan8 = 0x2000;
inline constexpr std::uint32_t kBitUpcA = 0x4000;
inline constexpr std::uint32_t kBitUpcE = 0x8000;
inline constexpr std::uint32_t kBitAddOn5 = 0x10000;
inline constexpr std::uint32_t kBitAddOn2 = 0x20000;
inline constexpr std::uint32_t kBitEan128 = 0x40000;
inline constexpr std::uint32_t kBitPdf417 = 0x80000;
inline constexpr std::uint32_t kBitPatchcode = 0x100000;
inline constexpr std::uint32_t kBitDataMatrix = 0x200000;
inline constexpr std::uint32_t kBitPostNet = 0x400000;
inline constexpr std::uint32_t kBitQrCode = 0x800000;

// Every linear symbology of the main path; the legacy path lacks EAN 128.
inline constexpr std::uint32_t kAllLinearMain = 0x7FFFF;
inline constexpr std::uint32_t kAllLinearLegacy = 0x3FFFF;
// Code 128 and its EAN 128 form, read by the same decoder.
inline constexpr std::uint32_t kBitsCode128 = kBitCode128 | kBitEan128;
}  // namespace bits

}  // namespace talv::runtime
