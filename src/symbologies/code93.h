// Code 93 with its two check characters.
#pragma once

#include <cstdint>

#include "symbologies/decoder.h"

namespace talv::symbologies {

// Reads the characters behind the start character: the data, C and K, then
// the stop character with its termination bar.  One unreadable data or C
// character is filled in when exactly one value makes both C and K verify
// (all six of its elements count as corrected); otherwise the checks only
// accept or refuse what was read.
int DecodeCode93(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);

}  // namespace talv::symbologies
