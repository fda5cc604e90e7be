#include "symbologies/two_width_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace talv::symbologies {

namespace {

// Elements on either side of an element whose colour-mates judge it: a
// window of 19 elements holds a whole character of every two-width
// symbology with its gap, and so, for each colour, both widths in most
// characters.
constexpr std::size_t kReach = 9;
constexpr std::size_t kMaxRuns = 1000;
// The wide elements of these symbologies are at least twice the narrow
// ones as printed, and ink spread brings one colour's two closer; a split
// whose class means lie closer still shows one width only, noise and not
// two classes.
constexpr double kMinMeanRatio = 1.5;
// How far a window's limit may lie from the line's: perspective changes
// the module along a symbol by less.
constexpr double kLocalRange[2] = {0.6, 1.6};
// Nor does it change the ratio of the two widths much: a window whose
// classes lie much closer than the line's has split one width.
constexpr double kLocalRatioShare = 0.75;
// The least change of the module from one end of a line to the other that
// the local module is followed for.
constexpr double kModuleChange = 1.4;

struct Split {
    bool Found = false;
    double Threshold = 0.0;
    double MeanRatio = 0.0;  // wide class mean / narrow class mean
};

// The split of sorted widths into a narrow and a wide class with the least
// spread within the classes (the sum of squared deviations).
Split SplitWidths(const double* sorted, std::size_t n) {
    Split best;
    if (n < 2 || !(sorted[0] > 0.0)) return best;
    double total = 0.0, totalSquares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        total += sorted[i];
        totalSquares += sorted[i] * sorted[i];
    }
    double lowSum = 0.0, lowSquares = 0.0, bestSpread = 0.0;
    for (std::size_t k = 1; k < n; ++k) {
        lowSum += sorted[k - 1];
        lowSquares += sorted[k - 1] * sorted[k - 1];
        if (sorted[k] == sorted[k - 1]) continue;
        const double nl = static_cast<double>(k), nh = static_cast<double>(n - k);
        const double highSum = total - lowSum, highSquares = totalSquares - lowSquares;
        if (highSum / nh < kMinMeanRatio * (lowSum / nl)) continue;
        const double spread = (lowSquares - lowSum * lowSum / nl) + (highSquares - highSum * highSum / nh);
        if (!best.Found || spread < bestSpread) {
            best.Found = true;
            bestSpread = spread;
            best.Threshold = std::sqrt(sorted[k - 1] * sorted[k]);
            best.MeanRatio = (highSum / nh) / (lowSum / nl);
        }
    }
    return best;
}

// The split of the runs of one colour (parity) within [first, last];
// scratch holds at least (last - first) / 2 + 1 values.
Split SplitColour(const std::uint16_t* runs, std::size_t first, std::size_t last, std::size_t parity,
                  double* scratch) {
    std::size_t n = 0;
    for (std::size_t i = first + (first % 2 != parity ? 1 : 0); i <= last; i += 2) scratch[n++] = runs[i];
    std::sort(scratch, scratch + n);
    return SplitWidths(scratch, n);
}

// Whether the mean element width of the line's first quarter and that of
// its last differ by more than noise and the mix of characters make them:
// a module that changes along the symbol.
bool ModuleChangesAlong(const std::uint16_t* runs, std::size_t count) {
    const std::size_t quarter = count / 4;
    double front = 0.0, back = 0.0;
    for (std::size_t i = 0; i < quarter; ++i) {
        front += runs[i];
        back += runs[count - 1 - i];
    }
    return front > kModuleChange * back || back > kModuleChange * front;
}

}  // namespace

bool FitTwoWidthRuns(const std::uint16_t* runs, std::size_t count, char* out, std::size_t capacity,
                     ModuleScale module) {
    if (runs == nullptr || out == nullptr || count < 2 * kReach || count >= capacity || count > kMaxRuns) return false;
    // With a local module, the mean element width around each element
    // follows a module that changes along the symbol.  Each colour is split
    // once over the whole line on widths divided by it, where both widths
    // are seen many times, so that ink spread, which widens one colour,
    // does not move the other's limit.  Each element is then judged by the
    // split of its colour in the window around it, unless that split lies
    // so far from the line's that it separates noise within one width (a
    // stretch of narrow spaces, say).
    if (module == ModuleScale::Local && !ModuleChangesAlong(runs, count)) return false;
    std::array<double, kMaxRuns> scale;
    double window = 0.0;
    for (std::size_t i = 0; i <= kReach; ++i) window += runs[i];
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = i >= kReach ? i - kReach : 0;
        const std::size_t last = std::min(count - 1, i + kReach);
        scale[i] = module == ModuleScale::Local ? window / static_cast<double>(last - first + 1) : 1.0;
        if (i + kReach + 1 < count) window += runs[i + kReach + 1];
        if (i >= kReach) window -= runs[i - kReach];
    }
    std::array<double, kMaxRuns / 2 + 1> scratch;
    Split whole[2];
    for (std::size_t parity = 0; parity < 2; ++parity) {
        std::size_t n = 0;
        for (std::size_t i = parity; i < count; i += 2) scratch[n++] = runs[i] / scale[i];
        std::sort(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(n));
        whole[parity] = SplitWidths(scratch.data(), n);
        if (!whole[parity].Found) return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t first = i >= kReach ? i - kReach : 0;
        const std::size_t last = std::min(count - 1, i + kReach);
        const Split local = SplitColour(runs, first, last, i % 2, scratch.data());
        const double line = whole[i % 2].Threshold * scale[i];
        const bool near = local.Found && local.Threshold >= kLocalRange[0] * line &&
                          local.Threshold <= kLocalRange[1] * line &&
                          local.MeanRatio >= kLocalRatioShare * whole[i % 2].MeanRatio;
        out[i] = runs[i] > (near ? local.Threshold : line) ? '2' : '1';
    }
    out[count] = '\0';
    return true;
}

}  // namespace talv::symbologies
