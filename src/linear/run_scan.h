// Run ends on the 1-bit rows: where the colour next changes along a row or a
// column.  Rows are read a 64-bit word at a time (the first differing bit
// found by counting leading zeros), so long spaces and bars cost a few
// operations instead of one per pixel; columns a byte per pixel, without
// the per-pixel address arithmetic.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace talv::linear {

// The 8 bytes from p as one word, the first byte in the top bits, so that
// the image's leftmost pixel is the word's most significant bit.
inline std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
    return (std::uint64_t{p[0]} << 56) | (std::uint64_t{p[1]} << 48) | (std::uint64_t{p[2]} << 40) |
           (std::uint64_t{p[3]} << 32) | (std::uint64_t{p[4]} << 24) | (std::uint64_t{p[5]} << 16) |
           (std::uint64_t{p[6]} << 8) | std::uint64_t{p[7]};
}

// The first x in (from, last] of the row whose bit differs from `bit`, or
// last + 1 when there is none.  The row holds bytesPerLine bytes and last
// lies inside it; no byte outside the row is read.
inline int NextChangeInRow(const std::uint8_t* row, std::ptrdiff_t bytesPerLine, int from, int last,
                           unsigned bit) {
    const std::uint64_t flip = bit != 0 ? ~std::uint64_t{0} : 0;
    int x = from + 1;
    while (x <= last) {
        const std::ptrdiff_t index = x >> 3;
        int found;
        if (index + 8 <= bytesPerLine) {
            const std::uint64_t word = (LoadBigEndian64(row + index) ^ flip) & (~std::uint64_t{0} >> (x & 7));
            if (word == 0) {
                x = static_cast<int>((index + 8) << 3);
                continue;
            }
            found = static_cast<int>(index << 3) + std::countl_zero(word);
        } else {
            const auto byte = static_cast<std::uint8_t>((row[index] ^ static_cast<std::uint8_t>(flip)) & (0xFFu >> (x & 7)));
            if (byte == 0) {
                x = static_cast<int>((index + 1) << 3);
                continue;
            }
            found = static_cast<int>(index << 3) + std::countl_zero(byte);
        }
        return found <= last ? found : last + 1;
    }
    return last + 1;
}

// The first y in (from, last] of column x whose bit differs from `bit`, or
// last + 1; rows from .. last lie inside the image.
inline int NextChangeInColumn(const std::uint8_t* pixels, std::ptrdiff_t bytesPerLine, int x, int from, int last,
                              unsigned bit) {
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    const std::uint8_t same = bit != 0 ? mask : 0;
    const std::uint8_t* p = pixels + static_cast<std::ptrdiff_t>(from) * bytesPerLine + (x >> 3);
    int y = from + 1;
    // Four pixels a test while they last, then the change among them.
    for (; y + 3 <= last; y += 4) {
        const unsigned differs = (p[bytesPerLine] ^ same) | (p[2 * bytesPerLine] ^ same) |
                                 (p[3 * bytesPerLine] ^ same) | (p[4 * bytesPerLine] ^ same);
        if ((differs & mask) != 0) break;
        p += 4 * bytesPerLine;
    }
    for (; y <= last; ++y) {
        p += bytesPerLine;
        if ((*p & mask) != same) break;
    }
    return y;
}

}  // namespace talv::linear
