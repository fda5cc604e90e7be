// The engine's entry points into the linear symbologies: the two first-pass
// dispatchers and the second pass.  Each pass hands its locators and
// decoders the options of its kind (kFirstPass, kSecondPass).
#pragma once

#include <cstddef>
#include <cstdint>

#include "linear/recognition_state.h"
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

// First pass over the two-width symbologies (Code 2/5 family, Code 39,
// Codabar, Code BCD Matrix) on entry->Widths, forward, then reversed.
// Returns 0 with the decode stored in the entry, or kDecodeNone.  Counts each
// accepted start and stop in stats (may be null).
int DecodeTwoWidth(linear::CodeEntry* entry, linear::RecognitionState* state, linear::DecodeStats* stats);

// First pass over the module symbologies (Code 128 and EAN 128, Code 93, EAN
// and UPC, add-ons).
int DecodeMultiWidth(linear::CodeEntry* entry, linear::RecognitionState* state, linear::DecodeStats* stats);

// Second pass on one line pair with the correcting walker and the start
// slack of 3: entry->BarTypes 2
// selects the two-width symbologies, 3 or more the module ones.  Keeps the
// best decode in the entry across calls (the caller resets Confidence and
// ElementCount before the first) and returns 0 only for a perfect one.
int RedecodeLine(linear::CodeEntry* entry, linear::RecognitionState* state, const LinePair* pair);

}  // namespace talv::symbologies
