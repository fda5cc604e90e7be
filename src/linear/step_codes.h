// Digital lines as step-code buffers, and the decoding-line scan that walks
// them across a located code.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// Fills buffer with n step codes approximating a line at angle (radians,
// counter-clockwise, y up) and writes the end marker 255 after them.
// octant receives the octant of the angle, secondaryCount the number of
// secondary (diagonal or straight) steps.  buffer holds at least n + 1 bytes.
void MakeStepCodes(double angle, int n, std::uint8_t* buffer, int* octant, int* secondaryCount);

// AcrossStepsBack = the reverses of the codes of AcrossSteps.
void ReverseStepCodes(CodeEntry* entry);
// The same for any pair of buffers of kStepCodes codes.
void ReverseStepBuffer(const std::uint8_t* source, std::uint8_t* destination);

// Scans one decoding line from (line->X0, line->Y0).  Returns 0, -17 for an
// implausible line or -18 when the runs do not fit the line's buffer.
int ScanCodeLine(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line);

// A bar cut by the region's border is at least as wide as the narrowest
// whole bar of the line (bars are the runs of even index): raises the run at
// index to that width and returns the pixels added.
int RaiseCutBar(std::uint16_t* runs, int count, int index);

// Moves the side point of the next decoding line along the bars.
void AdvanceSidePoint(CodeEntry* entry, RecognitionState* state);

// Places the start of the next decoding line at the current side point,
// moved off a bar pixel when it lies on one.
void PlaceLineStart(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line);

}  // namespace talv::linear
