// Voting between the decoding lines of one candidate: lines that agree in
// their element count are merged into one line of voted widths, and each
// merged line also gets a module-quantised width string for the second pass.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "linear/decoding_driver.h"
#include "runtime/tracked_alloc.h"

namespace talv::linear {

using runtime::TrackedAlloc;
using runtime::TrackedAllocArray;
using runtime::TrackedFree;

namespace {

// The value of a class slot over a group: the upper median of its non-zero
// values (0 when all are zero).
std::uint16_t GroupValue(const LineSample* const* group, std::uint16_t n, std::uint16_t LineSample::*field) {
    // Sorting puts the zeros first, so the median is taken from the rest: 0, 0, 4, 5, 6, 9 gives
    // firstNonZero 2 and index (2 + 6) / 2 = 4, the value 6.
    std::vector<std::uint16_t> values(n);
    for (std::uint16_t i = 0; i < n; ++i) values[i] = group[i]->*field;
    std::sort(values.begin(), values.end());
    std::size_t firstNonZero = 0;
    while (firstNonZero < values.size() && values[firstNonZero] == 0) ++firstNonZero;
    // With zeros only, the index below would be n, one past the end.
    if (firstNonZero == values.size()) return 0;
    return values[(firstNonZero + n) / 2];
}

// Each block has one byte more than there are runs, for the terminator. On failure the blocks
// already obtained stay in codes, and the caller releases them through FreeMergedLines.
bool AllocCodes(MergedLineCodes& codes, std::uint16_t runs) {
    codes.ElementCount = runs;
    codes.Widths1 = static_cast<char*>(TrackedAlloc(runs + 1u));
    codes.Alternatives1 = static_cast<std::uint8_t*>(TrackedAlloc(runs + 1u));
    codes.Widths2 = static_cast<char*>(TrackedAlloc(runs + 1u));
    codes.Alternatives2 = static_cast<std::uint8_t*>(TrackedAlloc(runs + 1u));
    codes.VotingAlternatives = static_cast<std::uint8_t*>(TrackedAlloc(runs + 1u));
    return codes.Widths1 != nullptr && codes.Alternatives1 != nullptr && codes.Widths2 != nullptr &&
           codes.Alternatives2 != nullptr && codes.VotingAlternatives != nullptr;
}

// Accepts a partly allocated set, and clears the pointers so that a second call frees nothing.
void FreeCodes(MergedLineCodes& codes) {
    for (void* block : {static_cast<void*>(codes.Widths1), static_cast<void*>(codes.Alternatives1),
                        static_cast<void*>(codes.Widths2), static_cast<void*>(codes.Alternatives2),
                        static_cast<void*>(codes.VotingAlternatives)}) {
        if (block != nullptr) TrackedFree(block);
    }
    codes = MergedLineCodes{};
}

}  // namespace

// Averages each run over the group, estimates a module width for bars and spaces separately, then
// expresses each average as 1 to 4 modules. Needs n above 0, at least ElementCount runs in every
// sample, and output buffers one byte longer than that.
void QuantiseMergedLine(const LineSample* const* group, std::uint16_t n, MergedLineCodes* codes) {
    const std::uint16_t count = codes->ElementCount;
    std::vector<int> averages(count);
    int maxOf[2] = {0, 0};
    int minOf[2] = {0x7FFFFFFF, 0x7FFFFFFF};
    for (std::uint16_t i = 0; i < count; ++i) {
        long sum = 0;
        for (std::uint16_t s = 0; s < n; ++s) sum += group[s]->Runs[i];
        // Adding 0.75 rounds up from a fraction of a quarter: a mean of 4.25 becomes 5, while 4.2
        // becomes 4.
        averages[i] = static_cast<int>(static_cast<double>(sum) / n + 0.75);
        const int colour = i % 2;
        maxOf[colour] = std::max(maxOf[colour], averages[i]);
        minOf[colour] = std::min(minOf[colour], averages[i]);
    }
    // The module of each colour: the most frequent narrow average.
    int module[2] = {2, 2};
    for (int colour = 0; colour < 2; ++colour) {
        // A colour with no runs, or only zero averages, keeps module 2. Skipping it also keeps the
        // untouched minimum of 0x7FFFFFFF out of the sum below, which would overflow.
        if (maxOf[colour] == 0) continue;
        // Only averages in about the lowest third of the range count as narrow. With minimum 3 and
        // maximum 12 the limit is (12 + 6) / 3 + 1 = 7; the cap at the maximum matters when all
        // widths are nearly equal.
        const int limit = std::min((maxOf[colour] + 2 * minOf[colour]) / 3 + 1, maxOf[colour]);
        std::vector<int> histogram(static_cast<std::size_t>(limit) + 1, 0);
        for (std::uint16_t i = static_cast<std::uint16_t>(colour); i < count; i += 2) {
            if (averages[i] >= 1 && averages[i] <= limit) ++histogram[averages[i]];
        }
        // The strict comparison leaves ties with the smaller width. A best of 1, which also
        // results when nothing was counted, is raised to a module of 2.
        int best = 1;
        for (int w = 1; w <= limit; ++w) {
            if (histogram[w] > histogram[best]) best = w;
        }
        module[colour] = best == 1 ? 2 : best;
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        const int m = module[i % 2];
        const int a = averages[i];
        // Rounds to the nearest module count, ties upward, within 1 to 4. With m = 3, a = 7 stays
        // at 2 and a = 8 becomes 3; with m = 2, a = 5 lies midway and becomes 3.
        int q = a / m;
        if (q >= 4) {
            q = 4;
        } else if (q == 0) {
            q = 1;
        } else if ((q + 1) * m - a <= a - q * m) {
            q = q + 1;
        }
        codes->Widths2[i] = static_cast<char>('0' + q);
        // The alternative points to the side the rounding came from: for m = 3, a = 8 was raised
        // to 9 and may be narrower, a = 7 was lowered to 6 and may be wider. An exact multiple has
        // no alternative.
        codes->Alternatives2[i] = q * m > a ? kAltNarrower : q * m < a ? kAltWider : kAltNone;
    }
    codes->Widths2[count] = '\0';
    codes->Alternatives2[count] = 0;
}

// Sorts the samples, finds the commonest run count, groups the samples near it and votes each
// group into one line. A return of 0 can also mean that nothing was merged, so callers need to
// look at Count; on kRunBufferFull everything is already freed.
int MergeLineSamples(LineSampleList* samples, std::uint16_t maxRuns, MergedLines* merged) {
    *merged = MergedLines{};
    if (samples->Samples == nullptr || samples->Count == 0) return 0;
    std::vector<const LineSample*> sorted(samples->Count);
    for (std::uint16_t i = 0; i < samples->Count; ++i) sorted[i] = &samples->Samples[i];
    // Puts equal run counts, and within them equal directions, side by side, as both block scans
    // below require. The descending order also means that a tie for the commonest count goes to
    // the longer line.
    std::stable_sort(sorted.begin(), sorted.end(), [](const LineSample* a, const LineSample* b) {
        if (a->RunCount != b->RunCount) return a->RunCount > b->RunCount;
        return a->ReadDirection < b->ReadDirection;
    });
    // The most common run count (the first block on ties).
    std::uint16_t mode = sorted[0]->RunCount;
    std::size_t bestBlock = 0;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j]->RunCount == sorted[i]->RunCount) ++j;
        if (j - i > bestBlock) {
            bestBlock = j - i;
            mode = sorted[i]->RunCount;
        }
        i = j;
    }
    // Groups of consecutive samples with equal run count and direction.
    std::vector<std::pair<std::size_t, std::size_t>> groups;
    for (std::size_t i = 0; i < sorted.size();) {
        std::size_t j = i;
        while (j < sorted.size() && sorted[j]->RunCount == sorted[i]->RunCount &&
               sorted[j]->ReadDirection == sorted[i]->ReadDirection) {
            ++j;
        }
        const int difference = static_cast<int>(sorted[i]->RunCount) - mode;
        // Keeps run counts within 5 of the commonest, so 55 to 65 for a mode of 60. A single
        // sample is enough to form a group.
        if (difference < 6 && difference > -6 && sorted[i]->RunCount > 0) groups.emplace_back(i, j - i);
        i = j;
    }
    if (groups.empty()) return 0;
    merged->Lines = TrackedAllocArray<ScanLine>(groups.size());
    merged->Codes = TrackedAllocArray<MergedLineCodes>(groups.size());
    if (merged->Lines == nullptr || merged->Codes == nullptr) {
        FreeMergedLines(merged);
        return kRunBufferFull;
    }
    for (const auto& [start, n16] : groups) {
        const auto n = static_cast<std::uint16_t>(n16);
        const LineSample* const* group = &sorted[start];
        // The voted line has room for maxRuns only, so longer samples are cut to that.
        const std::uint16_t runs = std::min(group[0]->RunCount, maxRuns);
        ScanLine& line = merged->Lines[merged->Count];
        MergedLineCodes& codes = merged->Codes[merged->Count];
        // Counted before its buffers are allocated, so that FreeMergedLines also reaches this
        // half-built line if an allocation fails.
        ++merged->Count;
        line.Runs = TrackedAllocArray<std::uint16_t>(maxRuns);
        line.Capacity = maxRuns;
        if (line.Runs == nullptr || !AllocCodes(codes, runs)) {
            FreeMergedLines(merged);
            return kRunBufferFull;
        }
        line.RunCount = runs;
        codes.SampleCount = n;
        line.FirstIsBar = 1;
        line.ReadDirection = group[0]->ReadDirection;
        line.MinSpaceWidth = line.MinBarWidth = 0xFFFF;

        // Class values per colour, slot order: reference width, limits 1 to 3.
        const std::uint16_t barSlots[4] = {GroupValue(group, n, &LineSample::BarRefWidth),
                                           GroupValue(group, n, &LineSample::BarLimit1),
                                           GroupValue(group, n, &LineSample::BarLimit2),
                                           GroupValue(group, n, &LineSample::BarLimit3)};
        const std::uint16_t spaceSlots[4] = {GroupValue(group, n, &LineSample::SpaceRefWidth),
                                             GroupValue(group, n, &LineSample::SpaceLimit1),
                                             GroupValue(group, n, &LineSample::SpaceLimit2),
                                             GroupValue(group, n, &LineSample::SpaceLimit3)};
        for (std::uint16_t i = 0; i < runs; ++i) {
            // The line starts with a bar, so even runs are bars and odd runs are spaces. The first
            // zero slot ends the candidate list, even if a later slot holds a value.
            const std::uint16_t* slots = i % 2 == 0 ? barSlots : spaceSlots;
            int candidates = 0;
            while (candidates < 4 && slots[candidates] != 0) ++candidates;
            double mean = 0.0;
            for (std::uint16_t s = 0; s < n; ++s) mean += group[s]->Runs[i];
            mean /= n;
            std::uint16_t width = 0;
            if (candidates == 0) {
                // No class values to vote for: the mean width stands.
                width = static_cast<std::uint16_t>(mean + 0.5);
            } else {
                long votes[4] = {0, 0, 0, 0};
                for (std::uint16_t s = 0; s < n; ++s) {
                    const int w = group[s]->Runs[i];
                    int nearest = 0;
                    for (int slot = 1; slot < candidates; ++slot) {
                        if (std::abs(slots[slot] - w) < std::abs(slots[nearest] - w)) nearest = slot;
                    }
                    // An exact hit outweighs 99 near ones. With slots 3 and 6 and widths 6, 4, 4,
                    // 4, the votes are 3 against 100 and the run becomes 6, although its mean is
                    // 4.5.
                    votes[nearest] += slots[nearest] == w ? 100 : 1;
                }
                int winner = 0;
                for (int slot = 1; slot < candidates; ++slot) {
                    if (votes[slot] > votes[winner]) winner = slot;
                }
                width = slots[winner];
            }
            line.Runs[i] = width;
            // The mean must differ from the voted width by more than 0.2 to name a neighbour: for
            // width 4, a mean of 4.3 gives kAltWider and 3.9 gives kAltNone.
            codes.VotingAlternatives[i] = mean - 0.2 > width ? kAltWider : mean + 0.2 < width ? kAltNarrower : kAltNone;
        }
        // Works from the samples' raw runs, not the voted widths just stored, so the second string
        // does not depend on the class values.
        QuantiseMergedLine(group, n, &codes);
    }
    return 0;
}

// Frees the buffers inside each line and code set before the arrays that hold them. Count covers
// both arrays, and the final reset makes a repeated call harmless.
void FreeMergedLines(MergedLines* merged) {
    if (merged->Lines != nullptr) {
        for (std::uint16_t i = 0; i < merged->Count; ++i) {
            ScanLine& line = merged->Lines[i];
            for (std::uint16_t* block : {line.Runs, line.SpaceHistogram, line.BarHistogram}) {
                if (block != nullptr) TrackedFree(block);
            }
        }
        TrackedFree(merged->Lines);
    }
    if (merged->Codes != nullptr) {
        for (std::uint16_t i = 0; i < merged->Count; ++i) FreeCodes(merged->Codes[i]);
        TrackedFree(merged->Codes);
    }
    *merged = MergedLines{};
}

}  // namespace talv::linear
