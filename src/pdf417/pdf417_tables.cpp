#include "pdf417/pdf417_tables.h"

#include <algorithm>
#include <array>

#include "pdf417/pdf417_table_data.h"

namespace talv::pdf417 {

namespace {

using detail::TableEntry;

template <std::size_t N>
constexpr bool StrictlySorted(const std::array<TableEntry, N>& table) {
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i - 1].Key >= table[i].Key) return false;
    }
    return true;
}

template <std::size_t N>
constexpr std::int32_t Find(const std::array<TableEntry, N>& table, std::uint32_t key) {
    std::size_t low = 0;
    std::size_t high = N;
    while (low < high) {
        const std::size_t mid = (low + high) / 2;
        if (table[mid].Key < key) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low < N && table[low].Key == key ? table[low].Value : kNoCodeword;
}

// Counts the entries of one cluster.
template <std::size_t N>
constexpr std::size_t CountCluster(const std::array<TableEntry, N>& table, std::int32_t cluster) {
    std::size_t count = 0;
    for (const TableEntry& e : table) {
        if (ClusterOf(e.Value) == cluster && ValueOf(e.Value) <= 928) ++count;
    }
    return count;
}

static_assert(StrictlySorted(detail::kPatternTable));
static_assert(StrictlySorted(detail::kWidthTable));
static_assert(CountCluster(detail::kPatternTable, 0) == 929 && CountCluster(detail::kPatternTable, 1) == 929 &&
              CountCluster(detail::kPatternTable, 2) == 929);
static_assert(Find(detail::kWidthTable, 0x922222) == kStartPattern);
static_assert(Find(detail::kWidthTable, 0x824422) == kStopPattern);
// Start 81111113 and the first 17 modules of stop 711311121, 1 = space.
static_assert(Find(detail::kPatternTable, 0b00000000101010111) == kStartPattern);
static_assert(Find(detail::kPatternTable, 0b00000001011101011) == kStopPattern);

// Packs six module sums; a sum outside 2..9 matches no codeword, and must not
// spill into the neighbouring digit.
std::int32_t LookUpSums(const std::int32_t modules[8]) {
    std::uint32_t key = 0;
    for (int k = 0; k < 6; ++k) {
        const std::int32_t e = modules[k] + modules[k + 1];
        if (e < 2 || e > 9) return kNoCodeword;
        key = key * 16 + static_cast<std::uint32_t>(e);
    }
    return EdgeWidthsToCodeword(key);
}

// Shares 17 modules among the widths one at a time, in the given order.
std::int32_t LookUpShared(const std::int32_t widths[8], std::int64_t total, bool backwards) {
    std::int32_t modules[8] = {};
    std::int64_t remainingModules = 17;
    std::int64_t remainingPixels = total;
    for (int i = 0; i < 8; ++i) {
        const int k = backwards ? 7 - i : i;
        if (!backwards && k == 7) break;  // the last width is not needed
        std::int32_t m = 1;
        if (remainingPixels > 0) {
            m = static_cast<std::int32_t>(static_cast<double>(widths[k]) * static_cast<double>(remainingModules) /
                                              static_cast<double>(remainingPixels) +
                                          0.5);
        }
        if (m < 1) m = 1;
        modules[k] = m;
        remainingModules -= m;
        remainingPixels -= widths[k];
    }
    return LookUpSums(modules);
}

// The eight element widths of each pattern-table entry, first element in
// the highest nibble.
constexpr std::array<std::uint32_t, detail::kPatternTable.size()> MakeElementTable() {
    std::array<std::uint32_t, detail::kPatternTable.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint32_t key = detail::kPatternTable[i].Key;
        std::uint32_t packed = 0;
        std::uint32_t run = 0;
        int elements = 0;
        for (int bit = 16; bit >= 0; --bit) {
            ++run;
            if (bit == 0 || ((key >> bit) & 1) != ((key >> (bit - 1)) & 1)) {
                packed = packed * 16 + run;
                run = 0;
                ++elements;
            }
        }
        out[i] = elements == 8 ? packed : 0;
    }
    return out;
}
constexpr auto kElementTable = MakeElementTable();
static_assert(kElementTable[0] != 0 || ClusterOf(detail::kPatternTable[0].Value) == 3);

}  // namespace

std::int32_t PatternToCodeword(std::uint32_t key) { return Find(detail::kPatternTable, key); }

std::int32_t EdgeWidthsToCodeword(std::uint32_t key) { return Find(detail::kWidthTable, key); }

std::int32_t WidthsToCodeword(const std::int32_t widths[8]) {
    std::int64_t total = 0;
    for (int k = 0; k < 8; ++k) {
        if (widths[k] <= 0) return kNoCodeword;
        total += widths[k];
    }
    // Edge-to-similar-edge widths, each rounded to whole modules (2 to 9).
    std::uint32_t key = 0;
    for (int k = 1; k <= 6; ++k) {
        const std::int64_t e = static_cast<std::int64_t>(widths[k - 1]) + widths[k];
        std::int32_t n = 2;
        while (n <= 8 && !(34 * e < (2 * n + 1) * total)) ++n;
        key = key * 16 + static_cast<std::uint32_t>(n);
    }
    std::int32_t result = EdgeWidthsToCodeword(key);
    if (result != kNoCodeword) return result;
    result = LookUpShared(widths, total, false);
    if (result != kNoCodeword) return result;
    return LookUpShared(widths, total, true);
}

namespace {

// The eight widths in modules of their total (17 modules); false when one
// is not positive.
bool InModules(const std::int32_t widths[8], double modules[8]) {
    double total = 0;
    for (int k = 0; k < 8; ++k) {
        if (widths[k] <= 0) return false;
        total += widths[k];
    }
    for (int k = 0; k < 8; ++k) modules[k] = widths[k] * 17.0 / total;
    return true;
}

// The nearest of the codewords offered and the distance of the next.
struct Nearest {
    double Best = 1e9;
    double Second = 1e9;
    std::int32_t Value = kNoCodeword;
    void Offer(double d, std::int32_t value) {
        if (d < Best) {
            Second = Best;
            Best = d;
            Value = value;
        } else if (d < Second) {
            Second = d;
        }
    }
    // Near one codeword and clearly nearer it than any other, or nothing.
    std::int32_t Result(double maximum, double margin) const {
        return Best > maximum || Second - Best < margin ? kNoCodeword : Value;
    }
};

}  // namespace

std::int32_t ClosestCodeword(const std::int32_t widths[8], std::int32_t cluster) {
    double m[8];
    if (cluster < 0 || cluster > 2 || !InModules(widths, m)) return kNoCodeword;
    // The six edge-to-similar-edge widths in modules of this codeword.
    double e[6];
    for (int k = 0; k < 6; ++k) e[k] = m[k] + m[k + 1];
    Nearest nearest;
    for (const detail::TableEntry& entry : detail::kWidthTable) {
        if (ClusterOf(entry.Value) != cluster) continue;
        double d = 0;
        for (int k = 0; k < 6 && d < nearest.Second; ++k) {
            const double diff = e[k] - static_cast<double>((entry.Key >> (20 - 4 * k)) & 0xF);
            d += diff * diff;
        }
        nearest.Offer(d, entry.Value);
    }
    return nearest.Result(kClosestMaximum, kClosestMargin);
}

std::int32_t ClosestByElements(const std::int32_t widths[8], std::int32_t cluster) {
    double e[8];
    if (cluster < 0 || cluster > 2 || !InModules(widths, e)) return kNoCodeword;
    Nearest nearest;
    // A codeword further than the limit plus the margin can neither be
    // taken nor make the nearest one unclear.  The spread forgives at most
    // half the sum and at most 1, so a partial sum past the bound below
    // already puts a codeword there.
    constexpr double kRelevant = kElementsMaximum + kElementsMargin + 1e-9;
    for (std::size_t i = 0; i < kElementTable.size(); ++i) {
        const std::int32_t value = detail::kPatternTable[i].Value;
        if (ClusterOf(value) != cluster || kElementTable[i] == 0) continue;
        const double relevant = nearest.Second < kRelevant ? nearest.Second : kRelevant;
        const double bound = relevant <= 1 ? 2 * relevant : relevant + 1;
        double d = 0;
        double spread = 0;  // bars wider, spaces narrower by this much
        int k = 0;
        for (; k < 8 && d < bound; ++k) {
            const double diff = e[k] - static_cast<double>((kElementTable[i] >> (28 - 4 * k)) & 0xF);
            d += diff * diff;
            spread += k % 2 == 0 ? diff : -diff;
        }
        if (k < 8) continue;
        spread /= 8;
        if (spread > 0.5) spread = 0.5;
        if (spread < -0.5) spread = -0.5;
        nearest.Offer(d - 4 * spread * spread, value);
    }
    return nearest.Result(kElementsMaximum, kElementsMargin);
}

}  // namespace talv::pdf417
