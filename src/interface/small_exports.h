// The small services beside recognition: Code 32 conversion and the
// settings-dialog forwarder.
#pragma once

#include <cstdint>

namespace talv::api {

// Rewrites a zero-terminated Code 32 text in place as its decimal value of
// at least nine digits, or "Code32 Error" (also for more than seven
// characters).  The buffer must hold at least 13 bytes: the longest result.
int ConvertCode32(char* text);

std::int32_t CallDialogStr(std::intptr_t a1, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4);

// Forgets a loaded dialog library (tests only; the library itself stays loaded).
void ResetDialogForTesting();

}  // namespace talv::api
