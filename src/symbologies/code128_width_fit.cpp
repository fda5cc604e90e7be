#include "symbologies/code128_width_fit.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "symbologies/code128_patterns.h"

namespace talv::symbologies {

namespace {

constexpr int kCharacters = 103;   // symbol values 0..102 that can stand in the data
constexpr double kFeatureLimit = 2.25;
constexpr double kRejected = 1000.0;
constexpr double kCharLimit = 12.0;
constexpr int kMaxData = 200;       // data plus check characters a line can hold

using Six = std::array<int, 6>;

constexpr Six IdealWidths(const char* p) {
    Six w{};
    for (int i = 0; i < 6; ++i) w[i] = p[i] - '0';
    return w;
}

template <class T>
constexpr std::array<T, 6> EdgeFeatures(const std::array<T, 6>& w) {
    return {w[2] - w[0], w[4] - w[0], w[4] - w[2], w[3] - w[1], w[5] - w[1], w[5] - w[3]};
}

// Stop features, from the seven elements taken last first.
template <class T>
constexpr std::array<T, 9> StopFeatures(const std::array<T, 7>& v) {
    return {v[4] - v[6], v[2] - v[6], v[0] - v[6], v[2] - v[4], v[0] - v[4],
            v[0] - v[2], v[3] - v[5], v[1] - v[5], v[1] - v[3]};
}

struct Tables {
    std::array<Six, 106> Widths{};
    std::array<Six, 106> Features{};
    std::array<int, 7> Stop{};
    std::array<int, 9> StopFeatures{};
};

constexpr Tables MakeTables() {
    Tables t;
    for (int c = 0; c < 106; ++c) {
        t.Widths[c] = IdealWidths(kCode128Patterns[c].data());
        t.Features[c] = EdgeFeatures(t.Widths[c]);
    }
    std::array<int, 7> reversed{};
    for (int i = 0; i < 7; ++i) {
        t.Stop[i] = kCode128Stop[i] - '0';
        reversed[i] = kCode128Stop[6 - i] - '0';
    }
    t.StopFeatures = StopFeatures(reversed);
    return t;
}

constexpr Tables kTables = MakeTables();

constexpr bool EveryCharacterHasElevenModules() {
    for (const auto& w : kTables.Widths) {
        int sum = 0;
        for (int v : w) sum += v;
        if (sum != 11) return false;
    }
    return true;
}
static_assert(EveryCharacterHasElevenModules());

// The line's normalised widths in reading order.
struct Reading {
    const std::uint16_t* Runs;
    int First;
    int Count;
    bool Reversed;
    double Module;
    double operator()(int j) const {
        return Runs[Reversed ? First + Count - 1 - j : First + j] / Module;
    }
};

template <std::size_t N>
double FeatureScore(const std::array<double, N>& got, const std::array<int, N>& ideal) {
    double sum = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        const double d = got[i] - ideal[i];
        if (d * d > kFeatureLimit) return kRejected;
        sum += d * d;
    }
    return sum;
}

std::array<double, 6> SixAt(const Reading& r, int from) {
    std::array<double, 6> w{};
    for (int i = 0; i < 6; ++i) w[i] = r(from + i);
    return w;
}

double StartScore(const Reading& r, int* startIndex) {
    const auto features = EdgeFeatures(SixAt(r, 0));
    double best = 2000.0;
    for (int s = 0; s < 3; ++s) {
        const double score = FeatureScore(features, kTables.Features[103 + s]);
        if (score < best) {
            best = score;
            *startIndex = s;
        }
    }
    return best;
}

double StopScore(const Reading& r) {
    std::array<double, 7> v{};
    for (int i = 0; i < 7; ++i) v[i] = r(r.Count - 1 - i);
    return FeatureScore(StopFeatures(v), kTables.StopFeatures);
}

void ApplySignRule(double& spaceBias, double& barBias) {
    if ((spaceBias >= 0.0 && barBias >= 0.0) || (spaceBias <= 0.0 && barBias <= 0.0)) {
        spaceBias = barBias = 0.0;
    } else {
        spaceBias = (spaceBias - barBias) / 2.0;
        barBias = -spaceBias;
    }
}

struct Fit {
    int StartIndex = 0;
    double StartScore = 2000.0;
    double StopScore = 2000.0;
    bool ChecksumOk = false;
    double Largest = 0.0;
    double Total = 0.0;
    // Characters whose fit differs from what their edge distances measure,
    // and whether every such fit stood clearly ahead of the next character.
    int Fitted = 0;
    bool FitsClear = true;
    int Values[kMaxData] = {};
};

// How far the best character's score must lead the next one for a fit
// that changes the measured character to count as unambiguous.
constexpr double kClearLead = 1.0;

// Whether the character's edge-to-similar-edge distances (bar plus space,
// in the character's own eleven modules) are what the six widths measure,
// each rounded to whole modules.  These sums are what a width measurement
// keeps through ink spread and blur.
bool MeasuredAs(const std::array<double, 6>& w, int character) {
    double total = 0.0;
    for (double v : w) total += v;
    if (total <= 0.0) return false;
    const Six& ideal = kTables.Widths[character];
    for (int i = 0; i < 4; ++i) {
        const int measured = static_cast<int>((w[i] + w[i + 1]) * 11.0 / total + 0.5);
        if (measured != ideal[i] + ideal[i + 1]) return false;
    }
    return true;
}

void FitCharacters(const Reading& r, int k, Fit& fit) {
    const Six& start = kTables.Widths[103 + fit.StartIndex];
    double barSum = 0.0, spaceSum = 0.0;
    for (int j = 0; j < 6; ++j) (j % 2 == 0 ? barSum : spaceSum) += r(j) - start[j];
    for (int i = 0; i < 7; ++i) (i % 2 == 0 ? barSum : spaceSum) += r(r.Count - 7 + i) - kTables.Stop[i];
    double spaceBias = spaceSum / 6.0, barBias = barSum / 7.0;
    ApplySignRule(spaceBias, barBias);
    int checksum = 103 + fit.StartIndex;
    int c = 10;
    for (int p = 1; p <= k - 2; ++p) {
        const auto w = SixAt(r, 6 * p);
        const auto features = EdgeFeatures(w);
        int value = 0;
        double best = 0.0;
        double second = 2.0 * kRejected;
        for (int ch = 0; ch < kCharacters; ++ch) {
            double score = FeatureScore(features, kTables.Features[ch]);
            if (score < kRejected) {
                double fitSum = 0.0;
                for (int i = 0; i < 6; ++i) {
                    const double d = w[i] - kTables.Widths[ch][i] - (i % 2 == 0 ? barBias : spaceBias);
                    fitSum += d * d;
                }
                score += 0.5 * fitSum;
            }
            if (ch == 0 || score < best) {
                if (ch != 0) second = best;
                best = score;
                value = ch;
            } else if (score < second) {
                second = score;
            }
        }
        if (!MeasuredAs(w, value)) {
            ++fit.Fitted;
            if (second - best < kClearLead) fit.FitsClear = false;
        }
        fit.Total += best;
        fit.Largest = std::max(fit.Largest, best);
        if (best > kCharLimit) return;
        for (int i = 0; i < 6; ++i) (i % 2 == 0 ? barSum : spaceSum) += w[i] - kTables.Widths[value][i];
        spaceBias = spaceSum / (c - 1);
        barBias = barSum / c;
        ApplySignRule(spaceBias, barBias);
        c += 3;
        fit.Values[p - 1] = value;
        if (p < k - 2) checksum += value * p;
        else fit.ChecksumOk = checksum % 103 == value;
    }
}

// A fit that changes more than half the characters from what their edge
// distances measure has made a symbol up rather than read one: with that
// many characters free, some check passes.
bool Good(const Fit& fit, int characters) {
    return fit.ChecksumOk && fit.Largest <= kCharLimit && 2 * fit.Fitted <= characters;
}

// Strict: the check holds on the measured characters, or with one fitted
// character whose fit is unambiguous.  A fit that mends more can turn
// characters into others until a check happens to pass; its read needs
// several agreeing lines (the decoding driver's rule).
bool Strict(const Fit& fit) { return fit.Fitted <= 1 && fit.FitsClear; }

}  // namespace

void ReverseString(char* text) {
    if (text == nullptr) return;
    std::size_t n = std::strlen(text);
    if (n < 2) return;
    for (std::size_t i = 0, j = n - 1; i < j; ++i, --j) std::swap(text[i], text[j]);
}

int FitCode128Widths(const std::uint16_t* runs, int runCount, int capacity, char* out, std::uint16_t& fit) {
    fit = kNoWidthFit;
    if (runs == nullptr || out == nullptr) return -1;
    int n = std::min<int>(runCount, capacity);
    const int k = n / 6;
    const int rest = n - 6 * k;
    if (k < 3 || (rest != 1 && rest != 3 && rest != 5)) return -1;
    // The output string and its terminator must fit the width buffer.
    if (k - 2 > kMaxData || 6 * k + 2 > capacity) return -1;
    int first = 0;
    if (rest != 1) {
        const int positions[8] = {1, 3, 5, 7, n - 8, n - 6, n - 4, n - 2};
        int widths[8];
        for (int i = 0; i < 8; ++i) widths[i] = runs[positions[i]];
        std::sort(widths, widths + 8, [](int a, int b) { return a > b; });
        if (rest == 3) {
            if (runs[1] == widths[0]) first = 2;
            else if (runs[n - 2] != widths[0]) return -1;
            n -= 2;
        } else {
            if (runs[1] < widths[1] || runs[n - 2] < widths[1]) return -1;
            first = 2;
            n -= 4;
        }
    }
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += runs[first + i];
    if (sum <= 0.0) return -1;
    const double module = sum / (11.0 * k + 2.0);

    Fit fits[2];
    bool possible[2];
    for (int o = 0; o < 2; ++o) {
        const Reading r{runs, first, n, o == 1, module};
        fits[o].StartScore = StartScore(r, &fits[o].StartIndex);
        if (fits[o].StartScore < kRejected) fits[o].StopScore = StopScore(r);
        possible[o] = fits[o].StartScore < 9.0 && fits[o].StopScore < 11.0;
    }
    bool run[2] = {possible[0], possible[1]};
    if (!possible[0] && !possible[1]) return -1;
    if (possible[0] && possible[1]) {
        const double t0 = fits[0].StartScore + fits[0].StopScore;
        const double t1 = fits[1].StartScore + fits[1].StopScore;
        if (t0 < 2.0 * t1) run[1] = false;
        else if (!(t1 >= 2.0 * t0)) run[0] = false;
    }
    for (int o = 0; o < 2; ++o) {
        if (run[o]) FitCharacters(Reading{runs, first, n, o == 1, module}, k, fits[o]);
    }
    int chosen;
    if (run[0] && run[1]) {
        const bool good0 = Good(fits[0], k - 2), good1 = Good(fits[1], k - 2);
        if (!good0 && !good1) return -1;
        if (good0 && good1) chosen = fits[1].Total < fits[0].Total ? 1 : 0;
        else chosen = good0 ? 0 : 1;
    } else {
        chosen = run[0] ? 0 : 1;
        if (!Good(fits[chosen], k - 2)) return -1;
    }

    std::memcpy(out, kCode128Patterns[103 + fits[chosen].StartIndex].data(), 6);
    int length = 6;
    for (int p = 0; p < k - 2; ++p) {
        std::memcpy(out + length, kCode128Patterns[fits[chosen].Values[p]].data(), 6);
        length += 6;
    }
    std::memcpy(out + length, kCode128Stop.data(), 7);
    length += 7;
    out[length] = '\0';
    if (chosen == 1) ReverseString(out);
    fit = Strict(fits[chosen]) ? kStrictWidthFit : kLooseWidthFit;
    return 0;
}

namespace {

// A pixel flipped inside an element splits it into three runs, the middle
// one a pixel wide.  Where the module is well over a pixel, such runs are
// noise; the line is fitted with up to this many of them merged back into
// their neighbours, and only from so many candidates.
constexpr int kMaxMerges = 4;
constexpr int kMaxSpecks = 8;
// The least mean run width, in pixels, for one-pixel runs to count as
// noise: a Code 128 element is 11/6 modules on average, so the module is
// then at least 1.75 pixels.
constexpr double kSpeckleMeanRun = 3.2;
// The longest line despeckled, in runs (the engine's lines hold 1000).
constexpr int kMaxSpeckleRuns = 1000;

// The runs with the specks at the given places merged with both their
// neighbours; places in increasing order, none next to another.
int MergeSpecks(const std::uint16_t* runs, int n, const int* at, int count, std::uint16_t* out) {
    int length = 0;
    int next = 0;
    for (int i = 0; i < n; ++i) {
        if (next < count && i + 1 == at[next]) {
            out[length++] = static_cast<std::uint16_t>(runs[i] + runs[i + 1] + runs[i + 2]);
            i += 2;
            ++next;
        } else {
            out[length++] = runs[i];
        }
    }
    return length;
}

}  // namespace

int FitCode128Despeckled(std::uint16_t* runs, int* runCount, int capacity, char* out, std::uint16_t& fit) {
    fit = kNoWidthFit;
    if (runs == nullptr || runCount == nullptr || out == nullptr || capacity <= 0) return -1;
    const int n = std::min(*runCount, capacity);
    if (n < 25) return -1;
    int specks[kMaxSpecks];
    int found = 0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += runs[i];
        if (i == 0 || i + 1 == n || runs[i] != 1) continue;
        if (found == kMaxSpecks) return -1;
        specks[found++] = i;
    }
    if (found == 0 || sum < kSpeckleMeanRun * n) return -1;
    // Scratch on the stack: this is tried on many lines of a page.
    if (n > kMaxSpeckleRuns || capacity > kMaxSpeckleRuns + 1) return -1;
    std::array<std::uint16_t, kMaxSpeckleRuns> merged, chosen;
    std::array<char, kMaxSpeckleRuns + 1> widths;
    // Fewest merges first; a line that fits in two different ways at the
    // same count is not read.
    for (int merges = 1; merges <= kMaxMerges && merges <= found; ++merges) {
        int successes = 0;
        int chosenCount = 0;
        for (unsigned set = 1; set < (1u << found); ++set) {
            int pick[kMaxSpecks];
            int picked = 0;
            bool apart = true;
            for (int j = 0; j < found; ++j) {
                if ((set & (1u << j)) == 0) continue;
                if (picked > 0 && specks[j] - pick[picked - 1] < 2) apart = false;
                pick[picked++] = specks[j];
            }
            if (picked != merges || !apart) continue;
            const int length = MergeSpecks(runs, n, pick, merges, merged.data());
            std::uint16_t how = kNoWidthFit;
            // Only a fit of the characters as measured: merging and
            // mending both would make too many lines fit some symbol.
            if (FitCode128Widths(merged.data(), length, capacity, widths.data(), how) != 0 || how != kStrictWidthFit) {
                continue;
            }
            if (successes > 0 && std::strcmp(widths.data(), out) != 0) return -1;
            if (successes == 0) {
                std::strcpy(out, widths.data());
                std::memcpy(chosen.data(), merged.data(), static_cast<std::size_t>(length) * sizeof(std::uint16_t));
                chosenCount = length;
            }
            ++successes;
        }
        if (successes == 0) continue;
        std::memcpy(runs, chosen.data(), static_cast<std::size_t>(chosenCount) * sizeof(std::uint16_t));
        *runCount = chosenCount;
        // Merging runs is a mend: the read needs the agreeing lines of one.
        fit = kMergedWidthFit;
        return 0;
    }
    return -1;
}

}  // namespace talv::symbologies
