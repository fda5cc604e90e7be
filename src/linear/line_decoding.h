// The engine's side of the boundary to the linear decoders: each call hands
// the symbologies a view of the entry's line and a result to fill, and takes
// what they wrote back into the entry.  The decoders see nothing else of the
// engine's state.
#pragma once

#include "linear/recognition_state.h"
#include "symbologies/dispatch.h"

namespace talv::linear {

// The first passes (symbologies/dispatch.h) on entry->Widths; 0 with the
// decode in the entry, or kNotDecoded.  Counts starts and stops in stats
// (may be null).
int DecodeTwoWidth(CodeEntry* entry, RecognitionState* state, DecodeStats* stats);
int DecodeMultiWidth(CodeEntry* entry, RecognitionState* state, DecodeStats* stats);

// The second pass on one line pair, keeping the best decode in the entry.
int RedecodeLine(CodeEntry* entry, RecognitionState* state, const symbologies::LinePair* pair);

// A Patchcode mark on the decoding line, written into the entry.
int DecodePatchcode(CodeEntry* entry, const RecognitionState* state, const ScanLine* line);

}  // namespace talv::linear
