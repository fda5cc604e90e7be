// The numeric two-width symbologies: the Code 2/5 family and Code BCD Matrix.
#pragma once

#include <cstdint>

#include "symbologies/decoder.h"

namespace talv::symbologies {

// Each reads the width string from the first data element on; see Decoder.
int DecodeIndustry25(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
// The signature matches Decoder, so this can be called through such a pointer; the default for
// options is lost there and the caller must pass it.
int DecodeInverted25(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
int DecodeIata25(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
// Interleaved 2 of 5 carries digits in pairs, one in five bars and the next in the five spaces
// between them, so ten elements give two digits.
int DecodeInterleaved25(const char* widths, char* text, const std::uint8_t* alternatives,
                        std::uint16_t* confidence, const DecodeOptions& options = kFirstPass);
// No buffer size is passed: text must hold kTextCapacity bytes, however short the symbol.
int DecodeMatrix25(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
int DecodeDatalogic25(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
// When alternatives is not null, it must be advanced by the same offset as widths, or codes apply
// to the wrong elements.
int DecodeBcdMatrix(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);

}  // namespace talv::symbologies
