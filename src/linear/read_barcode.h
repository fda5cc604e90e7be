// The linear recognition driver.
#pragma once

#include "image/image.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// Number of records in the unknown-code list the recognition call provides.
inline constexpr int kUnknownListSize = 40;

// Searches the image for linear codes and leaves them in state->Entries.
// unknownList (kUnknownListSize zero-filled records, or null) receives
// cut-outs of undecoded candidates.  Returns 0, -1 when nothing was found,
// -3 for an inverted region, or -18 when a buffer ran full (the entries
// committed so far stay in the state).
int ReadBarCode(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList);

// Normalises the region of interest and the line counts.
void ClampRoi(RecognitionState* state, const image::ImgHnd* image);

int FindAndAnalyse(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line);
int AnalyseCandidate(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line);

// Cuts the candidate's region out (into *cutOut) and sets WhiteBars when its
// surroundings are dark; a cut-out of light surroundings is inverted.
void CheckSurroundColour(image::ImgHnd* image, image::ImgHnd** cutOut, CodeEntry* entry);

// A copy of the rectangle with a white margin frame, or null; *light tells
// whether the rectangle's surroundings in the image are mostly white.
image::ImgHnd* CutOutRegion(const image::ImgHnd* image, int x1, int y1, int x2, int y2, int margin, bool* light);

int InvertImage(image::ImgHnd* image);

}  // namespace talv::linear
