// Measurement of a candidate: its first decoding line with the backward
// extension, the box traced along its bars, the check that the box holds a
// consistent bar pattern over its height, and the erasure of a finished
// code from the working image.
#pragma once

#include "image/image.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// Reads the measuring line from the start point and classifies it.  Returns
// 0 or -14 (the code extends behind the start), -17 or -9 (no usable line),
// -16, -18, or 12345678 when the direct Code 128 fit read the line.
int MeasureCode(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line);

// Extends the measuring line from the start point backwards.  Returns 0, -14,
// -9 or -18.
int ExtendStartBackwards(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line);

// Follows the code along its bars both ways for its corners, height and the
// side points of the decoding lines.  Returns 0, -5 or -20.
int TraceCodeBox(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state);

// Puts the corners of the active set in order and copies them to both sets.
void OrderCorners(CodeEntry* entry);

// Samples lines across the box over its whole height; 0 (accepted) or -22.
int VerifyCodeBox(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state);

// The element structure of one sample line through a box (exposed for tests).
struct BoxSample {
    bool Recorded = false;     // false when no bar was met
    int BackX = 0, BackY = 0;  // back edge: the first bar pixel behind the line
    int FrontX = 0, FrontY = 0;
    int Count = 0;             // recorded widths
    int Widths[18] = {};
    int Steps = 0;             // pixels walked
};
BoxSample SampleBoxLine(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                        int x, int y);

}  // namespace talv::linear
