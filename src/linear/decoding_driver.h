// Decoding of one measured candidate: decoding lines from both sides, the
// dispatch of their width strings, voting between lines and the tolerant
// second pass for the symbology recognised most often.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "linear/recognition_state.h"
#include "linear/retail_width_fit.h"
#include "runtime/shared_constants.h"

namespace talv::linear {

// Symbology bits the engine itself tests.
inline constexpr std::uint32_t kCode128Bits = runtime::bits::kBitsCode128;
inline constexpr std::uint32_t kPatchcodeBit = runtime::bits::kBitPatchcode;

// Alternative bytes beside a width string: the element may belong to the
// next narrower class, to the next wider class, or neither.
inline constexpr std::uint8_t kAltNarrower = 1;
inline constexpr std::uint8_t kAltWider = 3;
inline constexpr std::uint8_t kAltNone = 6;

// The two width strings of a voted line, each with its alternative string.
struct MergedLineCodes {
    std::uint16_t ElementCount;
    char* Widths1;                // filled by the second pass
    std::uint8_t* Alternatives1;
    char* Widths2;                // module quantisation of the voted widths
    std::uint8_t* Alternatives2;
    std::uint8_t* VotingAlternatives;
    std::uint16_t SampleCount;    // decoding lines merged into it
};

struct MergedLines {
    ScanLine* Lines;
    MergedLineCodes* Codes;
    std::uint16_t Count;
    std::uint16_t Decoded;  // the line the second pass decoded
};

int DecodeCode(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line);
// The edge-distance reading of a decoding line as EAN/UPC, made on its
// pixel runs before the width classes quantise them, for when the classes
// fail.
struct RetailLineFit {
    bool Fitted = false;
    std::uint16_t WidthFit = 0;
    char Widths[kRetailFitRuns + 1] = {};
};

int ReadDecodingLine(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line,
                     LineSampleList* samples, RetailLineFit* retail = nullptr);
int DispatchWidths(CodeEntry* entry, RecognitionState* state, ScanLine* line, DecodeStats* stats);

// Builds one voted line per group of agreeing samples.
int MergeLineSamples(LineSampleList* samples, std::uint16_t maxRuns, MergedLines* merged);
void FreeMergedLines(MergedLines* merged);

// Second width string of a group: module quantisation of its mean widths.
void QuantiseMergedLine(const LineSample* const* group, std::uint16_t n, MergedLineCodes* codes);

// The symbology mask of the second pass for dispatch counter index (0 to 16),
// given the mask of the request.
std::uint32_t SecondPassMask(int index, std::uint32_t saved);

int RetryBestSymbology(CodeEntry* entry, RecognitionState* state, MergedLines* merged, int index);

}  // namespace talv::linear
