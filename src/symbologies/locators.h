// Start/stop locators: whether a width string can be a given symbology and
// where its start pattern begins.
#pragma once

#include <cstdint>
#include <string_view>

namespace talv::symbologies {

// Status 0 to 100: the mean score of the compared start and stop patterns
// (100 when all match); 0 when the length rule fails.  Start is the offset
// of the start pattern in the width string.
struct LocateResult {
    std::uint16_t Status;
    std::uint16_t Start;
};

// widths is NUL-terminated; alternatives (one code per element, or null) is
// accepted and not used.  Only LocateCode39 writes into widths.
using Locator = LocateResult (*)(char* widths, const std::uint8_t* alternatives);

// 100.0 when the pattern's digits stand at position of widths, else 0.0
// (also when the pattern would reach past the end).
double MatchPattern(std::string_view pattern, std::string_view widths, std::size_t position);

// The start slack s lets the searching locators skip up to 2s stray leading
// elements and accept up to 2s trailing ones.  1 unless the engine's second
// pass is running.
void SetStartSlack(std::uint16_t slack);
std::uint16_t StartSlack();

LocateResult LocateIndustry25(char* widths, const std::uint8_t* alternatives);
LocateResult LocateInverted25(char* widths, const std::uint8_t* alternatives);
LocateResult LocateInterleaved25(char* widths, const std::uint8_t* alternatives);
LocateResult LocateIata25(char* widths, const std::uint8_t* alternatives);
LocateResult LocateMatrix25(char* widths, const std::uint8_t* alternatives);
LocateResult LocateDatalogic25(char* widths, const std::uint8_t* alternatives);
LocateResult LocateBcdMatrix(char* widths, const std::uint8_t* alternatives);
LocateResult LocateCodabar(char* widths, const std::uint8_t* alternatives);
// May cut the string behind an early stop character (writes a NUL).
LocateResult LocateCode39(char* widths, const std::uint8_t* alternatives);
LocateResult LocateEan13(char* widths, const std::uint8_t* alternatives);
LocateResult LocateEan8(char* widths, const std::uint8_t* alternatives);
LocateResult LocateUpcE(char* widths, const std::uint8_t* alternatives);
LocateResult LocateAddOn5(char* widths, const std::uint8_t* alternatives);
LocateResult LocateAddOn2(char* widths, const std::uint8_t* alternatives);
LocateResult LocateCode93(char* widths, const std::uint8_t* alternatives);
LocateResult LocateCode128A(char* widths, const std::uint8_t* alternatives);
LocateResult LocateCode128B(char* widths, const std::uint8_t* alternatives);
LocateResult LocateCode128C(char* widths, const std::uint8_t* alternatives);

}  // namespace talv::symbologies
