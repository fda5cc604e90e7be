#include "pdf417/pdf417_solid_runs.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

namespace talv::pdf417 {

namespace {

constexpr Direction kAxisSteps[SolidRuns::kAxes] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};

}  // namespace

SolidRuns::SolidRuns(const Pdf417Context& c, std::uint8_t inkByte)
    : columns_(c.Width / 8), bands_(c.Height / 8),
      solid_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(bands_)),
      lines_(static_cast<std::size_t>(bands_) + static_cast<std::size_t>(columns_) +
             2 * (static_cast<std::size_t>(bands_) + static_cast<std::size_t>(columns_))) {
    if (!solid_ || !lines_) return;
    for (std::size_t i = 0; i < lines_.size(); ++i) lines_[i] = {0, -1};
    // Eight byte columns at a time through the eight rows of a band, so
    // that the image is read in order: a block is solid when no row of it
    // has a bit of background.
    const std::size_t stride = static_cast<std::size_t>(c.BytesPerLine);
    const std::uint64_t flip = inkByte == 0xFF ? ~std::uint64_t{0} : 0;  // ink bits to 0
    for (std::int32_t b = 0; b < bands_; ++b) {
        const std::uint8_t* top = c.Pixels + static_cast<std::size_t>(b) * 8 * stride;
        std::uint8_t* band = &solid_[Index(b, 0)];
        std::int32_t k = 0;
        for (; k + 8 <= columns_; k += 8) {
            std::uint64_t background = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                std::uint64_t word = 0;
                std::memcpy(&word, top + i * stride + static_cast<std::size_t>(k), sizeof word);
                background |= word ^ flip;
            }
            if (background == ~std::uint64_t{0}) continue;  // no solid block among the eight
            // Each byte to 1 when it is 0 (a solid block), else to 0.
            std::uint64_t any = background | (background >> 4);
            any |= any >> 2;
            any |= any >> 1;
            const std::uint64_t solid = (any & 0x0101010101010101ULL) ^ 0x0101010101010101ULL;
            std::memcpy(band + k, &solid, sizeof solid);
            solidBlocks_ += static_cast<std::size_t>(std::popcount(solid));
        }
        for (; k < columns_; ++k) {
            bool solid = true;
            for (std::size_t i = 0; i < 8; ++i) solid = solid && top[i * stride + static_cast<std::size_t>(k)] == inkByte;
            band[k] = solid ? 1 : 0;
            solidBlocks_ += solid ? 1 : 0;
        }
    }
}

std::int32_t SolidRuns::NextSolid(std::int32_t band, std::int32_t from, std::int32_t end) const {
    if (band < 0 || band >= bands_ || from < 0) return end;
    const std::int32_t stop = end < columns_ ? end : columns_;
    const std::uint8_t* row = &solid_[Index(band, 0)];
    std::int32_t k = from;
    for (; k < stop && (k & 7) != 0; ++k) {
        if (row[k] != 0) return k;
    }
    // Eight blocks at a time across the blank stretches.
    for (; k + 8 <= stop; k += 8) {
        std::uint64_t eight = 0;
        std::memcpy(&eight, row + k, sizeof eight);
        if (eight != 0) break;
    }
    for (; k < stop; ++k) {
        if (row[k] != 0) return k;
    }
    return end;
}

std::int32_t SolidRuns::Runs::Shortest() const { return *std::min_element(Along, Along + kAxes); }
std::int32_t SolidRuns::Runs::Longest() const { return *std::max_element(Along, Along + kAxes); }

SolidRuns::Runs SolidRuns::Through(std::int32_t band, std::int32_t column) {
    Runs runs{};
    for (int axis = 0; axis < kAxes; ++axis) runs.Along[axis] = RunAlong(axis, band, column);
    return runs;
}

std::int32_t SolidRuns::RunAlong(int axis, std::int32_t band, std::int32_t column) {
    // The line through the block and the block's place on it.
    std::size_t line = 0;
    std::int32_t at = band;
    switch (axis) {
        case 0: line = static_cast<std::size_t>(band); at = column; break;
        case 1: line = static_cast<std::size_t>(bands_ + column); break;
        case 2: line = static_cast<std::size_t>(bands_ + columns_ + (column - band + bands_)); break;
        default: line = static_cast<std::size_t>(2 * (bands_ + columns_) + column + band); break;
    }
    Line& known = lines_[line];
    if (at < known.First || at > known.Last) {
        // The steps the line has inside the grid behind the block and ahead
        // of it, then a walk over the solid flags with a fixed stride.
        const Direction v = kAxisSteps[axis];
        const std::int32_t left = column;
        const std::int32_t right = columns_ - 1 - column;
        const std::int32_t up = band;
        const std::int32_t down = bands_ - 1 - band;
        std::int32_t backLimit = 0;
        std::int32_t aheadLimit = 0;
        switch (axis) {
            case 0: backLimit = left; aheadLimit = right; break;
            case 1: backLimit = up; aheadLimit = down; break;
            case 2: backLimit = std::min(up, left); aheadLimit = std::min(down, right); break;
            default: backLimit = std::min(up, right); aheadLimit = std::min(down, left); break;
        }
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(v.y) * columns_ + v.x;
        const std::uint8_t* here = &solid_[Index(band, column)];
        std::int32_t back = 0;
        while (back < backLimit && here[-(back + 1) * stride] != 0) ++back;
        std::int32_t ahead = 0;
        while (ahead < aheadLimit && here[(ahead + 1) * stride] != 0) ++ahead;
        known = {at - back, at + ahead};
    }
    return known.Last - known.First + 1;
}

}  // namespace talv::pdf417
