/*
 * Builds symbols as strings of element widths by joining a start pattern, one pattern per value
 * and a stop pattern. Code 128 patterns come from the decoder's table, Code 93 patterns are cut
 * out of a generated symbol. Check values follow from weighted sums of the data.
 */
#include "symbologies/symbol_widths.h"

#include <string>

#include "symbologies/code128_patterns.h"
#include "symbologies/line_fixture.h"

namespace talv::symbologies::testing {

// The patterns are those the decoder uses; the generated symbols check them
// against an independent encoder.
using talv::symbologies::kCode128Patterns;

// Start value 104 with values 33 and 34 gives 104 + 1 * 33 + 2 * 34 = 205, and 205 % 103 = 102.
int Code128Check(int startValue, const std::vector<int>& values) {
    long long sum = startValue;
    for (std::size_t i = 0; i < values.size(); ++i) sum += static_cast<long long>(i + 1) * values[i];
    return static_cast<int>(sum % 103);
}

std::string Code128Symbol(int startValue, const std::vector<int>& values, int check) {
    std::string widths(kCode128Patterns.at(static_cast<std::size_t>(startValue)));
    for (int v : values) widths += kCode128Patterns.at(static_cast<std::size_t>(v));
    widths += kCode128Patterns.at(static_cast<std::size_t>(check < 0 ? Code128Check(startValue, values) : check));
    return widths + std::string(kCode128Stop);
}

// The generated symbol of all 43 characters holds them in value order
// behind its start character.
std::string Code93Character(int value) {
    const std::string all = ZintCaseNamed("code93_all_characters").Widths;
    return all.substr(6 + 6 * static_cast<std::size_t>(value), 6);
}

std::vector<int> Code93WithChecks(const std::vector<int>& data) {
    std::vector<int> values = data;
    int c = 0;
    // Weights count up from the last value and start again at 1 after 20. Data 1, 2 gives C = 1 *
    // 2 + 2 * 1 = 4.
    for (std::size_t i = 0; i < data.size(); ++i) c += data[i] * static_cast<int>((data.size() - 1 - i) % 20 + 1);
    values.push_back(c % 47);
    int k = 0;
    // C is already appended and so counts towards K: 1, 2, 4 gives 3 + 4 + 4 = 11.
    for (std::size_t i = 0; i < values.size(); ++i) k += values[i] * static_cast<int>((values.size() - 1 - i) % 15 + 1);
    values.push_back(k % 47);
    return values;
}

std::string Code93Symbol(const std::vector<int>& values) {
    std::string widths = "111141";
    // The placeholder also has six elements, so later characters keep their positions.
    for (int v : values) widths += v < 0 ? std::string("111111") : Code93Character(v);
    return widths + "1111411";
}

}  // namespace talv::symbologies::testing
