// Reed-Solomon correction over GF(256) with the polynomial x^8 + x^4 + x^3 +
// x^2 + 1 (0x11D) and generator roots 2^0 .. 2^(k-1), as QR Code uses it:
// errors and erasures.
#pragma once

#include <array>
#include <cstdint>

namespace talv::qrcode {

inline constexpr int kMaxBlockLength = 255;

// Corrects one block of n codewords whose last k are check codewords (the
// first codeword is the coefficient of the highest power).  erasures lists
// distinct positions (0 .. n - 1) known to be unreliable.  The block is
// accepted only when 2 * errors + erasures <= budget (budget <= k).
// Returns the number of codewords changed, or -1 when the block does not
// correct; the block is then left as it was.
int CorrectBlock(std::uint8_t* block, int n, int k, const int* erasures, int erasureCount, int budget);

// The k syndromes of a block, computed once for several attempts on it
// (an attempt that fails leaves the block, and so them, as they were).
struct RsSyndromes {
    std::array<std::uint8_t, kMaxBlockLength + 2> Values{};
    bool Clean = false;  // all zero: the block checks as it is
};
void ComputeSyndromes(const std::uint8_t* block, int n, int k, RsSyndromes& out);

// CorrectBlock for a block whose syndromes are given.
int CorrectBlockWith(std::uint8_t* block, int n, int k, const RsSyndromes& syndromes, const int* erasures,
                     int erasureCount, int budget);

// Field arithmetic, exposed for tests.
std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b);
std::uint8_t GfPower(int exponent);  // 2^exponent, exponent >= 0

}  // namespace talv::qrcode
