// The 8 x 8 blocks of solid ink the seed scan starts from, and for each the
// run of solid blocks through it along a row, a column and the two
// diagonals.  A start pattern's wide bar is crossed by one of these four
// within 1.1 times its width, so a block deep inside ink in all four is no
// part of one: on the pass that reads a white page as ink that spares nearly
// every seed.  The runs are walked when a seed first asks for one, and each
// line keeps the last run walked, so that the runs of the seeds never tried
// cost nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pdf417/pdf417_search.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

class SolidRuns {
public:
    // The blocks are whole bytes of eight whole rows from the image's corner.
    SolidRuns(const Pdf417Context& c, std::uint8_t inkByte);

    explicit operator bool() const { return static_cast<bool>(solid_) && static_cast<bool>(lines_); }

    // Blocks in all, and solid ones.
    std::size_t Blocks() const { return solid_.size(); }
    std::size_t SolidBlocks() const { return solidBlocks_; }

    bool Solid(std::int32_t band, std::int32_t column) const {
        return band >= 0 && band < bands_ && column >= 0 && column < columns_ && solid_[Index(band, column)] != 0;
    }

    // The first solid block of the band from column from on, or end when
    // there is none before end.
    std::int32_t NextSolid(std::int32_t band, std::int32_t from, std::int32_t end) const;

    // The axes: a row, a column, the diagonal down to the right and the one
    // down to the left.
    static constexpr int kAxes = 4;
    // The lengths in blocks of the runs through a solid block along each axis.
    struct Runs {
        std::int32_t Along[kAxes];
        std::int32_t Shortest() const;
        std::int32_t Longest() const;
    };
    Runs Through(std::int32_t band, std::int32_t column);

private:
    std::size_t Index(std::int32_t b, std::int32_t k) const {
        return static_cast<std::size_t>(b) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(k);
    }
    std::int32_t RunAlong(int axis, std::int32_t band, std::int32_t column);

    // The last run walked on a line: its first and last band (the column
    // along a row).
    struct Line {
        std::int32_t First;
        std::int32_t Last;
    };

    std::int32_t columns_;
    std::int32_t bands_;
    std::size_t solidBlocks_ = 0;
    runtime::TrackedArray<std::uint8_t> solid_;
    // Rows, then columns, then each kind of diagonal.
    runtime::TrackedArray<Line> lines_;
};

}  // namespace talv::pdf417
