// UPC-E to UPC-A expansion.
#pragma once

#include <cstdint>

namespace talv::symbologies {

// Expands source into the ten UPC-A digits after the number system (the
// destination holds at least 11 bytes).  Sources of 11 or 12 characters pass
// their number system out.  Returns true when an expansion was written.
bool ExpandUpcEToUpcA(const char* source, char* destination, std::uint32_t* numberSystem);

}  // namespace talv::symbologies
