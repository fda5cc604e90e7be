// Code 128 and EAN 128 (ISO/IEC 15417).
#pragma once

#include <cstdint>

#include "symbologies/decoder.h"

namespace talv::symbologies {

// Marker byte, the first byte of the text buffer.  On entry: the start code
// set chosen by the caller; on return: whether the symbol is EAN 128.
inline constexpr char kCode128SetA = 1;
inline constexpr char kCode128SetB = 2;
inline constexpr char kCode128SetC = 3;
inline constexpr char kCode128Plain = 1;
inline constexpr char kCode128Ean = 2;  // FNC1 in first position

// Reads the symbol characters behind the start character (the last one is
// the check character), then the stop pattern.  The text starts at text + 1.
int DecodeCode128(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);

}  // namespace talv::symbologies
