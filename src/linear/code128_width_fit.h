// Direct reading of a decoding line's pixel widths as Code 128: the module
// size follows from the element count, characters are fitted by least
// squares on same-colour edge distances, and a fitted line is rewritten as
// the ideal module-width string of its characters.
#pragma once

#include "linear/recognition_state.h"

namespace talv::linear {

// Fits the runs of the line; 0 with the module-width string in
// entry->Widths (reading order), or -1.  The string and its terminator must
// fit line->Capacity bytes, the size of entry->Widths.
int FitCode128Widths(CodeEntry* entry, ScanLine* line);

// Reverses a zero-terminated string in place.
void ReverseString(char* text);

}  // namespace talv::linear
