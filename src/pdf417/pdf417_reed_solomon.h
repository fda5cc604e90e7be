// Reed-Solomon error correction over GF(929), generator element 3.
#pragma once

#include <cstdint>

namespace talv::pdf417 {

// Corrects n codewords (the first the coefficient of the highest power, the
// last t the error-correction codewords) in place.  erasures lists the
// positions (0..n-1, each once) of codewords known to be unreadable; their
// stored values are ignored.  Errors at unknown positions and erasures are
// repaired together while 2 * errors + erasures <= t.
//
// Returns the number of codewords changed (0 when they were already
// correct) when afterwards all t syndromes are zero; -1 when the arguments
// are out of range (t < 2, t > 512, n > 928, n <= t, a codeword outside
// 0..928, an erasure position outside the symbol or given twice) or the
// codewords cannot be corrected.  On -1 the codewords are left unchanged.
// errors, when given, receives the number of errors found at positions
// not named as erasures.
int CorrectErrors(std::int32_t* codewords, int n, int t, const std::int32_t* erasures = nullptr,
                  int erasureCount = 0, int* errors = nullptr);

// True when all t syndromes of the n codewords are zero.
bool SyndromesZero(const std::int32_t* codewords, int n, int t);

}  // namespace talv::pdf417
