#include "linear/two_width_line.h"

#include "linear/line_decoding.h"
#include "symbologies/two_width_fit.h"

namespace talv::linear {

bool DecodeTwoWidthFit(CodeEntry* entry, RecognitionState* state, const LineSample& sample) {
    if (entry == nullptr || state == nullptr || entry->Widths == nullptr) return false;
    const std::uint32_t saved = state->SymbologyMask;
    if ((saved & kTwoWidthFitBits) == 0) return false;
    if (!symbologies::FitTwoWidthRuns(sample.Runs, sample.RunCount, entry->Widths, state->MaxRuns)) return false;
    // Only the symbologies the fit is made for decode its string.
    state->SymbologyMask = saved & kTwoWidthFitBits;
    const std::uint16_t barTypes = entry->BarTypes;
    entry->BarTypes = 2;
    const int result = DecodeTwoWidth(entry, state, nullptr);
    state->SymbologyMask = saved;
    if (result == kOk || result == kWrongCheck) return true;
    entry->BarTypes = barTypes;
    return false;
}

}  // namespace talv::linear
