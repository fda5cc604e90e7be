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

namespace {

// The codewords of each cluster with their six width digits, in the width
// table's order, so grouped by the first digit (its most significant).
struct ClusterWidths {
    struct Entry {
        std::uint8_t Digits[6];
        std::uint16_t Value;
    };
    std::array<Entry, 929> Entries{};
    // The first entry whose first two digits are at least (i / 16, i % 16);
    // 256: the end.
    std::array<std::uint16_t, 257> Start{};
};

constexpr std::array<ClusterWidths, 3> MakeClusterWidths() {
    std::array<ClusterWidths, 3> out{};
    std::array<std::size_t, 3> count{};
    for (const TableEntry& entry : detail::kWidthTable) {
        const std::int32_t cluster = ClusterOf(entry.Value);
        if (cluster < 0 || cluster > 2) continue;
        ClusterWidths& table = out[static_cast<std::size_t>(cluster)];
        auto& e = table.Entries[count[static_cast<std::size_t>(cluster)]++];
        for (int k = 0; k < 6; ++k) e.Digits[k] = static_cast<std::uint8_t>((entry.Key >> (20 - 4 * k)) & 0xF);
        e.Value = entry.Value;
    }
    for (ClusterWidths& table : out) {
        std::size_t i = 0;
        for (std::size_t d = 0; d <= 256; ++d) {
            while (i < table.Entries.size() &&
                   static_cast<std::size_t>(table.Entries[i].Digits[0] * 16 + table.Entries[i].Digits[1]) < d) {
                ++i;
            }
            table.Start[d] = static_cast<std::uint16_t>(i);
        }
    }
    return out;
}

constexpr std::array<ClusterWidths, 3> kClusterWidths = MakeClusterWidths();
static_assert(kClusterWidths[0].Start[256] == 929 && kClusterWidths[2].Start[256] == 929);

}  // namespace

std::int32_t ClosestCodeword(const std::int32_t widths[8], std::int32_t cluster) {
    if (cluster < 0 || cluster > 2) return kNoCodeword;
    double total = 0;
    for (int k = 0; k < 8; ++k) {
        if (widths[k] <= 0) return kNoCodeword;
        total += widths[k];
    }
    // The six edge-to-similar-edge widths in modules of this codeword.
    double e[6];
    for (int k = 0; k < 6; ++k) e[k] = (widths[k] + widths[k + 1]) * 17.0 / total;
    // The groups of one first digit, nearest first: a group whose first
    // difference alone reaches the second best distance holds neither the
    // best nor the second, and neither do the groups after it; within a
    // group, likewise the entries of one second digit.
    const ClusterWidths& table = kClusterWidths[static_cast<std::size_t>(cluster)];
    auto start = [&table](int d0, int d1) { return table.Start[static_cast<std::size_t>(d0 * 16 + d1)]; };
    int order[16];
    double bound[16];
    int groups = 0;
    for (int d = 0; d < 16; ++d) {
        if (start(d, 0) == start(d + 1, 0)) continue;
        const double diff = e[0] - d;
        int at = groups++;
        for (; at > 0 && bound[at - 1] > diff * diff; --at) {
            bound[at] = bound[at - 1];
            order[at] = order[at - 1];
        }
        bound[at] = diff * diff;
        order[at] = d;
    }
    // Distances from kClosestMaximum + kClosestMargin on decide nothing:
    // such a best is too far, and such a second leaves the margin.
    double best = kClosestMaximum + kClosestMargin;
    double second = best;
    std::int32_t bestValue = kNoCodeword;
    for (int g = 0; g < groups && bound[g] < second; ++g) {
        const int d0 = order[g];
        for (int d1 = 0; d1 < 16; ++d1) {
            const double diff1 = e[1] - d1;
            if (!(bound[g] + diff1 * diff1 < second)) continue;
            const std::size_t end = start(d0, d1 + 1);
            for (std::size_t i = start(d0, d1); i < end; ++i) {
                const ClusterWidths::Entry& entry = table.Entries[i];
                double d = 0;
                for (int k = 0; k < 6 && d < second; ++k) {
                    const double diff = e[k] - static_cast<double>(entry.Digits[k]);
                    d += diff * diff;
                }
                if (d < best) {
                    second = best;
                    best = d;
                    bestValue = entry.Value;
                } else if (d < second) {
                    second = d;
                }
            }
        }
    }
    // Near one codeword and clearly nearer it than any other, or nothing.
    // (Which of two equally near codewords is met first does not matter:
    // the margin then refuses both.)
    if (best > kClosestMaximum || second - best < kClosestMargin) return kNoCodeword;
    return bestValue;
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
