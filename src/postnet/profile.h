// One-dimensional signals of the PostNet reader: projections of ink onto a
// line, or histograms, searched for peaks of a minimum prominence.
#pragma once

#include <cstdint>
#include <vector>

namespace talv::postnet {

// The caller's 1-bit image as the projections see it: ink is a 0 bit, pixels
// outside the image are no ink.
struct ProfileImage {
    const std::uint8_t* Pixels;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t BytesPerLine;

    bool IsInk(std::int64_t x, std::int64_t y) const {
        if (x < 0 || y < 0 || x >= Width || y >= Height) return false;
        return (Pixels[y * BytesPerLine + (x >> 3)] & (0x80 >> (x & 7))) == 0;
    }
};

struct DigitalPoint {
    std::int32_t x;
    std::int32_t y;
};

// Point k of the digital line from (x, y) along (vx, vy): the dominant axis
// (x on a tie) moves one pixel per step, a zero component counting as
// negative; the other moves when its accumulator, started at half the
// dominant extent, reaches that extent.
DigitalPoint PointOnLine(std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy, std::int64_t k);

struct ProfilePeak {
    std::int32_t LeftEdge;
    std::int32_t TopStart;
    std::int32_t TopPosition;
    std::int32_t TopEnd;
    std::int32_t RightEdge;
    std::int32_t LeftValley;
    std::int32_t Height;
    std::int32_t RightValley;
};

inline constexpr int kProfileFailed = -1;

class Profile {
public:
    // n < 1 leaves no entries; else n zeroed entries.  0, or -1 without memory.
    int Resize(std::int32_t n);
    // Entry i: ink among samples pixels from the i-th point of the line from
    // (x, y) along (vx, vy), going along (vy, -vx).
    int ProjectAcross(const ProfileImage* image, std::int32_t x, std::int32_t y, std::int32_t vx, std::int32_t vy,
                      std::int32_t entries, std::int32_t samples);
    // One entry per step from (x0, y0) toward (x1, y1), end excluded; each
    // counts depth pixels going along (dy, -dx).
    int ProjectAlong(const ProfileImage* image, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                     std::int32_t depth);
    void AddRange(std::int32_t from, std::int32_t to, std::int32_t amount);
    std::int32_t ValueAt(std::int32_t i) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(values_.size()); }
    std::int32_t Max() const;

    std::int32_t PeakCount() const { return static_cast<std::int32_t>(peaks_.size()); }
    const ProfilePeak* PeakAt(std::int32_t i) const;
    // maxPeaks 0: no limit.  Returns the number of peaks or -1.
    int FindPeaks(std::int32_t maxPeaks, std::int32_t minRise);
    void MergePeaks(std::int32_t k);
    void RemovePeak(std::int32_t k);

private:
    void SetEdges(ProfilePeak& peak) const;
    void DeletePeak(std::size_t k);

    std::vector<std::int32_t> values_;
    std::vector<ProfilePeak> peaks_;
};

}  // namespace talv::postnet
