// Code 39 (the Code 32 request bit also enables it) and Codabar.
#pragma once

#include <cstddef>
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

// Reads the pixel runs of a line (a bar first) as Code 39 character by
// character, the three widest of each character's nine elements wide, so
// that a module that changes along the symbol does not matter.  Writes '1'
// narrow and '2' wide per run (up to two stray elements at either end as
// '1') and the terminator into out, of capacity bytes; false when the
// module hardly changes from the start character to the stop, or a
// character's wide elements do not stand apart from its narrow ones or from
// each other, or its width or gap breaks from its neighbours'.
bool FitCode39Runs(const std::uint16_t* runs, std::size_t count, char* out, std::size_t capacity);

}  // namespace talv::symbologies
