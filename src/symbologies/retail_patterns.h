// Digit patterns of EAN/UPC (ISO/IEC 15420) as four module widths, from the
// first space: set A (odd parity; the right-hand set has the same widths)
// and set B (even parity, set A reversed).
#pragma once

#include <array>
#include <string_view>

namespace talv::symbologies {

inline constexpr std::array<std::string_view, 10> kSetA = {
    "3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112",
};
inline constexpr std::array<std::string_view, 10> kSetB = {
    "1123", "1222", "2212", "1141", "2311", "1321", "4111", "2131", "3121", "2113",
};

}  // namespace talv::symbologies
