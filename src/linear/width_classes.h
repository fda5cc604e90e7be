// Width classes of a decoding line's bars and spaces, and the width string
// ("1" narrowest to "4" widest, one digit per element) the symbology
// dispatchers read.
#pragma once

#include <cstdint>

#include "linear/recognition_state.h"

namespace talv::linear {

// Extremes of the even (bar) and odd (space) runs.
void UpdateRunExtremes(ScanLine* line);

// Replaces both histograms: index w counts the runs of width w, bars by even
// index and spaces by odd index.  A histogram always reaches the widest run
// of its parity, even where that lies beyond the line's extreme of that
// colour, so every run is counted at its own width; readers stop at the
// extreme.
void BuildHistograms(ScanLine* line);

// First estimate of the classes from the histogram peaks.
int EstimateWidthPeaks(CodeEntry* entry, ScanLine* line, RecognitionState* state);

// Turns the peak positions into class limits.
void RefineClassLimits(CodeEntry* entry, ScanLine* line);

// Snaps every run to the ideal width of its class and rebuilds extremes and
// histograms.
void QuantiseRuns(CodeEntry* entry, ScanLine* line);

// Gap finders.  NextHistogramGap returns 0 or -12 (no further gap).
int NextHistogramGap(int max, const std::uint16_t* histogram, int* position, int* gapStart, int* gapEnd);
int FindClassGap(const std::uint16_t* histogram, int from, int to);

// Final classification from the histogram gaps; 0 or -16.
int ClassifyWidths(CodeEntry* entry, RecognitionState* state, ScanLine* line);

// Writes the width string of the line into entry->Widths, which must hold
// line->Capacity bytes (decoding lines: MaxRuns); at most Capacity - 1
// digits are written.
void BuildWidthString(CodeEntry* entry, ScanLine* line);

}  // namespace talv::linear
