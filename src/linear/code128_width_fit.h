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

// The same with one-pixel runs of noise merged back into their elements;
// on success the line's runs are those merged.
inline int FitCode128Despeckled(CodeEntry* entry, ScanLine* line) {
    if (line->Runs == nullptr || entry->Widths == nullptr) return -1;
    int count = line->RunCount;
    if (symbologies::FitCode128Despeckled(line->Runs, &count, line->Capacity, entry->Widths, line->WidthFit) != 0) {
        return -1;
    }
    line->RunCount = static_cast<std::uint16_t>(count);
    return 0;
}

using symbologies::ReverseString;

}  // namespace talv::linear
