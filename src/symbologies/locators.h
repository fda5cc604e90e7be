// Start/stop locators: whether a width string can be a given symbology and
// where its start pattern begins.
#pragma once

#include <cstdint>
#include <string_view>

#include "symbologies/decoder.h"

namespace talv::symbologies {

// Status 0 to 100: the mean score of the compared start and stop patterns
// (100 when all match); 0 when the length rule fails.  Start is the offset
// of the start pattern in the width string.
struct LocateResult {
    std::uint16_t Status;
    std::uint16_t Start;
};

// widths is NUL-terminated; alternatives (one code per element, or null) is
// accepted and not used; the options give the start slack.  Only
// LocateCode39 writes into widths.
using Locator = LocateResult (*)(char* widths, const std::uint8_t* alternatives, const DecodeOptions& options);

// 100.0 when the pattern's digits stand at position of widths, else 0.0
// (also when the pattern would reach past the end).
double MatchPattern(std::string_view pattern, std::string_view widths, std::size_t position);

LocateResult LocateIndustry25(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateInverted25(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateInterleaved25(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateIata25(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateMatrix25(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateDatalogic25(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateBcdMatrix(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateCodabar(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
// May cut the string behind an early stop character (writes a NUL).
LocateResult LocateCode39(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateEan13(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateEan8(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateUpcE(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateAddOn5(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateAddOn2(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateCode93(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateCode128A(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateCode128B(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);
LocateResult LocateCode128C(char* widths, const std::uint8_t* alternatives,
                      const DecodeOptions& options = kFirstPass);

}  // namespace talv::symbologies
