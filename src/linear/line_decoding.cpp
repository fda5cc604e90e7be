/*
 * Runs the symbology decoders on one entry through copies of its result fields. Each decode call
 * loads a LineResult from the entry, lets the decoder work on it and writes the fields back
 * whatever code comes back, so a field the decoder leaves alone keeps its old value. Decoded text
 * takes no such detour: the result points at the entry's own buffer. A null entry or state ends a
 * call with kNotDecoded before anything is changed.
 */
#include "linear/line_decoding.h"

#include <cstring>

namespace talv::linear {

namespace {

// The initialiser is positional, so its order has to follow the fields of LineView.
symbologies::LineView ViewOf(const CodeEntry& entry, const RecognitionState& state) {
    return {entry.Widths, state.MaxRuns, entry.BarTypes, entry.Direction, state.SymbologyMask};
}

// The entry's result fields as the decoders read and write them.
symbologies::LineResult ResultOf(const CodeEntry& entry, const RecognitionState& state) {
    symbologies::LineResult result{};
    // Shared rather than copied, which is why TakeResult has no text to bring back; the capacity
    // below goes with this buffer.
    result.Text = entry.Text;
    result.TextCapacity = EntryTextCapacity(state);
    result.SymbologyType = entry.SymbologyType;
    std::memcpy(result.SymbologyName, entry.SymbologyName, sizeof result.SymbologyName);
    result.Confidence = entry.Confidence;
    result.CheckOk = entry.CheckOk;
    result.ElementCount = entry.ElementCount;
    result.ReadBackwards = entry.ReadBackwards;
    return result;
}

void TakeResult(CodeEntry& entry, const symbologies::LineResult& result) {
    entry.SymbologyType = result.SymbologyType;
    std::memcpy(entry.SymbologyName, result.SymbologyName, sizeof entry.SymbologyName);
    entry.Confidence = result.Confidence;
    entry.CheckOk = result.CheckOk;
    entry.ElementCount = result.ElementCount;
    entry.ReadBackwards = result.ReadBackwards;
}

// Each memcpy above takes its size from its destination, so unequal arrays would make one of them
// read past its source.
static_assert(sizeof(symbologies::LineResult{}.SymbologyName) == sizeof(CodeEntry{}.SymbologyName));

using FirstPass = int (*)(const symbologies::LineView&, symbologies::LineResult&, std::uint16_t*);

int RunFirstPass(FirstPass pass, CodeEntry* entry, RecognitionState* state, DecodeStats* stats) {
    if (entry == nullptr || state == nullptr) return kNotDecoded;
    symbologies::LineResult result = ResultOf(*entry, *state);
    // Without stats the decoder gets a null counter array and has to accept it.
    const int code = pass(ViewOf(*entry, *state), result, stats != nullptr ? stats->Counters : nullptr);
    TakeResult(*entry, result);
    return code;
}

}  // namespace

int DecodeTwoWidth(CodeEntry* entry, RecognitionState* state, DecodeStats* stats) {
    return RunFirstPass(symbologies::DecodeTwoWidth, entry, state, stats);
}

int DecodeMultiWidth(CodeEntry* entry, RecognitionState* state, DecodeStats* stats) {
    return RunFirstPass(symbologies::DecodeMultiWidth, entry, state, stats);
}

int RedecodeLine(CodeEntry* entry, RecognitionState* state, const symbologies::LinePair* pair) {
    if (entry == nullptr || state == nullptr || pair == nullptr) return kNotDecoded;
    symbologies::LineResult result = ResultOf(*entry, *state);
    const int code = symbologies::RedecodeLine(ViewOf(*entry, *state), *pair, result);
    TakeResult(*entry, result);
    return code;
}

int DecodePatchcode(CodeEntry* entry, const RecognitionState* state, const ScanLine* line) {
    if (entry == nullptr || state == nullptr || line == nullptr) return kNotDecoded;
    // The line supplies only its end points; widths and class counts come from the entry.
    const symbologies::PatchcodeView view{entry->Widths,   entry->BarClassCount, entry->SpaceClassCount,
                                          entry->BarCount, entry->SpaceCount,    line->X1 - line->X0,
                                          line->Y1 - line->Y0, entry->Direction};
    symbologies::LineResult result = ResultOf(*entry, *state);
    const int code = symbologies::DecodePatchcode(view, entry->AngleDeg, result);
    TakeResult(*entry, result);
    return code;
}

}  // namespace talv::linear
