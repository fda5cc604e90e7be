// ECC 200 data decoding: ASCII, C40, Text, ANSI X12, EDIFACT and Base 256
// encodation, structured append header, FNC1, the 05 and 06 macros and pads
// (ISO/IEC 16022 clause 5.2).
#pragma once

#include <cstdint>

#include "image/symbol_node.h"

namespace talv::datamatrix {

inline constexpr int kDataInvalid = 0;
inline constexpr int kDataComplete = 1;

// Bit of the node's MessageFlags set when a structured-append header was read.
inline constexpr std::intptr_t kStructuredAppendFlag = 0x400;
// Bit set when the data begin with FNC1: a GS1 symbol, whose text holds
// the element strings with the group separator 0x1D where a later FNC1
// ends a variable-length field.
inline constexpr std::intptr_t kGs1Flag = 0x800;
inline constexpr std::uint8_t kGroupSeparator = 0x1D;

// Indices into SymbolNode::MessageWords.
inline constexpr int kWordSymbolPosition = 0;
inline constexpr int kWordFileId = 2;
inline constexpr int kWordSymbolTotal = 4;

// Decodes n data codewords into node: allocates its text (TextBlockBytes(n)
// bytes, taken with the tracked allocator), sets the text length and the
// message words.
// Returns kDataComplete when the data ended normally, kDataInvalid when an
// invalid codeword was met; the text holds what was decoded before it.
int DecodeData(const std::uint8_t* codewords, int n, image::SymbolNode* node);

// Two bytes per codeword at most, and the header and trailer of a macro.
constexpr int TextBlockBytes(int n) { return 2 * n + 9; }

}  // namespace talv::datamatrix
