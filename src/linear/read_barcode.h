// The linear recognition driver.
#pragma once

#include "image/image.h"
#include "linear/recognition_state.h"

namespace talv::linear {

// Number of records in the unknown-code list the recognition call provides.
inline constexpr int kUnknownListSize = 40;

// Searches the image for linear codes and leaves them in state->Entries.
// unknownList (kUnknownListSize zero-filled records, or null) may receive
// cut-outs of undecoded candidates.  Returns 0, -1 when nothing was found, or
// another engine code.
int ReadBarCode(image::ImgHnd* image, RecognitionState* state, image::ImgHnd* unknownList);

}  // namespace talv::linear
