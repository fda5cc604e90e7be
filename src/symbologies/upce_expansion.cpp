/*
 * Rebuilds the ten digits behind the number system from a 6, 10, 11 or 12 character source. The
 * source is copied first and the expansion is built in a local buffer, so the destination is
 * written only on success and may be the same memory as the source.
 */
#include "symbologies/upce_expansion.h"

#include <cstring>

namespace talv::symbologies {

bool ExpandUpcEToUpcA(const char* source, char* destination, std::uint32_t* numberSystem) {
    if (source == nullptr || destination == nullptr) return false;
    // A bounded look at the source: anything past 12 characters is refused.
    const std::size_t length = strnlen(source, 13);
    if (length > 12) return false;
    char d[13] = {};
    std::memcpy(d, source, length);
    char out[11] = {};
    switch (length) {
        case 6: {
            // The last digit selects where the zeros go: 123452 gives 1220000345, 123453 gives
            // 1230000045, 123454 gives 1234000005 and 123457 gives 1234500007.
            const char last = d[5];
            if (last >= '0' && last <= '2') {
                const char digits[10] = {d[0], d[1], d[5], '0', '0', '0', '0', d[2], d[3], d[4]};
                std::memcpy(out, digits, 10);
            } else if (last == '3') {
                const char digits[10] = {d[0], d[1], d[2], '0', '0', '0', '0', '0', d[3], d[4]};
                std::memcpy(out, digits, 10);
            } else if (last == '4') {
                const char digits[10] = {d[0], d[1], d[2], d[3], '0', '0', '0', '0', '0', d[4]};
                std::memcpy(out, digits, 10);
            } else if (last >= '5' && last <= '9') {
                const char digits[10] = {d[0], d[1], d[2], d[3], d[4], '0', '0', '0', '0', d[5]};
                std::memcpy(out, digits, 10);
            } else {
                return false;
            }
            break;
        }
        // Ten characters are taken as already expanded; as with six, numberSystem is left
        // untouched.
        case 10:
            std::memcpy(out, d, 10);
            break;
        case 11:
        case 12:
            if (numberSystem != nullptr) *numberSystem = static_cast<std::uint32_t>(d[0] - '0');
            // Skips the number system; a twelfth character is dropped.
            std::memcpy(out, d + 1, 10);
            break;
        default:
            return false;
    }
    std::memcpy(destination, out, 10);
    destination[10] = '\0';
    return true;
}

}  // namespace talv::symbologies
