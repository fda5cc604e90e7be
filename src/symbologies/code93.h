// Code 93 with its two check characters.
#pragma once

#include <cstddef>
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

// Reads the pixel runs of a line (a bar first) as Code 93, each character
// by its edge-to-similar-edge distances in its own nine modules: they cancel
// ink spread and follow a module that changes along the symbol.  Writes the
// module widths (start, data, C, K, stop, termination bar; up to two stray
// elements at either end as '1') and the terminator into out, of capacity
// bytes.  False when a character measures as none or its width breaks from
// its neighbour's; the checks are the decoder's to judge.
bool FitCode93Runs(const std::uint16_t* runs, std::size_t count, char* out, std::size_t capacity);

}  // namespace talv::symbologies
