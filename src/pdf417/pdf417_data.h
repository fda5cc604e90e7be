// Data decoding: compaction modes and the Macro PDF-417 control block.
#pragma once

#include <cstdint>

#include "image/symbol_node.h"

namespace talv::pdf417 {

// Codewords that are not data.
inline constexpr std::int32_t kLatchText = 900;
inline constexpr std::int32_t kLatchByte = 901;
inline constexpr std::int32_t kLatchNumeric = 902;
inline constexpr std::int32_t kByteShift = 913;
inline constexpr std::int32_t kReaderInit = 921;
inline constexpr std::int32_t kMacroTerminator = 922;
inline constexpr std::int32_t kMacroOptionalField = 923;
inline constexpr std::int32_t kLatchByteSix = 924;
inline constexpr std::int32_t kEci = 927;
inline constexpr std::int32_t kEciGeneral = 926;  // two codewords: ECI 900 to 810899
inline constexpr std::int32_t kEciUser = 925;     // one codeword: ECI 810900 to 811799
inline constexpr std::int32_t kMacroControlBlock = 928;
// Put after the data by the caller so that every walk ends.
inline constexpr std::int32_t kEndMarker = 999;

// Flags of SymbolNode::MessageFlags.
inline constexpr std::intptr_t kFlagControlBlock = 0x100;
inline constexpr std::intptr_t kFlagFileName = 0x200;
inline constexpr std::intptr_t kFlagSegmentCount = 0x400;
inline constexpr std::intptr_t kFlagTimeStamp = 0x800;
inline constexpr std::intptr_t kFlagSender = 0x1000;
inline constexpr std::intptr_t kFlagAddressee = 0x2000;
inline constexpr std::intptr_t kFlagFileSize = 0x4000;
inline constexpr std::intptr_t kFlagChecksum = 0x8000;
inline constexpr std::intptr_t kFlagSkipped = 0x10000;
inline constexpr std::intptr_t kFlagLastSegment = 0x20000;
inline constexpr std::intptr_t kFlagParsing = 0x100000;

// Indices into SymbolNode::MessageWords.
enum MacroWord : int {
    kSegmentIndex = 0,
    kFileIdLength = 1,
    kFileId = 2,      // const std::int32_t*: the file-identifier codewords
    kFileName = 3,    // const char*, zero-terminated
    kSegmentCount = 4,
    kTimeStamp = 5,
    kSender = 6,      // const char*
    kAddressee = 7,   // const char*
    kFileSize = 8,
    kChecksum = 9,
};

// Decodes the corrected codewords of one symbol (c0 the length descriptor)
// into the node's text, replacing an earlier text and its message words.
// A symbol whose data name character sets with ECI designators gives its
// text in UTF-8, each part translated from the set named before it (the
// single-byte sets of ISO/IEC 8859, code page 437 and the Windows code pages
// 1250 to 1252 and 1256, Shift JIS and GB 2312; UTF-8 and ASCII as they
// are); bytes of any other set, or beyond ASCII before the first
// designator, fail the decoding.
// Without designators the text is the bytes as encoded.
// count is the number of codewords in the array; a descriptor that leaves
// no codeword after the data fails.  Returns 1 on success, 0 on failure.
int DecodeCodewords(std::int32_t* codewords, std::int32_t count, image::SymbolNode* node);

// Decodes from *cursor until an end codeword (922, 923, 928: *cursor is left
// after it; 999: *cursor is left on it).  The sequence must contain a 999.
// Writes at most capacity bytes; more fails.  Returns 1 or 0.
int DecodeDataCodewords(const std::int32_t** cursor, std::int32_t firstMode, std::uint8_t* output,
                        std::int32_t capacity, std::int32_t* length);

// Parses the control block that follows a 928, up to the 999 marker, into
// the node's message words and auxiliary buffer.  Returns 1 or 0.
int DecodeMacroBlock(const std::int32_t* codewords, image::SymbolNode* node);

}  // namespace talv::pdf417
