// The raster search for linear-code candidates: short scan lines that cross
// ten bars and spaces of plausible widths, confirmed by parallel lines whose
// runs agree with them; the drift of the runs from line to line gives the
// skew, the orientation class and the start of the code.
#pragma once

#include "image/image.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// Finds the next candidate from (ResumeX, ResumeY) in the pass of
// entry->Direction.  Returns 0 (candidate placed in the entry), -1 (region
// exhausted) or -2 (resume position beyond the region).
int FindCandidate(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state);

// Scans one search line from (line->X0, line->Y0) along the pass's scan
// direction.  Returns 0, -3 (start outside the region), -4, -9, -10 or -2.
// A rejected first line (Role 1) leaves in the entry the raster position
// from which the search goes on.
int ScanSearchLine(image::ImgHnd* image, ScanLine* line, CodeEntry* entry, RecognitionState* state);

// Turns the run displacement measured over the scan lines into the skew
// angle and orientation class; 0 or -28 (beyond the skew limit).
int EstimateSkew(CodeEntry* entry, RecognitionState* state, double displacement, int n);

// Places the start point, reading direction and first-bar end of the code
// found on the second scan line.
void FindCodeStart(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* second,
                   int offset);

}  // namespace talv::linear
