/*
 * Supplies the tests with the table of real symbols, with pixel runs drawn from width strings, and
 * with an entry and state wired to buffers of their own.
 */
#include "symbologies/line_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace talv::symbologies::testing {

const std::vector<ZintCase>& ZintCases() {
    static const std::vector<ZintCase> cases = {
#include "symbologies/zint_widths.inc"
    };
    return cases;
}

const ZintCase& ZintCaseNamed(std::string_view label) {
    for (const ZintCase& c : ZintCases()) {
        if (label == c.Label) return c;
    }
    // The test is marked as failed, but a valid reference is still returned, so the caller goes on
    // with the first case.
    ADD_FAILURE() << "no zint case " << label;
    return ZintCases().front();
}

std::string Reversed(std::string_view widths) { return std::string(widths.rbegin(), widths.rend()); }

std::vector<std::uint16_t> DrawnRuns(std::string_view widths, double from, double to, int spread) {
    int total = 0;
    for (char c : widths) total += c - '0';
    std::vector<std::uint16_t> runs;
    double x = 0.0;
    int edge = 0, at = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        for (int m = 0; m < widths[i] - '0'; ++m, ++at) x += from + (to - from) * at / total;
        // Edges are rounded, not widths, so rounding errors do not add up: "21" at 2.5 pixels has
        // edges 5 and 8, giving runs 5 and 3, or 6 and 2 with spread 1.
        const int next = static_cast<int>(x + 0.5);
        const int sign = i % 2 == 0 ? 1 : -1;
        runs.push_back(static_cast<std::uint16_t>(next - edge + sign * spread));
        edge = next;
    }
    return runs;
}

LineFixture::LineFixture(std::uint32_t mask) {
    // Must come first, as MaxRuns sizes both buffers.
    linear::InitRecognitionState(&state_);
    state_.SymbologyMask = mask;
    text_.assign(state_.MaxRuns / 2u, '\0');
    widths_.assign(state_.MaxRuns, '\0');
    entry_.Text = text_.data();
    entry_.Widths = widths_.data();
}

void LineFixture::SetWidths(std::string_view widths) {
    // Longer strings are cut to leave room for the terminator.
    const std::size_t n = std::min(widths.size(), widths_.size() - 1);
    std::memcpy(widths_.data(), widths.data(), n);
    widths_[n] = '\0';
}

}  // namespace talv::symbologies::testing
