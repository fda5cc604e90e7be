// The engine's use of the direct Code 128 width fit (symbologies/
// code128_width_fit.h) on a decoding line.
#pragma once

#include "linear/recognition_state.h"
#include "symbologies/code128_width_fit.h"

namespace talv::linear {

// Fits the runs of the line; 0 with the module-width string in
// entry->Widths (reading order) and line->WidthFit set, or -1.  The string
// and its terminator must fit line->Capacity bytes, the size of
// entry->Widths.
inline int FitCode128Widths(CodeEntry* entry, ScanLine* line) {
    if (line->Runs == nullptr || entry->Widths == nullptr) return -1;
    return symbologies::FitCode128Widths(line->Runs, line->RunCount, line->Capacity, entry->Widths, line->WidthFit);
}

using symbologies::ReverseString;

}  // namespace talv::linear
