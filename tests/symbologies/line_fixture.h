// A code entry and recognition state with their buffers, for feeding width
// strings to the dispatchers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "linear/line_decoding.h"  // the engine side of the decoders, found by argument type
#include "linear/recognition_state.h"

namespace talv::symbologies::testing {

struct ZintCase {
    const char* Label;
    std::uint32_t Bit;
    const char* Widths;
    const char* Text;
    int CheckOk;
};

// The width strings of real symbols made by make_zint_widths.py.
const std::vector<ZintCase>& ZintCases();
const ZintCase& ZintCaseNamed(std::string_view label);

std::string Reversed(std::string_view widths);

// Pixel runs of a width string (digits in modules) drawn with a module that
// changes from `from` to `to` pixels along the symbol, each edge rounded to
// a pixel, and bars widened by `spread` pixels.
std::vector<std::uint16_t> DrawnRuns(std::string_view widths, double from, double to, int spread = 0);

class LineFixture {
public:
    explicit LineFixture(std::uint32_t mask);
    LineFixture(const LineFixture&) = delete;
    LineFixture& operator=(const LineFixture&) = delete;

    void SetWidths(std::string_view widths);
    linear::CodeEntry& Entry() { return entry_; }
    linear::RecognitionState& State() { return state_; }
    linear::DecodeStats& Stats() { return stats_; }
    std::string Text() const { return entry_.Text; }
    std::string Name() const { return entry_.SymbologyName; }

private:
    linear::RecognitionState state_{};
    linear::CodeEntry entry_{};
    linear::DecodeStats stats_{};
    std::vector<char> text_;
    std::vector<char> widths_;
};

}  // namespace talv::symbologies::testing
