// Code 93 with its two check characters, which also repair the symbol.
#pragma once

#include <cstdint>

namespace talv::symbologies {

// Reads the characters behind the start character: the data, C and K, then
// the stop character with its termination bar.  One unreadable character is
// taken as an erasure; for short symbols one wrong data character is found
// and corrected through the two checks.
int DecodeCode93(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence);

}  // namespace talv::symbologies
