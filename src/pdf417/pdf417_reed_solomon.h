// Reed-Solomon error correction over GF(929), generator element 3.
#pragma once

#include <cstdint>

namespace talv::pdf417 {

// Corrects n codewords (the first the coefficient of the highest power, the
// last t the error-correction codewords) in place.  Returns 0 when they were
// correct or were repaired and pass the check, 1 when a repair was made but
// the check still fails, a positive count of error positions that could not
// be placed, or -1 when the arguments are out of range (t < 2, t > 512,
// n > 928) or the errors cannot be located.  Every codeword must lie in
// 0..928.
int CorrectErrors(std::int32_t* codewords, int n, int t);

}  // namespace talv::pdf417
