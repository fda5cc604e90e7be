// Where the background lies dense enough to hold a symbol.  A symbol is
// about half background, and its start pattern's quiet zone is all
// background; on the pass that reads a light page as ink the background is
// the page's print, and most of the page has too little of it round any
// seed to be a symbol.
#pragma once

#include <cstdint>

#include "pdf417/pdf417_search.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

class BackgroundMap {
public:
    // Windows of this many 8 x 8 blocks a side; a window is dense when at
    // least kDensePercent of its pixels are background.
    static constexpr std::int32_t kWindow = 4;
    static constexpr std::int32_t kDensePercent = 30;

    // The blocks are those of the seed scan (whole 8 x 8 blocks from the
    // image's corner); the reader's margin counts as no background.
    explicit BackgroundMap(const Pdf417Context& c);
    BackgroundMap() = default;

    // False when memory ran out.
    explicit operator bool() const { return static_cast<bool>(dense_) || columns_ < kWindow || bands_ < kWindow; }

    // True when a dense window lies within radius blocks of a block of band
    // from firstColumn to lastColumn: it overlaps the rectangle of blocks
    // that far round them.
    bool DenseNear(std::int32_t band, std::int32_t firstColumn, std::int32_t lastColumn, std::int32_t radius) const;

private:
    // Window origins are counted in cells of kCell x kCell; a query takes
    // the cells its origins touch, so it may see a dense window up to a
    // cell further than asked, never fewer.
    static constexpr std::int32_t kCell = 2;

    // Dense windows with origins in cells cb0..cb1, ck0..ck1, clipped.
    std::int32_t DenseCells(std::int32_t cb0, std::int32_t ck0, std::int32_t cb1, std::int32_t ck1) const;

    std::int32_t columns_ = 0;
    std::int32_t bands_ = 0;
    std::int32_t cellColumns_ = 0;
    std::int32_t cellBands_ = 0;
    // The dense windows whose origins lie in the cells above and left of
    // each entry ((cell bands + 1) x (cell columns + 1)).
    runtime::TrackedArray<std::int32_t> dense_;
};

}  // namespace talv::pdf417
