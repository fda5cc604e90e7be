#include "linear/retail_width_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "linear/code128_width_fit.h"
#include "symbologies/retail_patterns.h"

namespace talv::linear {

namespace {

// The element layout of a symbol: start guard, left digits, centre guard
// (none in UPC E), right digits, end guard.
struct Layout {
    int Elements;
    int LeftDigits;
    int RightDigits;
    int EndGuard;
    bool AddOn;  // guard 1-1-2, digits apart by a space and a bar, no end guard
    int Modules;
    // Modules of space a stray element the fit skips must leave beside the
    // symbol: none for EAN 13 (text printed close to its guards), more for
    // the shorter symbols than any space inside an EAN 13 (four modules),
    // so that a part of one is not taken for them.
    double Quiet;
};

constexpr Layout kLayouts[] = {
    {59, 6, 6, 3, false, 95, 0.0},  // EAN 13, UPC A
    {43, 4, 4, 3, false, 67, 5.0},  // EAN 8
    {33, 6, 0, 6, false, 51, 5.0},  // UPC E
    {31, 5, 0, 0, true, 47, 5.0},   // five-digit add-on
    {13, 2, 0, 0, true, 20, 5.0},   // two-digit add-on
};

// Whether the spaces that part the window from the stray elements before
// and after it are quiet zones.
bool QuietBeside(const std::uint16_t* runs, int n, int offset, const Layout& l) {
    double sum = 0.0;
    for (int i = 0; i < l.Elements; ++i) sum += runs[offset + i];
    const double quiet = l.Quiet * sum / l.Modules;
    const bool before = offset == 0 || runs[offset - 1] >= quiet;
    const bool after = offset + l.Elements >= n || runs[offset + l.Elements] >= quiet;
    return before && after;
}

// Stray elements before or after the symbol a line may hold (a digit of the
// human-readable text close to the guard, a speck in the quiet zone).
constexpr int kMaxTrim = 8;
// A distance farther than this from its nearest ideal value (in modules)
// makes the fit loose.
constexpr double kStrictDeviation = 0.3;
// A digit's two distances may lie this far (in modules, together) from the
// nearest ideal pair, and must lie this much nearer to it than to any other.
constexpr double kMaxDeviation = 0.8;
constexpr double kMinMargin = 0.2;

struct Digit {
    const char* Pattern = nullptr;  // four module widths, '1'..'4'
    double Deviation = 0.0;
    double Module = 0.0;
};

// A digit's four elements against its own width (seven modules): its two
// edge-to-similar-edge distances and its bars less the ink spread, in
// modules.
struct DigitMeasure {
    double Total, E1, E2, Bars;
    bool StartsOnBar;
};

bool MeasureDigit(const std::uint16_t* w, bool startsOnBar, double barGain, DigitMeasure* m) {
    m->Total = static_cast<double>(w[0]) + w[1] + w[2] + w[3];
    if (m->Total < 7.0) return false;
    m->E1 = (w[0] + w[1]) * 7.0 / m->Total;
    m->E2 = (w[1] + w[2]) * 7.0 / m->Total;
    m->Bars = ((startsOnBar ? w[0] + w[2] : w[1] + w[3]) - barGain) * 7.0 / m->Total;
    m->StartsOnBar = startsOnBar;
    return true;
}

// Calls f(pattern, distance error, bar error, distance pair) for every
// pattern of set A, and of set B unless setAOnly.
template <class F>
void ForEachPattern(const DigitMeasure& m, bool setAOnly, F f) {
    for (const auto* set : {&symbologies::kSetA, &symbologies::kSetB}) {
        if (setAOnly && set != &symbologies::kSetA) continue;
        for (const std::string_view p : *set) {
            const int p0 = p[0] - '0', p1 = p[1] - '0', p2 = p[2] - '0', p3 = p[3] - '0';
            const double error = std::fabs(m.E1 - (p0 + p1)) + std::fabs(m.E2 - (p1 + p2));
            const double barError = std::fabs(m.Bars - (m.StartsOnBar ? p0 + p2 : p1 + p3));
            f(p.data(), error, barError, 10 * (p0 + p1) + p1 + p2);
        }
    }
}

// The nearest pair of ideal distances, clearly nearer than any other pair.
// Digits 1/7 and 2/8 share their distances; their bar widths tell them
// apart, less the width ink spread adds to two bars.
bool ClassifyDigit(const std::uint16_t* w, bool startsOnBar, double barGain, Digit* digit,
                   double maxDeviation = kMaxDeviation, bool setAOnly = false) {
    DigitMeasure m;
    if (!MeasureDigit(w, startsOnBar, barGain, &m)) return false;
    const char* best = nullptr;
    double bestError = 1e9, secondError = 1e9, bestBarError = 1e9;
    int bestPair = -1;
    ForEachPattern(m, setAOnly, [&](const char* p, double error, double barError, int pair) {
        if (pair == bestPair) {
            // The same distances: the bars decide.
            if (barError < bestBarError) best = p, bestBarError = barError;
        } else if (error < bestError) {
            secondError = bestError;
            bestError = error;
            bestPair = pair;
            bestBarError = barError;
            best = p;
        } else if (error < secondError) {
            secondError = error;
        }
    });
    if (best == nullptr || bestError > maxDeviation || secondError - bestError < kMinMargin) return false;
    digit->Pattern = best;
    digit->Deviation = bestError;
    digit->Module = m.Total / 7.0;
    return true;
}

// Where the distances leave patterns of different distances about as near,
// the bar widths (less the ink spread) may still tell them apart: the
// pattern nearest in distances and bars together, clearly nearer than any
// other.
bool ClassifyByBars(const std::uint16_t* w, bool startsOnBar, double barGain, double maxDeviation, bool setAOnly,
                    Digit* digit) {
    DigitMeasure m;
    if (!MeasureDigit(w, startsOnBar, barGain, &m)) return false;
    const char* best = nullptr;
    double bestScore = 1e9, secondScore = 1e9, bestError = 1e9;
    ForEachPattern(m, setAOnly, [&](const char* p, double error, double barError, int) {
        const double score = error + barError;
        if (score < bestScore) {
            secondScore = bestScore;
            bestScore = score;
            bestError = error;
            best = p;
        } else if (score < secondScore) {
            secondScore = score;
        }
    });
    if (best == nullptr || bestError > maxDeviation || secondScore - bestScore < 2 * kMinMargin) return false;
    digit->Pattern = best;
    digit->Deviation = bestError;
    digit->Module = m.Total / 7.0;
    return true;
}

// Guard elements all one module: each neighbouring pair spans two.
bool GuardFits(const std::uint16_t* w, int count, double module, double* deviation) {
    for (int i = 0; i + 1 < count; ++i) {
        const double pair = (w[i] + w[i + 1]) / module;
        if (pair < 1.25 || pair > 2.75) return false;
        *deviation = std::max(*deviation, std::fabs(pair - 2.0) / 2.0);
    }
    return true;
}

struct Fit {
    Digit Digits[12];
    int DigitCount = 0;
    double Total = 0.0;
    double Worst = 0.0;
};

// Guard element sums of one colour: the guards are all one module wide, so
// bars less spaces tell the ink spread.
void AddGuard(const std::uint16_t* w, int count, bool startsOnBar, double* bars, double* spaces, int* barCount,
              int* spaceCount) {
    for (int i = 0; i < count; ++i) {
        if ((i % 2 == 0) == startsOnBar) *bars += w[i], ++*barCount;
        else *spaces += w[i], ++*spaceCount;
    }
}

// Reads one window of the runs, which starts on the symbol's first bar.
bool FitWindow(const std::uint16_t* w, const Layout& l, Fit* fit) {
    const int centre = 3 + 4 * l.LeftDigits;
    const int end = l.RightDigits > 0 ? centre + 5 + 4 * l.RightDigits : centre;
    double bars = 0, spaces = 0;
    int barCount = 0, spaceCount = 0;
    AddGuard(w, 3, true, &bars, &spaces, &barCount, &spaceCount);
    if (l.RightDigits > 0) AddGuard(w + centre, 5, false, &bars, &spaces, &barCount, &spaceCount);
    AddGuard(w + end, l.EndGuard, l.EndGuard == 3, &bars, &spaces, &barCount, &spaceCount);
    // Each of a digit's two bars gains what a guard bar has over a guard space.
    const double barGain = bars / barCount - spaces / spaceCount;

    int at = 3;
    fit->DigitCount = 0;
    const auto digits = [&](int count, bool startsOnBar) {
        for (int d = 0; d < count; ++d, at += 4) {
            Digit& digit = fit->Digits[fit->DigitCount++];
            if (!ClassifyDigit(w + at, startsOnBar, barGain, &digit)) return false;
            fit->Total += digit.Deviation;
            fit->Worst = std::max(fit->Worst, digit.Deviation);
        }
        return true;
    };
    if (!digits(l.LeftDigits, false)) return false;
    double guard = 0.0;
    if (!GuardFits(w, 3, fit->Digits[0].Module, &guard)) return false;
    if (l.RightDigits > 0) {
        if (!GuardFits(w + centre, 5, fit->Digits[l.LeftDigits - 1].Module, &guard)) return false;
        at += 5;
        if (!digits(l.RightDigits, true)) return false;
    }
    if (!GuardFits(w + end, l.EndGuard, fit->Digits[fit->DigitCount - 1].Module, &guard)) return false;
    fit->Worst = std::max(fit->Worst, guard);
    return true;
}

// An add-on: the guard's bar and space and each separator are one module
// each, so their differences tell the ink spread.
bool FitAddOnWindow(const std::uint16_t* w, const Layout& l, Fit* fit) {
    double gain = static_cast<double>(w[0]) - w[1];
    for (int d = 1; d < l.LeftDigits; ++d) {
        const int separator = 3 + 4 * d + 2 * (d - 1);
        gain += static_cast<double>(w[separator + 1]) - w[separator];
    }
    gain /= l.LeftDigits;
    fit->DigitCount = 0;
    int at = 3;
    for (int d = 0; d < l.LeftDigits; ++d) {
        Digit& digit = fit->Digits[fit->DigitCount++];
        if (!ClassifyDigit(w + at, false, gain, &digit)) return false;
        fit->Total += digit.Deviation;
        fit->Worst = std::max(fit->Worst, digit.Deviation);
        at += 4;
        if (d + 1 < l.LeftDigits) {
            const double pair = (w[at] + w[at + 1]) / digit.Module;
            if (pair < 1.25 || pair > 2.75) return false;
            at += 2;
        }
    }
    const double module = fit->Digits[0].Module;
    const double first = (w[0] + w[1]) / module, second = (w[1] + w[2]) / module;
    return first >= 1.25 && first <= 2.75 && second >= 2.25 && second <= 3.75;
}

}  // namespace

int ClassifyRetailDigit(const std::uint16_t* w, bool startsOnBar, bool setAOnly, double barGain, double maxDeviation,
                        bool barsMayDecide, double* deviation) {
    Digit digit;
    if (!ClassifyDigit(w, startsOnBar, barGain, &digit, maxDeviation, setAOnly) &&
        (!barsMayDecide || !ClassifyByBars(w, startsOnBar, barGain, maxDeviation, setAOnly, &digit))) {
        return -1;
    }
    *deviation = digit.Deviation;
    for (int set = 0; set < 2; ++set) {
        const auto& patterns = set == 0 ? symbologies::kSetA : symbologies::kSetB;
        for (int v = 0; v < 10; ++v) {
            if (patterns[static_cast<std::size_t>(v)].data() == digit.Pattern) return 10 * set + v;
        }
    }
    return -1;
}

double RetailGridResidual(const double* widths, int count, const char* modules) {
    constexpr double kNoFit = 1e9;
    if (widths == nullptr || modules == nullptr || count < 4) return kNoFit;
    // Edge j at p = a + m * k + g * c / 2: k its ideal module index, c -1
    // where a bar starts and +1 where one ends (ink spread widens bars by
    // g).  Least squares over (a, m, g) from the normal equations.
    double n[3][3] = {}, r[3] = {};
    double p = 0.0, k = 0.0;
    const auto edge = [&](int j, auto use) {
        const double c = j % 2 == 0 ? -1.0 : 1.0;  // edge j starts element j
        use(p, k, c * 0.5);
    };
    for (int j = 0; j <= count; ++j) {
        edge(j, [&](double pos, double idx, double c) {
            const double row[3] = {1.0, idx, c};
            for (int u = 0; u < 3; ++u) {
                for (int v = 0; v < 3; ++v) n[u][v] += row[u] * row[v];
                r[u] += row[u] * pos;
            }
        });
        if (j == count) break;
        const int m = modules[j] - '0';
        if (m < 1 || m > 4 || widths[j] < 0.0) return kNoFit;
        p += widths[j];
        k += m;
    }
    // Cramer's rule on the 3x3 system.
    const auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(n);
    if (std::fabs(d) < 1e-9) return kNoFit;
    double x[3];
    for (int u = 0; u < 3; ++u) {
        double t[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int v = 0; v < 3; ++v) t[i][v] = v == u ? r[i] : n[i][v];
        }
        x[u] = det(t) / d;
    }
    const double module = x[1];
    if (module < 0.5) return kNoFit;
    double worst = 0.0;
    p = 0.0;
    k = 0.0;
    for (int j = 0; j <= count; ++j) {
        edge(j, [&](double pos, double idx, double c) {
            worst = std::max(worst, std::fabs(pos - (x[0] + module * idx + x[2] * c)) / module);
        });
        if (j == count) break;
        p += widths[j];
        k += modules[j] - '0';
    }
    return worst;
}

double TwoDigitAddOnGridResidual(const std::uint16_t* runs, int n, const char* text) {
    constexpr double kNoFit = 1e9;
    constexpr int kElements = 13;
    if (runs == nullptr || text == nullptr || n < kElements) return kNoFit;
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9' || text[2] != '\0') return kNoFit;
    // The value mod 4 sets the digits' sets: 0 A A, 1 A B, 2 B A, 3 B B.
    const int value = 10 * (text[0] - '0') + (text[1] - '0');
    char modules[kElements + 1] = "112";
    for (int d = 0; d < 2; ++d) {
        const bool setB = ((value % 4) >> (1 - d) & 1) != 0;
        const std::string_view p = (setB ? symbologies::kSetB : symbologies::kSetA)[text[d] - '0'];
        std::memcpy(modules + 3 + 6 * d, p.data(), 4);
        if (d == 0) std::memcpy(modules + 7, "11", 2);
    }
    double best = kNoFit;
    double widths[kElements];
    // Either way along the runs (whose first is a bar), from each bar.
    for (const bool backwards : {false, true}) {
        for (int i = 0; i + kElements <= n; ++i) {
            const int first = backwards ? n - 1 - i : i;
            if (first % 2 != 0) continue;
            for (int k = 0; k < kElements; ++k) widths[k] = runs[backwards ? first - k : first + k];
            best = std::min(best, RetailGridResidual(widths, kElements, modules));
        }
    }
    return best;
}

int FitRetailRuns(const std::uint16_t* runs, int n, char* out, int capacity, std::uint16_t* widthFit) {
    *widthFit = kNoWidthFit;
    if (runs == nullptr || out == nullptr) return -1;
    const Layout* bestLayout = nullptr;
    bool bestBackwards = false;
    Fit best;
    std::uint16_t window[59];
    for (const Layout& l : kLayouts) {
        // The string and its terminator must fit the width buffer.
        if (l.Elements + 1 > capacity) continue;
        // Windows start on a bar: even offsets from the line's first bar.
        for (int offset = 0; offset + l.Elements <= n && offset <= kMaxTrim; offset += 2) {
            if (n - l.Elements - offset > kMaxTrim) continue;
            if (!QuietBeside(runs, n, offset, l)) continue;
            // UPC E read from its end guard is read in reverse.
            for (const bool backwards : {false, true}) {
                if (backwards && l.EndGuard == 3) continue;
                const std::uint16_t* at = runs + offset;
                if (backwards) {
                    std::reverse_copy(at, at + l.Elements, window);
                    at = window;
                }
                Fit fit;
                if (!(l.AddOn ? FitAddOnWindow(at, l, &fit) : FitWindow(at, l, &fit))) continue;
                if (bestLayout == nullptr || fit.Total < best.Total) {
                    best = fit;
                    bestLayout = &l;
                    bestBackwards = backwards;
                }
            }
        }
    }
    if (bestLayout == nullptr) return -1;
    int length = 0;
    const auto put = [&](const char* s, int count) {
        std::memcpy(out + length, s, static_cast<std::size_t>(count));
        length += count;
    };
    put(bestLayout->AddOn ? "112" : "111", 3);
    for (int d = 0; d < best.DigitCount; ++d) {
        if (bestLayout->AddOn && d > 0) put("11", 2);
        put(best.Digits[d].Pattern, 4);
        if (d + 1 == bestLayout->LeftDigits && bestLayout->RightDigits > 0) put("11111", 5);
    }
    put("111111", bestLayout->EndGuard);
    out[length] = '\0';
    if (bestBackwards) ReverseString(out);
    *widthFit = best.Worst < kStrictDeviation ? kStrictWidthFit : kLooseWidthFit;
    return 0;
}

int FitRetailWidths(CodeEntry* entry, ScanLine* line) {
    if (line->Runs == nullptr || entry->Widths == nullptr) return -1;
    return FitRetailRuns(line->Runs, std::min<int>(line->RunCount, line->Capacity), entry->Widths, line->Capacity,
                         &line->WidthFit);
}

}  // namespace talv::linear
