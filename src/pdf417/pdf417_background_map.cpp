/*
 * Finds the windows of 4 x 4 blocks that hold enough background and answers whether one lies near
 * a given rectangle of blocks. The constructor counts background pixels per block, slides a window
 * over the counts, and books dense windows under the cell of their top left block. Those counts
 * become a table of sums, from which DenseCells gets any rectangle in four reads. DenseNear turns
 * blocks into such cells. Without a table queries find nothing, so callers should test the object
 * first to tell a lack of memory from an empty answer.
 */
#include "pdf417/pdf417_background_map.h"

#include <cstring>

namespace talv::pdf417 {

namespace {

// The number of set bits in each byte of a word.
std::uint64_t ByteBitCounts(std::uint64_t x) {
    // Adds neighbouring bits in pairs, then fours, then bytes: 0xFF becomes 0xAA, 0x44 and 8. No
    // field overflows into its neighbour.
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
}

}  // namespace

// Pixels beyond the last whole block are dropped, while cells are rounded up: 25 columns need 13
// cells.
BackgroundMap::BackgroundMap(const Pdf417Context& c)
    : columns_(c.Width / 8), bands_(c.Height / 8), cellColumns_((columns_ + kCell - 1) / kCell),
      cellBands_((bands_ + kCell - 1) / kCell) {
    if (columns_ < kWindow || bands_ < kWindow) return;
    // The extra row and column stay zero, so sums at the top and left edges need no special case.
    const std::size_t cellStride = static_cast<std::size_t>(cellColumns_) + 1;
    const std::size_t columns = static_cast<std::size_t>(columns_);
    // The background pixels per block of the last kWindow bands (a ring),
    // and their sums down each column of blocks.
    runtime::TrackedArray<std::uint8_t> counts(kWindow * columns + 8);
    runtime::TrackedArray<std::uint16_t> down(columns);
    runtime::TrackedArray<std::int32_t> dense((static_cast<std::size_t>(cellBands_) + 1) * cellStride);
    if (!counts || !down || !dense) return;
    // Background bits set, the others clear.
    const std::uint64_t flip = InkValue(c) == 1 ? ~std::uint64_t{0} : 0;
    const std::size_t bytesPerLine = static_cast<std::size_t>(c.BytesPerLine);
    // Whole blocks of the margin hold no background that could be a symbol's.
    const std::int32_t firstColumn = c.Margin / 8;
    const std::int32_t endColumn = (c.Width - c.Margin + 7) / 8;
    const std::int32_t firstBand = c.Margin / 8;
    const std::int32_t endBand = (c.Height - c.Margin + 7) / 8;
    // 1024 pixels at 30 percent, cut to 307.
    constexpr std::uint32_t kNeeded = kWindow * kWindow * 64 * kDensePercent / 100;
    for (std::int32_t b = 0; b < bands_; ++b) {
        std::uint8_t* band = &counts[static_cast<std::size_t>(b % kWindow) * columns];
        // The slot still holds the band four above, which leaves the window. It must be subtracted
        // before it is overwritten, or the column sums would drift.
        for (std::size_t k = 0; k < columns; ++k) down[k] = static_cast<std::uint16_t>(down[k] - band[k]);
        std::memset(band, 0, columns);
        if (b >= firstBand && b < endBand) {
            const std::uint8_t* top = c.Pixels + static_cast<std::size_t>(b) * 8 * bytesPerLine;
            std::int32_t k = 0;
            for (; k + 8 <= columns_; k += 8) {
                // Each byte gathers one block: eight lines of at most 8 bits cannot carry into the
                // next byte. Copying in and out by memcpy keeps the columns in place whatever the
                // byte order.
                std::uint64_t total = 0;  // at most 64 a byte
                for (std::size_t i = 0; i < 8; ++i) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, top + i * bytesPerLine + static_cast<std::size_t>(k), sizeof word);
                    total += ByteBitCounts(word ^ flip);
                }
                std::memcpy(band + k, &total, sizeof total);
            }
            for (; k < columns_; ++k) {
                std::uint64_t total = 0;
                for (std::size_t i = 0; i < 8; ++i) {
                    // The mask drops the upper bytes, which flip may have set.
                    total += ByteBitCounts((top[i * bytesPerLine + static_cast<std::size_t>(k)] ^ flip) & 0xFF);
                }
                band[k] = static_cast<std::uint8_t>(total);
            }
            for (std::int32_t j = 0; j < firstColumn; ++j) band[j] = 0;
            for (std::int32_t j = endColumn; j < columns_; ++j) band[j] = 0;
        }
        for (std::size_t k = 0; k < columns; ++k) down[k] = static_cast<std::uint16_t>(down[k] + band[k]);
        // The first full window ends at band 3 and has its origin at band 0.
        if (b < kWindow - 1) continue;
        // The windows whose top band lies kWindow - 1 bands above this one,
        // summed along the band.
        std::int32_t* cells = &dense[static_cast<std::size_t>((b - (kWindow - 1)) / kCell + 1) * cellStride + 1];
        std::uint32_t window = 0;
        for (std::int32_t k = 0; k < columns_; ++k) {
            window += down[static_cast<std::size_t>(k)];
            if (k < kWindow - 1) continue;
            // At k = 4 column 0 leaves, so the window covers 1 to 4 and its origin is column 1.
            if (k >= kWindow) window -= down[static_cast<std::size_t>(k - kWindow)];
            cells[(k - (kWindow - 1)) / kCell] += window >= kNeeded ? 1 : 0;
        }
    }
    // The counts per cell become their sums over the cells above and left.
    for (std::int32_t cb = 1; cb <= cellBands_; ++cb) {
        std::int32_t row = 0;
        std::int32_t* here = &dense[static_cast<std::size_t>(cb) * cellStride];
        const std::int32_t* above = here - cellStride;
        for (std::int32_t ck = 1; ck <= cellColumns_; ++ck) {
            row += here[ck];
            here[ck] = above[ck] + row;
        }
    }
    dense_ = std::move(dense);
}

std::int32_t BackgroundMap::DenseCells(std::int32_t cb0, std::int32_t ck0, std::int32_t cb1, std::int32_t ck1) const {
    if (cb0 < 0) cb0 = 0;
    if (ck0 < 0) ck0 = 0;
    if (cb1 >= cellBands_) cb1 = cellBands_ - 1;
    if (ck1 >= cellColumns_) ck1 = cellColumns_ - 1;
    // A rectangle wholly off the map is empty after clipping and counts nothing.
    if (!dense_ || cb0 > cb1 || ck0 > ck1) return 0;
    const std::size_t stride = static_cast<std::size_t>(cellColumns_) + 1;
    auto at = [&](std::int32_t cb, std::int32_t ck) {
        return dense_[static_cast<std::size_t>(cb) * stride + static_cast<std::size_t>(ck)];
    };
    // The corner at (cb0, ck0) was subtracted twice, so it is added back once.
    return at(cb1 + 1, ck1 + 1) - at(cb0, ck1 + 1) - at(cb1 + 1, ck0) + at(cb0, ck0);
}

bool BackgroundMap::DenseNear(std::int32_t band, std::int32_t firstColumn, std::int32_t lastColumn,
                              std::int32_t radius) const {
    // The origins of the windows that overlap the rectangle, as cells.
    const std::int32_t b0 = band - radius - (kWindow - 1);
    const std::int32_t k0 = firstColumn - radius - (kWindow - 1);
    // Plain division would round -1 to cell 0; giving -1 keeps a rectangle that ends before the
    // map empty.
    auto cell = [](std::int32_t i) { return i < 0 ? -1 : i / kCell; };
    return DenseCells(cell(b0), cell(k0), cell(band + radius), cell(lastColumn + radius)) > 0;
}

}  // namespace talv::pdf417
