// Direct reading of a decoding line's pixel widths as Code 128: the module
// size follows from the element count, characters are fitted by least
// squares on same-colour edge distances, and a fitted line is rewritten as
// the ideal module-width string of its characters.
#pragma once

#include <cstdint>

namespace talv::symbologies {

// How a line was fitted: not at all; on the measured characters or with one
// unambiguous mend; only by mending more.
inline constexpr std::uint16_t kNoWidthFit = 0;
inline constexpr std::uint16_t kStrictWidthFit = 1;
inline constexpr std::uint16_t kLooseWidthFit = 2;
// Fitted only once runs were merged: a mend as well, and one that never
// stands on a fragment of a line alone.
inline constexpr std::uint16_t kMergedWidthFit = 3;

// Fits the first min(runCount, capacity) runs of a line; 0 with the
// module-width string in out (reading order) and how it was fitted in fit,
// or -1 (fit is kNoWidthFit).  The string and its terminator must fit
// capacity bytes, the size of out.
int FitCode128Widths(const std::uint16_t* runs, int runCount, int capacity, char* out, std::uint16_t& fit);

// The same for a line of a module well over a pixel whose runs include
// one-pixel runs, which pixel noise splits elements into: fitted with up
// to three of them merged into their neighbours, the fewest that fit
// strictly (no character mended) and only when those fits agree.  On
// success the runs and *runCount are
// those merged and fit is kMergedWidthFit.
int FitCode128Despeckled(std::uint16_t* runs, int* runCount, int capacity, char* out, std::uint16_t& fit);

// Reverses a zero-terminated string in place.
void ReverseString(char* text);

}  // namespace talv::symbologies
