// Code tables of the two-dimensional coding (ITU-T T.4 Tables 1-4, T.6
// Table 1), kept as (code value, code length) pairs.  Each code is written
// below as its bit string, first transmitted bit on the left, so every row
// can be checked against the published tables at a glance.
#pragma once

#include <array>
#include <cstdint>

namespace talv::tiff {

// One code as Put consumes it: the bits and how many of them to send. Both members are needed,
// since leading zeros are part of a code but vanish in a number. The pass code "0001" and the V0
// code "1" both have Value 1 and differ in Length alone.
struct G4Code {
    // Sixteen bits suffice because the longest codes, the black make-up codes from 448 on, have 13
    // bits. Bits above Length must stay zero, as PrefixFree compares whole values.
    std::uint16_t Value;  // the code in the low Length bits
    std::uint8_t Length;
};

namespace detail {

// Builds a code from its bit string while compiling, so the tables cost no start-up work and
// cannot be built from run-time text. For example, "0000110111", the black run of 0, becomes Value
// 55 and Length 10.
consteval G4Code Bits(const char* text) {
    std::uint16_t value = 0;
    std::uint8_t length = 0;
    // The walk ends at the terminating zero character. An empty string would give {0, 0}, a code
    // for which Put sends nothing, and PrefixFree rejects such an entry in any set with a second
    // code.
    for (const char* p = text; *p != '\0'; ++p) {
        // Each character moves the earlier bits up by one, so the leftmost character ends as the
        // most significant bit: "011" passes through 0 and 1 to 3. Every character other than '1'
        // counts as a zero bit. The cast brings the promoted int back to 16 bits, so a string of
        // more than 16 characters would lose its first bits.
        value = static_cast<std::uint16_t>((value << 1) | (*p == '1' ? 1 : 0));
        // Counted for zeros and ones alike; this is what keeps the leading zeros that Value cannot
        // show.
        ++length;
    }
    return {value, length};
}

}  // namespace detail

// Mode codes.
inline constexpr G4Code kPassCode = detail::Bits("0001");
// Two run lengths follow this code, the first in the colour at a0 and the second in the opposite
// one. A white run of 2 and a black run of 3 are thus sent as 001, 0111, 10. This is the one mode
// whose code is followed by run codes; the pass and vertical codes are complete in themselves.
inline constexpr G4Code kHorizontalCode = detail::Bits("001");
// Vertical mode, indexed by a1 - b1 + 3: VL3, VL2, VL1, V0, VR1, VR2, VR3.
inline constexpr std::array<G4Code, 7> kVerticalCodes = {
    detail::Bits("0000010"), detail::Bits("000010"), detail::Bits("010"), detail::Bits("1"),
    detail::Bits("011"),     detail::Bits("000011"), detail::Bits("0000011"),
};

// Terminating codes of white runs 0 to 63.
inline constexpr std::array<G4Code, 64> kWhiteTerminating = {
    detail::Bits("00110101"), detail::Bits("000111"),   detail::Bits("0111"),     detail::Bits("1000"),
    detail::Bits("1011"),     detail::Bits("1100"),     detail::Bits("1110"),     detail::Bits("1111"),
    detail::Bits("10011"),    detail::Bits("10100"),    detail::Bits("00111"),    detail::Bits("01000"),
    detail::Bits("001000"),   detail::Bits("000011"),   detail::Bits("110100"),   detail::Bits("110101"),
    detail::Bits("101010"),   detail::Bits("101011"),   detail::Bits("0100111"),  detail::Bits("0001100"),
    detail::Bits("0001000"),  detail::Bits("0010111"),  detail::Bits("0000011"),  detail::Bits("0000100"),
    detail::Bits("0101000"),  detail::Bits("0101011"),  detail::Bits("0010011"),  detail::Bits("0100100"),
    detail::Bits("0011000"),  detail::Bits("00000010"), detail::Bits("00000011"), detail::Bits("00011010"),
    detail::Bits("00011011"), detail::Bits("00010010"), detail::Bits("00010011"), detail::Bits("00010100"),
    detail::Bits("00010101"), detail::Bits("00010110"), detail::Bits("00010111"), detail::Bits("00101000"),
    detail::Bits("00101001"), detail::Bits("00101010"), detail::Bits("00101011"), detail::Bits("00101100"),
    detail::Bits("00101101"), detail::Bits("00000100"), detail::Bits("00000101"), detail::Bits("00001010"),
    detail::Bits("00001011"), detail::Bits("01010010"), detail::Bits("01010011"), detail::Bits("01010100"),
    detail::Bits("01010101"), detail::Bits("00100100"), detail::Bits("00100101"), detail::Bits("01011000"),
    detail::Bits("01011001"), detail::Bits("01011010"), detail::Bits("01011011"), detail::Bits("01001010"),
    detail::Bits("01001011"), detail::Bits("00110010"), detail::Bits("00110011"), detail::Bits("00110100"),
};

// Terminating codes of black runs 0 to 63.
inline constexpr std::array<G4Code, 64> kBlackTerminating = {
    detail::Bits("0000110111"),   detail::Bits("010"),          detail::Bits("11"),
    detail::Bits("10"),           detail::Bits("011"),          detail::Bits("0011"),
    detail::Bits("0010"),         detail::Bits("00011"),        detail::Bits("000101"),
    detail::Bits("000100"),       detail::Bits("0000100"),      detail::Bits("0000101"),
    detail::Bits("0000111"),      detail::Bits("00000100"),     detail::Bits("00000111"),
    detail::Bits("000011000"),    detail::Bits("0000010111"),   detail::Bits("0000011000"),
    detail::Bits("0000001000"),   detail::Bits("00001100111"),  detail::Bits("00001101000"),
    detail::Bits("00001101100"),  detail::Bits("00000110111"),  detail::Bits("00000101000"),
    detail::Bits("00000010111"),  detail::Bits("00000011000"),  detail::Bits("000011001010"),
    detail::Bits("000011001011"), detail::Bits("000011001100"), detail::Bits("000011001101"),
    detail::Bits("000001101000"), detail::Bits("000001101001"), detail::Bits("000001101010"),
    detail::Bits("000001101011"), detail::Bits("000011010010"), detail::Bits("000011010011"),
    detail::Bits("000011010100"), detail::Bits("000011010101"), detail::Bits("000011010110"),
    detail::Bits("000011010111"), detail::Bits("000001101100"), detail::Bits("000001101101"),
    detail::Bits("000011011010"), detail::Bits("000011011011"), detail::Bits("000001010100"),
    detail::Bits("000001010101"), detail::Bits("000001010110"), detail::Bits("000001010111"),
    detail::Bits("000001100100"), detail::Bits("000001100101"), detail::Bits("000001010010"),
    detail::Bits("000001010011"), detail::Bits("000000100100"), detail::Bits("000000110111"),
    detail::Bits("000000111000"), detail::Bits("000000100111"), detail::Bits("000000101000"),
    detail::Bits("000001011000"), detail::Bits("000001011001"), detail::Bits("000000101011"),
    detail::Bits("000000101100"), detail::Bits("000001011010"), detail::Bits("000001100110"),
    detail::Bits("000001100111"),
};

// Make-up codes of white runs 64, 128, ... 1728 (index run / 64 - 1).
inline constexpr std::array<G4Code, 27> kWhiteMakeUp = {
    detail::Bits("11011"),     detail::Bits("10010"),     detail::Bits("010111"),    detail::Bits("0110111"),
    detail::Bits("00110110"),  detail::Bits("00110111"),  detail::Bits("01100100"),  detail::Bits("01100101"),
    detail::Bits("01101000"),  detail::Bits("01100111"),  detail::Bits("011001100"), detail::Bits("011001101"),
    detail::Bits("011010010"), detail::Bits("011010011"), detail::Bits("011010100"), detail::Bits("011010101"),
    detail::Bits("011010110"), detail::Bits("011010111"), detail::Bits("011011000"), detail::Bits("011011001"),
    detail::Bits("011011010"), detail::Bits("011011011"), detail::Bits("010011000"), detail::Bits("010011001"),
    detail::Bits("010011010"), detail::Bits("011000"),    detail::Bits("010011011"),
};

// Make-up codes of black runs 64, 128, ... 1728 (index run / 64 - 1).
inline constexpr std::array<G4Code, 27> kBlackMakeUp = {
    detail::Bits("0000001111"),    detail::Bits("000011001000"),  detail::Bits("000011001001"),
    detail::Bits("000001011011"),  detail::Bits("000000110011"),  detail::Bits("000000110100"),
    detail::Bits("000000110101"),  detail::Bits("0000001101100"), detail::Bits("0000001101101"),
    detail::Bits("0000001001010"), detail::Bits("0000001001011"), detail::Bits("0000001001100"),
    detail::Bits("0000001001101"), detail::Bits("0000001110010"), detail::Bits("0000001110011"),
    detail::Bits("0000001110100"), detail::Bits("0000001110101"), detail::Bits("0000001110110"),
    detail::Bits("0000001110111"), detail::Bits("0000001010010"), detail::Bits("0000001010011"),
    detail::Bits("0000001010100"), detail::Bits("0000001010101"), detail::Bits("0000001011010"),
    detail::Bits("0000001011011"), detail::Bits("0000001100100"), detail::Bits("0000001100101"),
};

// Extended make-up codes 1792, 1856, ... 2560 of both colours
// (index (run - 1792) / 64).
inline constexpr std::array<G4Code, 13> kExtendedMakeUp = {
    detail::Bits("00000001000"),  detail::Bits("00000001100"),  detail::Bits("00000001101"),
    detail::Bits("000000010010"), detail::Bits("000000010011"), detail::Bits("000000010100"),
    detail::Bits("000000010101"), detail::Bits("000000010110"), detail::Bits("000000010111"),
    detail::Bits("000000011100"), detail::Bits("000000011101"), detail::Bits("000000011110"),
    detail::Bits("000000011111"),
};

// Must stay the run of the last kExtendedMakeUp entry: 1792 + 12 * 64 = 2560. PutRunLength repeats
// that entry while a run is longer than this, which also keeps its later table index within the 13
// entries.
inline constexpr std::int32_t kLongestMakeUp = 2560;
// The first multiple of 64 beyond the colour tables, whose 27 entries end at 27 * 64 = 1728. Runs
// from here on take their make-up code from kExtendedMakeUp. With a larger value, a run of 1792
// would index past the end of kWhiteMakeUp or kBlackMakeUp; with a smaller one, the extended index
// would be shifted.
inline constexpr std::int32_t kFirstExtendedMakeUp = 1792;

}  // namespace talv::tiff
