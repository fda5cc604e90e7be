#include "linear/bar_continuity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace talv::linear {

namespace {

// Runs of the first line compared at most (the search takes ten).
constexpr int kLineRuns = 10;

// The first line's pixels, each run counted up to three times the median
// run (so that a wide space ending the line does not match for the
// rest), for comparing the pixel lines beside it.
struct LinePattern {
    static constexpr int kMaxPixels = 256;
    std::array<std::uint8_t, kMaxPixels> Bar{};
    std::array<int, kMaxPixels> Offset{};
    int Length = 0;
};

LinePattern PatternOf(const ScanLine& line) {
    LinePattern pattern;
    const int runs = std::min<int>(line.RunCount, kLineRuns);
    std::array<std::uint16_t, kLineRuns> sorted{};
    std::copy(line.Runs, line.Runs + runs, sorted.begin());
    std::sort(sorted.begin(), sorted.begin() + runs);
    const int cap = 3 * std::max<int>(1, sorted[static_cast<std::size_t>(runs / 2)]);
    int p = 0;
    for (int m = 0; m < runs; ++m) {
        for (int k = 0; k < line.Runs[m] && k < cap && pattern.Length < LinePattern::kMaxPixels; ++k) {
            const auto at = static_cast<std::size_t>(pattern.Length++);
            pattern.Bar[at] = m % 2 == 0 ? 1 : 0;  // the first line starts on a bar
            pattern.Offset[at] = p + k;
        }
        p += line.Runs[m];
    }
    return pattern;
}

}  // namespace

bool BarsContinue(const Raster& r, bool vertical, const ScanLine& first, int across, int drift) {
    constexpr int kMaxSteps = 32;
    const int steps = std::abs(across);
    // Lines too close leave nothing between them to look at; lines far
    // apart are left to the agreement of the lines themselves.
    if (steps < 2 || steps > kMaxSteps || first.RunCount == 0) return true;
    const LinePattern pattern = PatternOf(first);
    const int lo = vertical ? r.Top : r.Left, hi = vertical ? r.Bottom : r.Right;
    const int lineLo = vertical ? r.Left : r.Top, lineHi = vertical ? r.Right : r.Bottom;
    const int start = vertical ? first.Y0 : first.X0;
    const int sign = across < 0 ? -1 : 1;
    // Pixels of line t (1 to steps - 1) matching the first line's at a
    // shift, and the pixels compared (0 when the line lies outside).
    const auto match = [&](int t, int shift, int* compared) {
        *compared = 0;
        const int at = (vertical ? first.X0 : first.Y0) + sign * t;
        if (at < lineLo || at > lineHi) return 0;
        int same = 0;
        for (int k = 0; k < pattern.Length; ++k) {
            const int q = start + pattern.Offset[static_cast<std::size_t>(k)] + shift;
            if (q < lo || q > hi) continue;
            ++*compared;
            const bool bar = vertical ? r.IsBar(at, q) : r.IsBar(q, at);
            same += (bar ? 1 : 0) == pattern.Bar[static_cast<std::size_t>(k)] ? 1 : 0;
        }
        return same;
    };
    // Bars keep seven tenths of their pixels or more from line to line,
    // under specks and a turn that steps their edges by a pixel (two-pixel
    // modules turned 20 degrees under 4 % noise keep about three quarters);
    // modules placed at random keep about half to two thirds.
    const auto continues = [](long same, long compared) { return compared == 0 || 10 * same >= 7 * compared; };
    // The pixels matching along a slope: each line at its shift on it,
    // give or take a pixel of ragged edge.
    const auto slopeMatch = [&](int slope, const auto& lineMatch, long* compared) {
        long same = 0;
        *compared = 0;
        for (int t = 1; t < steps; ++t) {
            const int centre = (slope * t + (slope >= 0 ? steps / 2 : -(steps / 2))) / steps;
            int best = -1, bestCount = 0;
            for (int shift = centre - 1; shift <= centre + 1; ++shift) {
                int n = 0;
                const int m = lineMatch(t, shift, &n);
                if (n > 0 && (best < 0 || static_cast<long>(m) * bestCount > static_cast<long>(best) * n)) {
                    best = m;
                    bestCount = n;
                }
            }
            if (best < 0) continue;
            same += best;
            *compared += bestCount;
        }
        return same;
    };
    long compared = 0;
    if (std::abs(drift) <= 2 * steps) {
        const long same = slopeMatch(drift, match, &compared);
        if (continues(same, compared)) return true;
    }
    // Every slope: the lines' matches at every shift, computed once.
    const int reach = 2 * steps + 1;
    constexpr int kMaxShifts = 2 * (2 * kMaxSteps + 1) + 1;
    std::array<std::array<std::int16_t, kMaxShifts>, kMaxSteps> same{}, inside{};
    for (int t = 1; t < steps; ++t) {
        for (int shift = -reach; shift <= reach; ++shift) {
            int n = 0;
            const auto k = static_cast<std::size_t>(shift + reach);
            same[static_cast<std::size_t>(t)][k] = static_cast<std::int16_t>(match(t, shift, &n));
            inside[static_cast<std::size_t>(t)][k] = static_cast<std::int16_t>(n);
        }
    }
    const auto cached = [&](int t, int shift, int* n) {
        const auto k = static_cast<std::size_t>(shift + reach);
        *n = inside[static_cast<std::size_t>(t)][k];
        return static_cast<int>(same[static_cast<std::size_t>(t)][k]);
    };
    bool anyCompared = false;
    for (int slope = -2 * steps; slope <= 2 * steps; ++slope) {
        const long matching = slopeMatch(slope, cached, &compared);
        if (compared > 0 && continues(matching, compared)) return true;
        anyCompared = anyCompared || compared > 0;
    }
    return !anyCompared;
}

}  // namespace talv::linear
