// Reading the bars of one PostNet candidate band: the profile along the
// band, cleaning of its peaks, splitting at gaps, tracing each bar and
// deciding which side is the baseline.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

#include "postnet/postnet_reader.h"
#include "postnet/profile.h"

namespace talv::postnet {

struct PostNetBar {
    std::int32_t Left;
    std::int32_t Right;
    std::int32_t AX;
    std::int32_t AY;
    std::int32_t BX;
    std::int32_t BY;
    std::int32_t Type;    // 1 full, 0 half
    std::int32_t Length;  // |B - A|, sum of absolute components
    std::int32_t Width;
    // The bar's ink in the band, halfway to its neighbours on either side:
    // its length times its width, which a speck of noise at an end changes
    // by a pixel (not by the trace's reach) and a slant not at all.
    std::int32_t Ink;
};

inline constexpr int kMaxBars = 62;
using BarArray = std::array<PostNetBar, kMaxBars>;

// Corner c (1 to 4) of a candidate.
inline std::int32_t& CornerX(PostNetCandidate& c, int corner) { return c.Corners[2 * (corner - 1)]; }
inline std::int32_t& CornerY(PostNetCandidate& c, int corner) { return c.Corners[2 * (corner - 1) + 1]; }

// True when length is long against thickness, as a row of bars is: the
// shortest symbol, 32 bars, is over four times as long as a band round its
// tallest bars, even where they are drawn six pitches tall.
inline bool IsLong(std::int64_t length, std::int64_t thickness) { return length >= 3 * thickness && length >= 62; }

// Reads the bars of the candidate into bars; returns their number (0 for
// none) or a negative value when a profile ran out of memory.  Parts of the
// band on either side of a gap go to the front of queue.  On success the
// candidate's corners, band depth and line length describe the bars read.
int ReadBars(const ProfileImage& image, PostNetCandidate& candidate, BarArray& bars,
             std::deque<PostNetCandidate>& queue);

}  // namespace talv::postnet
