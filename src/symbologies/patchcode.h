// Patchcode sheets: four parallel bars, two wide and two narrow.
#pragma once

#include "linear/recognition_state.h"

namespace talv::symbologies {

// Recognises a Patchcode mark on a decoding line and writes its bar pattern
// ('1' wide, '0' narrow, in reading order) into the entry.  Returns 0, or
// -7 when the line is not a Patchcode.
int DecodePatchcode(linear::CodeEntry* entry, const linear::RecognitionState* state, const linear::ScanLine* line);

}  // namespace talv::symbologies
