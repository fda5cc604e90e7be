/*
 * Holds the fixed tables that tie each linear symbology to its request bits, counter index,
 * locators, decoder and acceptance rule. Two-width codes and module-width codes are kept apart,
 * and callers get each table as a read-only span. Row order matters, because it is the order in
 * which the symbologies are tried. A compile-time check guards the counter indices and locator
 * counts.
 */
#include "symbologies/symbology_table.h"

#include <array>

#include "symbologies/code128.h"
#include "symbologies/code25.h"
#include "symbologies/code39.h"
#include "symbologies/code93.h"
#include "symbologies/ean_upc.h"

namespace talv::symbologies {

namespace {

// The two numbers before the acceptance rule give the expected element count. Code 39 has 10 per
// character and a frame of 19, so 3 characters span 10 * 3 + 19 = 49 elements. Its data offset of
// 10 is the nine-element start character and the gap behind it. Its row is enabled by either of
// two bits, but the entry carries the Code 39 bit.
constexpr std::array<Symbology, 9> kTwoWidth = {{
    {kBitIndustry25, kBitIndustry25, 0, "Code 2/5 Industry", {LocateIndustry25}, 1, DecodeIndustry25, 6, 10, 11,
     Perfect::FullAndValid, Handling::Plain},
    {kBitInverted25, kBitInverted25, 4, "Code 2/5 Inverted", {LocateInverted25}, 1, DecodeInverted25, 7, 10, 13,
     Perfect::FullAndValid, Handling::Plain},
    {kBitInterleaved25, kBitInterleaved25, 1, "Code 2/5 Interleaved", {LocateInterleaved25}, 1,
     DecodeInterleaved25, 4, 5, 7, Perfect::FullAndValid, Handling::Plain},
    {kBitIata25, kBitIata25, 2, "Code 2/5 IATA", {LocateIata25}, 1, DecodeIata25, 4, 10, 7, Perfect::FullAndValid,
     Handling::Plain},
    {kBitMatrix25, kBitMatrix25, 5, "Code 2/5 Matrix", {LocateMatrix25}, 1, DecodeMatrix25, 6, 6, 11,
     Perfect::FullAndValid, Handling::Plain},
    {kBitCode39, kBitCode39 | kBitCode32, kIndexCode39, "Code 39", {LocateCode39}, 1, DecodeCode39, 10, 10, 19,
     Perfect::FullAndValid, Handling::Code39},
    {kBitCodabar, kBitCodabar, 9, "Codabar 2 / ABC-Codabar", {LocateCodabar}, 1, DecodeCodabar, 8, 8, 15,
     Perfect::Full, Handling::Plain},
    {kBitBcdMatrix, kBitBcdMatrix, 6, "Code BCD Matrix", {LocateBcdMatrix}, 1, DecodeBcdMatrix, 6, 4, 11,
     Perfect::FullAndValid, Handling::Plain},
    {kBitDatalogic25, kBitDatalogic25, 3, "Code 2/5 Datalogic", {LocateDatalogic25}, 1, DecodeDatalogic25, 4, 6, 7,
     Perfect::Full, Handling::Plain},
}};

// PerCharacter and Frame are 0 here because that length formula applies to two-width symbologies
// only. EAN 13 and UPC-A share locator, decoder and counter index, and differ in their bits, name,
// acceptance rule and handling.
constexpr std::array<Symbology, 8> kModule = {{
    {kBitCode128, kBitCode128 | kBitEan128, kIndexCode128, "Code 128",
     {LocateCode128A, LocateCode128B, LocateCode128C}, 3, DecodeCode128, 6, 0, 0, Perfect::FullAndValid,
     Handling::Code128},
    {kBitCode93, kBitCode93, 10, "Code 93", {LocateCode93}, 1, DecodeCode93, 6, 0, 0, Perfect::Valid,
     Handling::Plain},
    {kBitEan13, kBitEan13, kIndexEan13, "EAN 13", {LocateEan13}, 1, DecodeEan13, 3, 0, 0, Perfect::AtLeast85,
     Handling::Ean13},
    {kBitUpcA, kBitUpcA, kIndexEan13, "UPC Version A Code", {LocateEan13}, 1, DecodeEan13, 3, 0, 0, Perfect::Full,
     Handling::UpcA},
    {kBitEan8, kBitEan8, 13, "EAN 8", {LocateEan8}, 1, DecodeEan8, 3, 0, 0, Perfect::FullAndValid, Handling::Plain},
    {kBitUpcE, kBitUpcE, 14, "UPC Version E Code", {LocateUpcE}, 1, DecodeUpcE, 3, 0, 0, Perfect::Full,
     Handling::Plain},
    {kBitAddOn5, kBitAddOn5, 15, "Additional 5 Digit Code", {LocateAddOn5}, 1, DecodeAddOn5, 3, 0, 0, Perfect::Full,
     Handling::Plain},
    {kBitAddOn2, kBitAddOn2, 16, "Additional 2 Digit Code", {LocateAddOn2}, 1, DecodeAddOn2, 3, 0, 0, Perfect::Full,
     Handling::Plain},
}};

// An Index must stay below kCounterCount to be a valid counter index, and LocatorCount may not
// exceed the three slots of Locate. Two-width rows must have exactly one locator. A new row that
// breaks this stops the build.
constexpr bool IndicesInRange() {
    for (const Symbology& s : kTwoWidth) {
        if (s.Index >= kCounterCount || s.LocatorCount != 1) return false;
    }
    for (const Symbology& s : kModule) {
        if (s.Index >= kCounterCount || s.LocatorCount < 1 || s.LocatorCount > 3) return false;
    }
    return true;
}
static_assert(IndicesInRange());

}  // namespace

// The spans point at arrays with static storage, so they stay valid for the whole run.
std::span<const Symbology> TwoWidthSymbologies() { return kTwoWidth; }
std::span<const Symbology> ModuleSymbologies() { return kModule; }

}  // namespace talv::symbologies
