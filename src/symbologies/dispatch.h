// The engine's entry points into the linear symbologies: the two first-pass
// dispatchers and the second pass.  Each pass hands its locators and
// decoders the options of its kind (kFirstPass, kSecondPass).
#pragma once

#include <cstddef>
#include <cstdint>

#include "symbologies/decoder.h"
#include "symbologies/locators.h"
#include "symbologies/patchcode.h"    // DecodePatchcode
#include "symbologies/width_trie.h"

namespace talv::symbologies {

// Width strings longer than this (terminator included) are not decoded.
inline constexpr std::size_t kWidthCapacity = 1000;

// A width string and its alternative string for the second pass.  Elements
// beyond AlternativeCount have no alternative.
struct LinePair {
    const char* Widths;
    const std::uint8_t* Alternatives;
    std::size_t AlternativeCount;
};

// One line as the dispatchers see it: its width string, its kind, the
// direction it was read in and the symbologies asked for.
struct LineView {
    const char* Widths;           // NUL-terminated within WidthBound
    std::size_t WidthBound;       // 0: kWidthCapacity
    std::uint16_t BarTypes;       // second pass: 2 two-width, 3 or more module
    std::uint16_t Direction;
    std::uint32_t SymbologyMask;
};

// First pass over the two-width symbologies (Code 2/5 family, Code 39,
// Codabar, Code BCD Matrix) on the line, forward, then reversed.  Returns 0
// with the decode stored in the result, or kDecodeNone.  Counts each
// accepted start and stop in counters (one per counter index, or null).
int DecodeTwoWidth(const LineView& line, LineResult& result, std::uint16_t* counters);

// First pass over the module symbologies (Code 128 and EAN 128, Code 93, EAN
// and UPC, add-ons).
int DecodeMultiWidth(const LineView& line, LineResult& result, std::uint16_t* counters);

// Second pass on one line pair with the correcting walker and the start
// slack of 3: line.BarTypes 2 selects the two-width symbologies, 3 or more
// the module ones (line.Widths is not read).  Keeps the best decode in the
// result across calls (the caller resets Confidence and ElementCount before
// the first) and returns 0 only for a perfect one.
int RedecodeLine(const LineView& line, const LinePair& pair, LineResult& result);

}  // namespace talv::symbologies
