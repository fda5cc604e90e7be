#include "linear/two_width_line.h"

#include <cstring>

#include "linear/line_decoding.h"
#include "symbologies/two_width_fit.h"

namespace talv::linear {

bool DecodeTwoWidthFit(CodeEntry* entry, RecognitionState* state, ScanLine* line, const LineSample& sample) {
    if (entry == nullptr || state == nullptr || line == nullptr || entry->Widths == nullptr) return false;
    const std::uint32_t saved = state->SymbologyMask;
    if ((saved & kTwoWidthFitBits) == 0) return false;
    // A module for the whole line first; one that follows the symbol for
    // strong perspective.
    for (const auto module : {symbologies::ModuleScale::Line, symbologies::ModuleScale::Local}) {
        if (!symbologies::FitTwoWidthRuns(sample.Runs, sample.RunCount, entry->Widths, state->MaxRuns, module)) {
            continue;
        }
        // Only the symbologies the fit is made for decode its string.
        state->SymbologyMask = saved & kTwoWidthFitBits;
        const std::uint16_t barTypes = entry->BarTypes;
        entry->BarTypes = 2;
        const int result = DecodeTwoWidth(entry, state, nullptr);
        state->SymbologyMask = saved;
        if (result == kOk || result == kWrongCheck) {
            // The line's runs were snapped to classes that do not hold; what
            // judges the read (quiet zones in narrow widths) sees them as
            // scanned.
            if (line->Runs != nullptr && sample.RunCount <= line->Capacity) {
                std::memcpy(line->Runs, sample.Runs, sample.RunCount * sizeof(std::uint16_t));
                line->RunCount = sample.RunCount;
            }
            return true;
        }
        entry->BarTypes = barTypes;
    }
    return false;
}

}  // namespace talv::linear
