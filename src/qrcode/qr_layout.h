// Format and version information, data masks and module placement of QR
// Code and Micro QR Code symbols (ISO/IEC 18004 clauses 7.7 to 7.9).
#pragma once

#include <cstdint>

#include "qrcode/qr_matrix.h"

namespace talv::qrcode {

inline constexpr std::uint32_t kFormatMask = 0x5412;
inline constexpr std::uint32_t kMicroFormatMask = 0x4445;

// The 15-bit format codeword of 5 data bits (BCH(15, 5)), before masking.
constexpr std::uint32_t FormatCodeword(std::uint32_t data) {
    std::uint32_t remainder = data;
    for (int i = 0; i < 10; ++i) remainder = (remainder << 1) ^ ((remainder >> 9) * 0x537);
    return (data << 10) | (remainder & 0x3FF);
}

// The 18-bit version codeword (BCH(18, 6)) of a version 7 .. 40.
constexpr std::uint32_t VersionCodeword(std::uint32_t version) {
    std::uint32_t remainder = version;
    for (int i = 0; i < 12; ++i) remainder = (remainder << 1) ^ ((remainder >> 11) * 0x1F25);
    return (version << 12) | (remainder & 0xFFF);
}
static_assert(VersionCodeword(7) == 0x07C94, "version 7 codeword");
static_assert((FormatCodeword(0b01000) ^ kFormatMask) == 0x77C4, "level L, mask 0");

// The 5 data bits of the format codeword nearest to either reading (up to 3
// bits apart), or -1.  xorMask is kFormatMask or kMicroFormatMask.
// *distance, when given, receives the number of bits that differ.
int DecodeFormat(std::uint32_t first, std::uint32_t second, std::uint32_t xorMask, int* distance = nullptr);

// The version whose codeword is nearest to either reading (up to 3 bits
// apart), or -1.
int DecodeVersion(std::uint32_t first, std::uint32_t second);

// Level from the two level bits of a QR format (01 L, 00 M, 11 Q, 10 H).
constexpr int LevelFromFormatBits(int bits) {
    constexpr int kLevels[4] = {kLevelM, kLevelL, kLevelH, kLevelQ};
    return kLevels[bits & 3];
}

// True where the data mask pattern inverts the module (row i, column j).
bool MaskBit(int pattern, int i, int j);
bool MicroMaskBit(int pattern, int i, int j);

// Reads the format bits: both QR copies, or the single Micro QR copy.
void ReadFormatBits(const QrMatrix& m, std::uint32_t& first, std::uint32_t& second);
std::uint32_t ReadMicroFormatBits(const QrMatrix& m);
// Reads the two version blocks (versions 7 and up).
void ReadVersionBits(const QrMatrix& m, std::uint32_t& first, std::uint32_t& second);

// Marks the function modules (finders, separators, timing, alignment,
// format and version areas) of a size x size symbol in mask (size * size).
void MarkFunctionModules(int version, bool micro, std::uint8_t* mask);

// Reads codewords in placement order: the unmasked bits of the non-function
// modules, 8 per codeword except that the codeword at shortIndex (or none
// for -1) has 4 bits, placed in its high half.  unsure[i] counts the unsure
// modules of codeword i.  Returns the number of codewords read.
int ReadCodewords(const QrMatrix& m, const std::uint8_t* functionMask, bool micro, int pattern, int count,
                  int shortIndex, std::uint8_t* codewords, std::uint8_t* unsure);

}  // namespace talv::qrcode
