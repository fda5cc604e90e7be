// The element-by-element reading of a decoding line as Interleaved 2/5,
// Code 39 (Code 32) or Codabar, and the character-by-character reading as
// Code 93, for lines whose width classes fail.
#pragma once

#include <cstdint>

#include "linear/recognition_state.h"
#include "runtime/shared_constants.h"

namespace talv::linear {

inline constexpr std::uint32_t kTwoWidthFitBits = runtime::bits::kBitInterleaved25 | runtime::bits::kBitCode32 |
                                                  runtime::bits::kBitCode39 | runtime::bits::kBitCodabar;
// The symbologies read by a fit of their own when the classes fail: the
// two-width ones, and Code 93 character by character.
inline constexpr std::uint32_t kCharacterFitBits = kTwoWidthFitBits | runtime::bits::kBitCode93;

// Reads the pixel runs of sample (as scanned, before the classes snapped
// them) with each element judged against its own neighbourhood, and
// decodes the result for those of the symbologies the request has.  True
// with the decode in the entry and line's runs put back as scanned; the
// entry's width string is overwritten either way.
bool DecodeTwoWidthFit(CodeEntry* entry, RecognitionState* state, ScanLine* line, const LineSample& sample);

// The same for the mean widths of the samples of runCount runs read in
// direction: averaged over rows, edges fall between pixels, which tells
// apart widths that single rows round to the same pixel count.
bool DecodeMeanTwoWidthFit(CodeEntry* entry, RecognitionState* state, const LineSampleList& samples,
                           std::uint16_t runCount, std::uint16_t direction);

}  // namespace talv::linear
