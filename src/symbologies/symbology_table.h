// The table of linear symbologies: bits, counter indices, names, and how
// each is located and decoded.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/shared_constants.h"
#include "symbologies/decoder.h"
#include "symbologies/locators.h"

namespace talv::symbologies {

// Symbology bits of the request mask and of a decoded entry.
using namespace runtime::bits;

// Counter index of each symbology (Code 128 and EAN 128 share 11, EAN 13
// and UPC-A share 12).
inline constexpr std::uint16_t kIndexCode39 = 8;
inline constexpr std::uint16_t kIndexCode128 = 11;
inline constexpr std::uint16_t kIndexEan13 = 12;
inline constexpr int kCounterCount = 17;

// When a second-pass decode is good enough to stop looking.
enum class Perfect {
    FullAndValid,  // confidence 100 and the check character right
    Full,          // confidence 100
    AtLeast85,     // confidence 85 or more
    Valid,         // check characters right, any confidence
};

// How the dispatcher treats a symbology beyond locating and decoding.
enum class Handling {
    Plain,
    Code39,   // enabled by the Code 39 or the Code 32 bit
    Code128,  // three start characters; the marker byte names EAN 128
    Ean13,    // a wrong check digit is not accepted
    UpcA,     // the EAN 13 decode without its leading 0; not tried with EAN 13
};

struct Symbology {
    std::uint32_t Bit;     // written into the entry
    std::uint32_t Enable;  // request bits that enable it
    std::uint16_t Index;
    const char* Name;
    Locator Locate[3];     // Code 128: start A, B, C
    std::uint8_t LocatorCount;
    Decoder Decode;
    std::uint16_t DataOffset;  // from the start pattern to the first data element
    // Elements from the first start to the last stop element of a code of n
    // characters: PerCharacter * n + Frame (two-width symbologies).
    std::uint16_t PerCharacter;
    std::uint16_t Frame;
    Perfect PerfectWhen;
    Handling Handle;
};

// In the order the dispatchers try them.
std::span<const Symbology> TwoWidthSymbologies();
std::span<const Symbology> ModuleSymbologies();

}  // namespace talv::symbologies
