/*
 * Counts the ink under lines laid over an image into an array of integers and finds the peaks of
 * that array. ProjectAcross and ProjectAlong size the array through Resize before filling it; a
 * histogram is built by calling Resize and then AddRange. FindPeaks turns the values into a list
 * of peaks from left to right, which MergePeaks and RemovePeak then edit. Both measure edges on
 * the stored values again, so the signal must still be the one that was searched. Refilling the
 * values leaves the old peaks in place until the next search.
 */
#include "postnet/profile.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace talv::postnet {

// Computes point k directly instead of stepping, so points can be asked for in any order. Along
// (5, 2) the x offsets for k = 0 to 4 are 0 to 4 and the y offsets (2 + 2k) / 5, that is 0, 0, 1,
// 1, 2.
DigitalPoint PointOnLine(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy, std::int64_t k) {
    const std::int64_t ax = std::llabs(vx);
    const std::int64_t ay = std::llabs(vy);
    const std::int64_t sx = vx > 0 ? 1 : -1;
    const std::int64_t sy = vy > 0 ? 1 : -1;
    std::int64_t px = x;
    std::int64_t py = y;
    if (ax >= ay) {
        px += k * sx;
        // With both components zero this branch is taken too, and the test avoids a division by
        // zero. The other branch needs none, since there ay > ax >= 0.
        if (ax > 0) py += (ax / 2 + k * ay) / ax * sy;
    } else {
        py += k * sy;
        px += (ay / 2 + k * ax) / ay * sx;
    }
    return DigitalPoint{static_cast<std::int32_t>(px), static_cast<std::int32_t>(py)};
}

int Profile::Resize(std::int32_t n) {
    // The old storage is given up before the new is requested, so the two never exist side by
    // side; after a failure the profile is empty.
    values_.clear();
    values_.shrink_to_fit();
    if (n < 1) return 0;
    try {
        values_.assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        return kProfileFailed;
    }
    return 0;
}

int Profile::ProjectAcross(const ProfileImage* image, std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy,
                           std::int32_t entries, std::int32_t samples) {
    if (image == nullptr || entries < 1 || samples < 1 || (vx == 0 && vy == 0)) return kProfileFailed;
    if (Resize(entries) != 0) return kProfileFailed;
    for (std::int32_t i = 0; i < entries; ++i) {
        const DigitalPoint origin = PointOnLine(x, y, vx, vy, i);
        std::int32_t ink = 0;
        for (std::int32_t k = 0; k < samples; ++k) {
            // (vy, -vx) is the direction turned by a quarter: for a line running right, (1, 0),
            // the samples go up the image, toward smaller y.
            const DigitalPoint p = PointOnLine(origin.x, origin.y, vy, -vx, k);
            if (image->IsInk(p.x, p.y)) ++ink;
        }
        values_[static_cast<std::size_t>(i)] = ink;
    }
    return 0;
}

namespace {

// Clipping first keeps the loops off pixels outside the image, which hold no ink anyway. A
// rectangle wholly outside ends with crossed bounds and counts 0.
std::int32_t CountRect(const ProfileImage& image, std::int64_t x0, std::int64_t x1, std::int64_t y0, std::int64_t y1) {
    // Inclusive bounds, clipped to the image.
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, image.Width - 1);
    y1 = std::min<std::int64_t>(y1, image.Height - 1);
    std::int32_t ink = 0;
    for (std::int64_t y = y0; y <= y1; ++y) {
        for (std::int64_t x = x0; x <= x1; ++x) {
            if (image.IsInk(x, y)) ++ink;
        }
    }
    return ink;
}

}  // namespace

int Profile::ProjectAlong(const ProfileImage* image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::int32_t depth) {
    if (image == nullptr || depth < 1 || (x0 == x1 && y0 == y1)) return kProfileFailed;
    const std::int64_t dx = static_cast<std::int64_t>(x1) - x0;
    const std::int64_t dy = static_cast<std::int64_t>(y1) - y0;
    const std::int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    // The difference of two 32-bit coordinates can need 33 bits. Past this test n, dx, dy and -dx
    // all fit the 32-bit casts below.
    if (n > 0x7FFFFFFF) return kProfileFailed;
    if (Resize(static_cast<std::int32_t>(n)) != 0) return kProfileFailed;
    for (std::int64_t i = 0; i < n; ++i) {
        std::int32_t ink = 0;
        // Lines along an axis are counted as one-pixel-thick rectangles. Running down or right,
        // the strip includes the line's own pixels; running up or left, it starts one pixel beside
        // them. Two opposite lines on the same column or row therefore share no pixel: with x0 =
        // 10 and depth 3, down covers columns 10 to 12 and up covers 7 to 9.
        if (dx == 0 && dy > 0) {
            ink = CountRect(*image, x0, x0 + depth - 1, y0 + i, y0 + i);
        } else if (dx == 0) {
            ink = CountRect(*image, x0 - depth, x0 - 1, y0 - i, y0 - i);
        } else if (dy == 0 && dx > 0) {
            ink = CountRect(*image, x0 + i, x0 + i, y0 - depth + 1, y0);
        } else if (dy == 0) {
            ink = CountRect(*image, x0 - i, x0 - i, y0 + 1, y0 + depth);
        } else {
            const DigitalPoint origin =
                PointOnLine(x0, y0, static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy), i);
            for (std::int32_t k = 0; k < depth; ++k) {
                const DigitalPoint p =
                    PointOnLine(origin.x, origin.y, static_cast<std::int32_t>(dy), static_cast<std::int32_t>(-dx), k);
                if (image->IsInk(p.x, p.y)) ++ink;
            }
        }
        values_[static_cast<std::size_t>(i)] = ink;
    }
    return 0;
}

// Adds to entries from up to but not including to; whatever lies outside the profile is dropped,
// and an empty or reversed range changes nothing.
void Profile::AddRange(std::int32_t from, std::int32_t to, std::int32_t amount) {
    const std::int32_t first = std::max<std::int32_t>(from, 0);
    const std::int32_t last = std::min<std::int32_t>(to, Count());
    for (std::int32_t i = first; i < last; ++i) values_[static_cast<std::size_t>(i)] += amount;
}

std::int32_t Profile::ValueAt(std::int32_t i) const {
    if (i < 0 || i >= Count()) return 0;
    return values_[static_cast<std::size_t>(i)];
}

std::int32_t Profile::Max() const {
    std::int32_t best = 0;
    for (const std::int32_t value : values_) best = std::max(best, value);
    return best;
}

// The pointer refers into the peak list, so a later search, merge or removal can invalidate it or
// leave it on another peak.
const ProfilePeak* Profile::PeakAt(std::int32_t i) const {
    if (i < 0 || i >= PeakCount()) return nullptr;
    return &peaks_[static_cast<std::size_t>(i)];
}

// Each edge is the last entry, going outward from the top, that is still above the midpoint
// between that side's valley and the height. With valley 2 and height 10 the midpoint is 6, so
// entries of 7 or more belong. The valleys must be final before this runs.
void Profile::SetEdges(ProfilePeak& peak) const {
    const std::int32_t leftHalf = (peak.LeftValley + peak.Height) / 2;
    const std::int32_t rightHalf = (peak.RightValley + peak.Height) / 2;
    std::int32_t left = peak.TopStart;
    while (left > 0 && values_[static_cast<std::size_t>(left - 1)] > leftHalf) --left;
    std::int32_t right = peak.TopEnd;
    while (right + 1 < Count() && values_[static_cast<std::size_t>(right + 1)] > rightHalf) ++right;
    peak.LeftEdge = left;
    peak.RightEdge = right;
}

void Profile::DeletePeak(std::size_t k) { peaks_.erase(peaks_.begin() + static_cast<std::ptrdiff_t>(k)); }

// Opens a peak once a value stands minRise above the lowest value since the last one, and closes
// it once the signal has dropped minRise below its top. For 0 3 9 8 9 2 1 6 with minRise 4, the
// first peak has its top from 2 to 4, the dip to 8 being too shallow to split it, and right valley
// 1; the second has height 6 and left valley 1.
int Profile::FindPeaks(std::int32_t maxPeaks, std::int32_t minRise) {
    if (values_.empty() || maxPeaks < 0) return kProfileFailed;
    // At 0 or less, a value equal to the valley would already open a peak.
    if (minRise < 1) minRise = 1;
    peaks_.clear();
    try {
        peaks_.reserve(maxPeaks == 0 ? values_.size() : static_cast<std::size_t>(maxPeaks));
        const std::int32_t count = Count();
        std::int32_t valley = 0;
        std::int32_t i = 0;
        while (i < count) {
            const std::int32_t v = values_[static_cast<std::size_t>(i)];
            if (v < valley) {
                valley = v;
                // The signal is still falling after the last peak was closed, so that peak's right
                // valley sinks along with the running one.
                if (!peaks_.empty()) peaks_.back().RightValley = v;
                ++i;
                continue;
            }
            if (v - valley < minRise) {
                ++i;
                continue;
            }
            if (maxPeaks > 0 && PeakCount() >= maxPeaks) {
                std::size_t weakest = 0;
                std::int32_t weakestRise = 0;
                for (std::size_t k = 0; k < peaks_.size(); ++k) {
                    const ProfilePeak& peak = peaks_[k];
                    // Measured from the deeper valley, so a peak counts as weak only if it rises
                    // little on both sides.
                    const std::int32_t rise = peak.Height - std::min(peak.LeftValley, peak.RightValley);
                    if (k == 0 || rise < weakestRise) {
                        weakest = k;
                        weakestRise = rise;
                    }
                }
                if (v - valley > weakestRise) {
                    if (weakest + 1 < peaks_.size()) {
                        ProfilePeak& successor = peaks_[weakest + 1];
                        // The successor now borders the ground to the left of the dropped peak and
                        // takes over its valley if that is deeper.
                        successor.LeftValley = std::min(successor.LeftValley, peaks_[weakest].LeftValley);
                    }
                    DeletePeak(weakest);
                } else {
                    // Nothing up to the weakest rise can enter a full list. If that rise is 5,
                    // minRise becomes 6, and a later entry on the same slope can still open the
                    // peak once it gets that high.
                    minRise = weakestRise + 1;
                    ++i;
                    continue;
                }
            }
            ProfilePeak peak{};
            peak.TopStart = peak.TopPosition = peak.TopEnd = i;
            peak.Height = v;
            peak.LeftValley = valley;
            std::int32_t j = i + 1;
            for (; j < count; ++j) {
                const std::int32_t w = values_[static_cast<std::size_t>(j)];
                if (w > peak.Height) {
                    peak.TopStart = peak.TopPosition = peak.TopEnd = j;
                    peak.Height = w;
                } else if (w == peak.Height) {
                    peak.TopEnd = j;
                } else if (peak.Height - w >= minRise) {
                    peak.RightValley = w;
                    valley = w;
                    break;
                }
            }
            peaks_.push_back(peak);
            i = j + 1;
        }
    } catch (const std::bad_alloc&) {
        peaks_.clear();
        return kProfileFailed;
    }
    // The signal is taken to fall to 0 past its end, just as the running valley starts at 0 before
    // its beginning.
    if (!peaks_.empty()) peaks_.back().RightValley = 0;
    for (ProfilePeak& peak : peaks_) SetEdges(peak);
    return PeakCount();
}

// Keeps the left side of peak k and takes the right side of its neighbour; on equal heights the
// first position stays. The deletion comes last because next refers into the list.
void Profile::MergePeaks(std::int32_t k) {
    if (k < 0 || k + 1 >= PeakCount()) return;
    ProfilePeak& peak = peaks_[static_cast<std::size_t>(k)];
    const ProfilePeak& next = peaks_[static_cast<std::size_t>(k) + 1];
    peak.TopEnd = next.TopEnd;
    peak.RightValley = next.RightValley;
    if (next.Height > peak.Height) {
        peak.Height = next.Height;
        peak.TopPosition = next.TopPosition;
    }
    SetEdges(peak);
    DeletePeak(static_cast<std::size_t>(k) + 1);
}

// The neighbours inherit the removed peak's valley where it is deeper. That lowers their
// half-height level and can move an edge outward, hence the new SetEdges.
void Profile::RemovePeak(std::int32_t k) {
    if (k < 0 || k >= PeakCount()) return;
    const std::size_t index = static_cast<std::size_t>(k);
    const ProfilePeak removed = peaks_[index];
    if (index > 0) {
        ProfilePeak& previous = peaks_[index - 1];
        if (removed.RightValley < previous.RightValley) {
            previous.RightValley = removed.RightValley;
            SetEdges(previous);
        }
    }
    if (index + 1 < peaks_.size()) {
        ProfilePeak& next = peaks_[index + 1];
        if (removed.LeftValley < next.LeftValley) {
            next.LeftValley = removed.LeftValley;
            SetEdges(next);
        }
    }
    DeletePeak(index);
}

}  // namespace talv::postnet
