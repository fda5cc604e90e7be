// The data stream of QR Code and Micro QR Code symbols: numeric,
// alphanumeric, byte and Kanji segments, ECI designators, FNC1 in first and
// second position and the structured append header (ISO/IEC 18004 clause 7.4).
#pragma once

#include <cstdint>

#include "image/symbol_node.h"

namespace talv::qrcode {

inline constexpr int kStreamInvalid = 0;
inline constexpr int kStreamComplete = 1;

// Bits of the node's MessageFlags.
inline constexpr std::intptr_t kStructuredAppendFlag = 0x400;  // as the DataMatrix reader sets it
inline constexpr std::intptr_t kEciFlag = 0x800;               // an ECI designator was read
inline constexpr std::intptr_t kGs1Flag = 0x1000;              // FNC1 in first position
inline constexpr std::intptr_t kAimFlag = 0x2000;              // FNC1 in second position
inline constexpr std::intptr_t kMicroFlag = 0x4000;            // a Micro QR symbol

// Indices into SymbolNode::MessageWords.
inline constexpr int kWordSymbolPosition = 0;  // 1-based, structured append
inline constexpr int kWordParity = 2;          // structured append parity byte
inline constexpr int kWordSymbolTotal = 4;
inline constexpr int kWordEci = 6;                   // the first ECI designator's value
inline constexpr int kWordApplicationIndicator = 7;  // FNC1 in second position
inline constexpr int kWordVersion = 8;               // 1..40, or 1..4 for M1..M4
inline constexpr int kWordLevel = 9;                 // QrLevel

// Decodes the first bitCount bits of data (byteCount bytes) of a symbol of
// the given version into node: allocates its text with the tracked
// allocator, sets the text length, the flags and the message words.
// Returns kStreamComplete only when every segment decoded and every count
// fitted the bits there are; otherwise kStreamInvalid (the text, if any,
// is released).
int DecodeStream(const std::uint8_t* data, int byteCount, int bitCount, int version, bool micro,
                 image::SymbolNode* node);

}  // namespace talv::qrcode
