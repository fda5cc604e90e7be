#include "symbologies/patchcode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/shared_constants.h"

namespace talv::symbologies {

namespace {
constexpr std::uint32_t kPatchcodeBit = runtime::bits::kBitPatchcode;
}

int DecodePatchcode(linear::CodeEntry* entry, const linear::RecognitionState* state, const linear::ScanLine* line) {
    constexpr int kNotPatchcode = -7;
    if (entry == nullptr || state == nullptr || line == nullptr || entry->Widths == nullptr) return kNotPatchcode;
    const char* widths = entry->Widths;
    if (strnlen(widths, 8) != 7) return kNotPatchcode;
    if (entry->BarClassCount != 2 || entry->BarCount != 4.0f || entry->SpaceCount != 3.0f ||
        entry->SpaceClassCount != 1) {
        return kNotPatchcode;
    }
    // The bars are elements 0, 2, 4, 6; exactly two of them wide.  The
    // spaces are not looked at.
    char text[5] = {};
    int wide = 0;
    for (int j = 0; j < 4; ++j) {
        const char bar = widths[2 * j];
        if (bar != '1' && bar != '2') return kNotPatchcode;
        text[j] = bar == '2' ? '1' : '0';
        wide += bar - '1';
    }
    if (wide != 2) return kNotPatchcode;

    // A line that ran against the reading direction sees the bars reversed.
    const int dx = line->X1 - line->X0;
    const int dy = line->Y1 - line->Y0;
    const bool mostlyAcross = std::abs(dx) >= std::abs(dy);
    if ((mostlyAcross && dx < 0) || (!mostlyAcross && dy < 0)) {
        std::reverse(text, text + 4);
        entry->ReadBackwards = static_cast<std::uint16_t>(1 - entry->Direction);
    }
    const bool turnable = std::strcmp(text, "1100") == 0 || std::strcmp(text, "1010") == 0;
    if (turnable && entry->AngleDeg > 75.0 && entry->AngleDeg < 105.0) entry->AngleDeg -= 90.0;

    if (entry->Text != nullptr && state->MaxRuns / 2u >= sizeof text) std::memcpy(entry->Text, text, sizeof text);
    entry->SymbologyType = kPatchcodeBit;
    std::memset(entry->SymbologyName, 0, sizeof entry->SymbologyName);
    std::strcpy(entry->SymbologyName, "Patchcode");
    return 0;
}

}  // namespace talv::symbologies
