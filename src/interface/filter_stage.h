// The cleanup-filter stage of a recognition call: the filters change the
// image, and the call decides whether what they made is dumped.
#pragma once

#include <cstdint>

#include "image/image.h"
#include "runtime/settings.h"

namespace talv::api {

// Runs each filter whose bit is set in mask; then, when mask is not 0 and the
// option word (the call's snapshot; by default the current settings) has
// the debug-dump bit, writes the result to "c:\\filter.tif" (Group 4 when
// groupFour, else uncompressed).
void RunFilterStage(image::ImgHnd* image, std::uint32_t mask, bool groupFour,
                    std::uint32_t optionWord = runtime::GlobalSettings().OptionWord);

}  // namespace talv::api
