// Code 39 (the Code 32 request bit also enables it) and Codabar.
#pragma once

#include <cstdint>

#include "symbologies/decoder.h"
#include <string_view>

namespace talv::symbologies {

// One character of a symbology's table, in value order.  Pattern: one
// character per element, '1' wide and '0' narrow.
struct SymbolEntry {
    std::string_view Pattern;
    std::string_view Text;
    std::uint16_t Value;
};

int DecodeCode39(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
// True when six Code 32 characters spell nine digits whose last one is
// the check digit of the first eight.
bool Code32CheckDigitValid(std::string_view text);

int DecodeCodabar(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);

}  // namespace talv::symbologies
