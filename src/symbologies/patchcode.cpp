/*
 * Recognises a four-bar mark from a seven-element width string and reports its bar pattern. All
 * refusals come before the first write, so a rejected line leaves the angle and the result as they
 * were. After that the pattern is put into reading order, the angle is adjusted from it, and the
 * result is filled in.
 */
#include "symbologies/patchcode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/shared_constants.h"

namespace talv::symbologies {

namespace {
constexpr std::uint32_t kPatchcodeBit = runtime::bits::kBitPatchcode;
}

int DecodePatchcode(const PatchcodeView& line, double& angleDeg, LineResult& result) {
    constexpr int kNotPatchcode = -7;
    if (line.Widths == nullptr) return kNotPatchcode;
    const char* widths = line.Widths;
    // The bound of 8 is enough to tell a string of exactly 7 from a longer one.
    if (strnlen(widths, 8) != 7) return kNotPatchcode;
    if (line.BarClassCount != 2 || line.BarCount != 4.0f || line.SpaceCount != 3.0f || line.SpaceClassCount != 1) {
        return kNotPatchcode;
    }
    // The bars are elements 0, 2, 4, 6; exactly two of them wide.  The
    // spaces are not looked at.
    char text[5] = {};
    int wide = 0;
    for (int j = 0; j < 4; ++j) {
        const char bar = widths[2 * j];
        if (bar != '1' && bar != '2') return kNotPatchcode;
        // Widths 2121111 have bars 2, 2, 1, 1 and give 1100.
        text[j] = bar == '2' ? '1' : '0';
        wide += bar - '1';
    }
    if (wide != 2) return kNotPatchcode;

    // A line that ran against the reading direction sees the bars reversed.
    const bool mostlyAcross = std::abs(line.Dx) >= std::abs(line.Dy);
    if ((mostlyAcross && line.Dx < 0) || (!mostlyAcross && line.Dy < 0)) {
        std::reverse(text, text + 4);
        result.ReadBackwards = static_cast<std::uint16_t>(1 - line.Direction);
    }
    // This comparison needs reading order, so it follows the reversal: 0011 seen backwards has
    // become 1100 by now. An angle of 92 then becomes 2.
    const bool turnable = std::strcmp(text, "1100") == 0 || std::strcmp(text, "1010") == 0;
    if (turnable && angleDeg > 75.0 && angleDeg < 105.0) angleDeg -= 90.0;

    // The copy includes the terminator, so it needs 5 bytes; with less room the text is left alone
    // and the call still succeeds.
    if (result.Text != nullptr && result.TextCapacity >= sizeof text) std::memcpy(result.Text, text, sizeof text);
    result.SymbologyType = kPatchcodeBit;
    SetResultName(result, "Patchcode");
    return 0;
}

}  // namespace talv::symbologies
