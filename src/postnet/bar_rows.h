// The cheap first look of the PostNet reader: which ink blobs lie in a row
// of small, evenly pitched bars.  Only those are worth linking into lines;
// text, dots and dashes fail it and cost no more than this look.
#pragma once

#include <cstdint>
#include <vector>

#include "postnet/ink_blobs.h"

namespace talv::postnet {

// Blobs smaller than this (width + height) are never bars: 2 px wide short
// bars of 3 px and more pass.
inline constexpr std::int32_t kMinBarSize = 5;
// Rows of fewer blobs cannot hold the 32 bars of the shortest symbol, even
// with a few bars joined or lost to noise.
inline constexpr std::int32_t kMinRowBars = 24;

// Sets keep[i] to 1 for every blob i in such a row, else 0.
void MarkBarRows(const std::vector<InkBlob>& blobs, std::vector<std::uint8_t>& keep);

}  // namespace talv::postnet
