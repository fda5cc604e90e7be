#include "linear/two_width_line.h"

#include <cstring>

#include "linear/line_decoding.h"
#include "runtime/tracked_buffer.h"
#include "symbologies/code39.h"
#include "symbologies/code93.h"
#include "symbologies/two_width_fit.h"

namespace talv::linear {

namespace {

// Mean widths are handed to the fit in sixteenths of a pixel: its limits
// are ratios, so only the precision changes.
constexpr unsigned kSubPixel = 16;

// Decodes the fitted string in entry->Widths for the symbologies of mask
// alone: a two-width string (barTypes 2) or one of module widths (4).  A
// wrong check stands only where a check is optional.
bool DecodeFitted(CodeEntry* entry, RecognitionState* state, std::uint32_t mask, std::uint16_t barTypes,
                  bool wrongCheckStands) {
    const std::uint32_t saved = state->SymbologyMask;
    const std::uint16_t savedBarTypes = entry->BarTypes;
    state->SymbologyMask = mask;
    entry->BarTypes = barTypes;
    const int result = barTypes == 2 ? DecodeTwoWidth(entry, state, nullptr) : DecodeMultiWidth(entry, state, nullptr);
    state->SymbologyMask = saved;
    if (result == kOk || (wrongCheckStands && result == kWrongCheck)) return true;
    entry->BarTypes = savedBarTypes;
    return false;
}

// A fitted Codabar whose data holds a start/stop character: where noise
// and a changing module meet, the fit turns a data character and the stop
// into such a pair, and Codabar has no check to refuse it.
bool StartStopInsideCodabar(const CodeEntry& entry) {
    if ((entry.SymbologyType & runtime::bits::kBitCodabar) == 0 || entry.Text == nullptr) return false;
    for (const char* c = entry.Text; *c != '\0'; ++c) {
        if (*c >= 'A' && *c <= 'D') return true;
    }
    return false;
}

bool FitAndDecode(CodeEntry* entry, RecognitionState* state, const std::uint16_t* runs, std::uint16_t count) {
    if (entry == nullptr || state == nullptr || entry->Widths == nullptr) return false;
    const std::uint32_t saved = state->SymbologyMask;
    const std::uint16_t savedBarTypes = entry->BarTypes;
    if ((saved & kCharacterFitBits) == 0) return false;
    // A module for the whole line first; one that follows the symbol for
    // strong perspective.  Only the symbologies a fit is made for decode
    // its string.
    if ((saved & kTwoWidthFitBits) != 0) {
        for (const auto module : {symbologies::ModuleScale::Line, symbologies::ModuleScale::Local}) {
            if (symbologies::FitTwoWidthRuns(runs, count, entry->Widths, state->MaxRuns, module) &&
                DecodeFitted(entry, state, saved & kTwoWidthFitBits, 2, true)) {
                if (!StartStopInsideCodabar(*entry)) return true;
                entry->BarTypes = savedBarTypes;
            }
        }
    }
    // Code 39 character by character, each by its own three widest elements.
    constexpr std::uint32_t kCode39Bits = runtime::bits::kBitCode39 | runtime::bits::kBitCode32;
    if ((saved & kCode39Bits) != 0 && symbologies::FitCode39Runs(runs, count, entry->Widths, state->MaxRuns) &&
        DecodeFitted(entry, state, saved & kCode39Bits, 2, true)) {
        return true;
    }
    // Code 93 character by character, on its edge-to-similar-edge distances;
    // only a read whose two checks hold stands.
    return (saved & runtime::bits::kBitCode93) != 0 &&
           symbologies::FitCode93Runs(runs, count, entry->Widths, state->MaxRuns) &&
           DecodeFitted(entry, state, runtime::bits::kBitCode93, 4, false);
}

}  // namespace

bool DecodeTwoWidthFit(CodeEntry* entry, RecognitionState* state, ScanLine* line, const LineSample& sample) {
    if (line == nullptr || !FitAndDecode(entry, state, sample.Runs, sample.RunCount)) return false;
    // The line's runs were snapped to classes that do not hold; what judges
    // the read (quiet zones in narrow widths) sees them as scanned.
    if (line->Runs != nullptr && sample.RunCount <= line->Capacity) {
        std::memcpy(line->Runs, sample.Runs, sample.RunCount * sizeof(std::uint16_t));
        line->RunCount = sample.RunCount;
    }
    return true;
}

bool DecodeMeanTwoWidthFit(CodeEntry* entry, RecognitionState* state, const LineSampleList& samples,
                           std::uint16_t runCount, std::uint16_t direction) {
    if (state == nullptr || (state->SymbologyMask & kCharacterFitBits) == 0 || samples.Samples == nullptr ||
        runCount == 0) {
        return false;
    }
    runtime::TrackedArray<std::uint32_t> sums(runCount);
    runtime::TrackedArray<std::uint16_t> means(runCount);
    if (!sums || !means) return false;
    std::memset(sums.get(), 0, runCount * sizeof(std::uint32_t));
    unsigned n = 0;
    for (std::uint16_t s = 0; s < samples.Count; ++s) {
        const LineSample& sample = samples.Samples[s];
        if (sample.RunCount != runCount || sample.ReadDirection != direction || sample.Runs == nullptr) continue;
        for (std::uint16_t i = 0; i < runCount; ++i) sums.get()[i] += sample.Runs[i];
        ++n;
    }
    // One line alone has no edges between pixels to add.
    if (n < 2) return false;
    for (std::uint16_t i = 0; i < runCount; ++i) {
        const std::uint32_t mean = (sums.get()[i] * kSubPixel + n / 2) / n;
        means.get()[i] = static_cast<std::uint16_t>(mean > 0xFFFF ? 0xFFFF : mean);
    }
    return FitAndDecode(entry, state, means.get(), runCount);
}

}  // namespace talv::linear
