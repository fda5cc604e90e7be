// The retail symbologies of ISO/IEC 15420: EAN 13 (also read for UPC-A),
// EAN 8, UPC-E and the 5- and 2-digit add-ons.
#pragma once

#include <cstdint>

#include "symbologies/decoder.h"

namespace talv::symbologies {

// Each reads the module-width string from the first element after the left
// guard.  A null alternatives pointer marks the first pass.
int DecodeEan13(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
int DecodeEan8(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
int DecodeUpcE(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
int DecodeAddOn5(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);
int DecodeAddOn2(const char* widths, char* text, const std::uint8_t* alternatives, std::uint16_t* confidence,
                const DecodeOptions& options = kFirstPass);

}  // namespace talv::symbologies
