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
    ADD_FAILURE() << "no zint case " << label;
    return ZintCases().front();
}

std::string Reversed(std::string_view widths) { return std::string(widths.rbegin(), widths.rend()); }

LineFixture::LineFixture(std::uint32_t mask) {
    linear::InitRecognitionState(&state_);
    state_.SymbologyMask = mask;
    text_.assign(state_.MaxRuns / 2u, '\0');
    widths_.assign(state_.MaxRuns, '\0');
    entry_.Text = text_.data();
    entry_.Widths = widths_.data();
}

void LineFixture::SetWidths(std::string_view widths) {
    const std::size_t n = std::min(widths.size(), widths_.size() - 1);
    std::memcpy(widths_.data(), widths.data(), n);
    widths_[n] = '\0';
}

}  // namespace talv::symbologies::testing
