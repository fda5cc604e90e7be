// Width strings of Code 128 and Code 93 symbols from their symbol values,
// for cases a generator cannot make (shifts, erasures, wrong characters).
#pragma once

#include <string>
#include <vector>

namespace talv::symbologies::testing {

// A whole Code 128 symbol: start character, the values, the check character
// (computed unless given) and the stop pattern.
std::string Code128Symbol(int startValue, const std::vector<int>& values, int check = -1);
int Code128Check(int startValue, const std::vector<int>& values);

// The six widths of a Code 93 character of value 0 to 42.
std::string Code93Character(int value);
// Data values followed by their C and K check values.
std::vector<int> Code93WithChecks(const std::vector<int>& data);
// A whole Code 93 symbol from all its character values (data, C, K); a
// negative value stands for an unreadable character.
std::string Code93Symbol(const std::vector<int>& values);

}  // namespace talv::symbologies::testing
