// A sampled symbol: one entry per module, row by row.
#pragma once

#include <cstdint>

#include "qrcode/qr_tables.h"

namespace talv::qrcode {

struct QrMatrix {
    std::int32_t Size = 0;  // modules per side
    bool Micro = false;
    std::uint8_t Dark[kMaxSize * kMaxSize];    // 1 for a dark module
    std::uint8_t Unsure[kMaxSize * kMaxSize];  // 1 where the samples disagreed

    bool At(int row, int col) const { return Dark[row * Size + col] != 0; }
    void Set(int row, int col, bool dark, bool unsure) {
        Dark[row * Size + col] = dark ? 1 : 0;
        Unsure[row * Size + col] = unsure ? 1 : 0;
    }
};

// Swaps rows and columns: the symbol as seen in a mirror, turned.
void Transpose(QrMatrix& matrix);

}  // namespace talv::qrcode
