// A strict JSON checker for the tests of talvread's output.
#pragma once

#include <string>

namespace talvread::testing {

// True when text is exactly one JSON value (RFC 8259) in valid UTF-8,
// surrounded by nothing but white space; else false with the reason.
bool valid_json(const std::string& text, std::string& reason);

}  // namespace talvread::testing
