// Reed-Solomon correction over GF(256), primitive polynomial 301, generator
// 2, as used by ECC 200.
#pragma once

#include <cstdint>

namespace talv::datamatrix {

inline constexpr int kBlockClean = 0;        // clean or fully corrected
inline constexpr int kBlockRefused = -1;     // more than 255 codewords, or check > total
inline constexpr int kBlockUncorrectable = 1;

// Corrects one block of n codewords whose last k are check codewords; the
// first codeword is the coefficient of the highest power.  Up to k / 2
// errors are repaired.  A block that cannot be corrected keeps the
// corrections already applied.
int CorrectBlock(std::uint8_t* block, int n, int k);

// Field arithmetic, exposed for tests.
std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b);
std::uint8_t GfPower(int exponent);  // 2^exponent, exponent >= 0

}  // namespace talv::datamatrix
