/*
 * Sorts the runs of a scan line into up to four width classes per colour and writes the classes as
 * a string of digits. Runs at even indices are bars, at odd indices spaces, and both colours are
 * worked out apart through a histogram and three limits kept in the entry. One route goes by
 * histogram peaks: EstimateWidthPeaks stores the peaks, RefineClassLimits turns them into limits,
 * and QuantiseRuns snaps the runs. The other, ClassifyWidths, goes by the empty stretches between
 * clusters, and BuildWidthString reads the limits. Both routes need the extremes and then the
 * histograms to be up to date.
 */
#include "linear/width_classes.h"

#include <algorithm>
#include <cmath>

#include "linear/pixel_walk.h"
#include "runtime/tracked_alloc.h"

namespace talv::linear {

namespace {

// The largest 16-bit value: no run can exceed it, so a limit set to this closes off the classes
// above it.
constexpr std::uint16_t kNoLimit = 0xFFFF;

// Bounds the walks over Runs by the smaller of count and capacity; a null buffer counts as no
// runs.
int RunsHeld(const ScanLine& line) {
    if (line.Runs == nullptr) return 0;
    return line.RunCount < line.Capacity ? line.RunCount : line.Capacity;
}

// Count at width w of a histogram whose last counter is at `last`.
int Count(const std::uint16_t* h, int last, int w) {
    // A null histogram or a width out of range reads as zero, so callers may probe w - 1 and w + 1
    // without tests of their own.
    return (h == nullptr || w < 0 || w > last) ? 0 : h[w];
}

struct NarrowMode {
    int Mode = 0;     // most frequent width, the smaller on equal counts
    int Largest = 0;  // the largest width with that count
};

// Looks only at widths up to minWidth + step, so that a more frequent wide class is not taken for
// the narrow one. With counts of 5, 5 and 2 at widths 3, 4 and 5, Mode is 3 and Largest 4. Both
// stay 0 when nothing is counted there.
NarrowMode FindNarrowMode(const std::uint16_t* h, int minWidth, int maxWidth, int step) {
    NarrowMode m;
    const int last = std::min(maxWidth, minWidth + step);
    int best = 0;
    for (int w = 1; w <= last; ++w) {
        const int c = Count(h, maxWidth, w);
        if (c > best) {
            best = c;
            m.Mode = m.Largest = w;
        } else if (c == best && best > 0) {
            m.Largest = w;
        }
    }
    return m;
}

// Walks the histogram upwards from start and records the peaks of the wider
// classes in the three limits; returns the number of classes.
int WalkPeaks(const std::uint16_t* h, int maxWidth, int start, int separation, std::uint16_t* limits[3],
              bool* singleTop) {
    // Limits that get no peak stay at the widest width, so no run lies above them.
    for (int i = 0; i < 3; ++i) *limits[i] = static_cast<std::uint16_t>(maxWidth);
    int k = 1;
    int w = start;
    while (w < maxWidth) {
        // A drop to the next width marks a peak, so a plateau is recorded at its right end. The
        // walk then moves on by separation in all: a peak at 6 with separation 3 continues at 9,
        // past the slope of the same peak.
        if (Count(h, maxWidth, w) > Count(h, maxWidth, w + 1)) {
            // Only three limits exist, but k goes on counting, so the result can exceed four.
            if (k <= 3) *limits[k - 1] = static_cast<std::uint16_t>(w);
            ++k;
            w += separation - 1;
        }
        ++w;
    }
    *singleTop = false;
    // The loop stops short of maxWidth, which has no right neighbour to fall to, so the last width
    // is tested against its left one. A jump that carried w past maxWidth skips this.
    if (w == maxWidth && w >= 1 && Count(h, maxWidth, w) >= Count(h, maxWidth, w - 1)) {
        if (k <= 3) *limits[k - 1] = static_cast<std::uint16_t>(w);
        ++k;
        // Lets the caller discount a top class that rests on one run.
        if (Count(h, maxWidth, w) == 1) *singleTop = true;
    }
    return k;
}

// A third of the distance from the narrow peak to the widest run, rounded, and at least 2: widths
// 2 to 14 give 4.
int Separation(int maxWidth, int mode) {
    const int s = static_cast<int>(std::trunc((maxWidth - mode) / 3.0 + 0.5));
    return std::max(2, s);
}

// Replaces peak positions by class limits. From reference 2 with a peak at 6, an empty width 4
// ends the class at 3; if 2 to 5 are all counted, the limit falls halfway, at (2 + 6) / 2 = 4.
void RefineMultiClass(const std::uint16_t* h, int maxWidth, int reference, std::uint16_t* limits[3]) {
    int cur = reference;
    int previous = reference;
    for (int i = 0; i < 3; ++i) {
        // Skips the empty widths so that the next class starts at its first counted one. Once the
        // widest width is reached, the remaining limits keep the values they came with.
        if (i > 0) {
            if (cur >= maxWidth) return;
            while (cur < maxWidth && Count(h, maxWidth, cur) == 0) ++cur;
        }
        const int limit = *limits[i];
        if (limit != 0) {
            while (cur < limit && cur <= maxWidth && Count(h, maxWidth, cur) != 0) ++cur;
            *limits[i] = static_cast<std::uint16_t>(cur >= limit ? (previous + limit) / 2 : cur - 1);
        }
        previous = *limits[i];
    }
}

// Classes of one colour from the gaps of its histogram.  Returns the class
// count, or 5 when a fifth cluster exists.
int ClassifyColour(const std::uint16_t* h, int minWidth, int maxWidth, std::uint16_t* limits[3],
                   std::uint16_t* confidence, bool patchFirstGap, bool patchSecondGap) {
    int position = minWidth;
    int gapStart = 0, gapEnd = 0;
    // Without a gap there is one class, whose limit at maxWidth takes in all runs. With
    // patchFirstGap, a gap that starts just below the widest width does not split it off either.
    if (NextHistogramGap(maxWidth, h, &position, &gapStart, &gapEnd) != 0 ||
        (patchFirstGap && gapStart == maxWidth - 1)) {
        *limits[0] = static_cast<std::uint16_t>(maxWidth);
        return 1;
    }
    // The limit is the middle of the gap, rounded up: clusters at 2 to 3 and at 7 leave the gap 4
    // to 6 and the limit 5. Confidence keeps the smallest gapEnd - gapStart seen, here 2; a gap of
    // one width gives 0.
    for (int classes = 1; classes <= 4; ++classes) {
        // Getting here means a fourth gap was found, for which there is no limit.
        if (classes == 4) return 5;
        *limits[classes - 1] = static_cast<std::uint16_t>((gapStart + gapEnd + 1) / 2);
        *confidence = static_cast<std::uint16_t>(std::min<int>(*confidence, gapEnd - gapStart));
        if (NextHistogramGap(maxWidth, h, &position, &gapStart, &gapEnd) != 0) return classes + 1;
        // The lone widest width stays in the second class, and the second limit keeps the caller's
        // value.
        if (classes == 1 && patchSecondGap && gapStart == maxWidth - 1) return 2;
    }
    return 5;
}

// Widths 0, 1, ... summed up to the first width where the sum equals target,
// reading no further than `stop` and the histogram's last counter.
int WidthReachingSum(const std::uint16_t* h, int last, int stop, int target) {
    int sum = 0;
    const int end = std::min(last, stop);
    for (int w = 0; w <= end; ++w) {
        sum += Count(h, last, w);
        // The sum must match exactly, since the target is a number of elements. With 3 runs of
        // width 2 and 5 of width 3, target 8 gives 3, while target 5 is jumped over and gives -1.
        if (sum == target) return w;
        if (sum > target) return -1;
    }
    return -1;
}

int SumUpTo(const std::uint16_t* h, int last, int limit) {
    int sum = 0;
    const int end = std::min(last, limit);
    for (int w = 0; w <= end; ++w) sum += Count(h, last, w);
    return sum;
}

}  // namespace

void UpdateRunExtremes(ScanLine* line) {
    // A colour without runs keeps a minimum of 0xFFFF above a maximum of 0; the gap search then
    // starts past the end and reports one class.
    line->MinBarWidth = line->MinSpaceWidth = 0xFFFF;
    line->MaxBarWidth = line->MaxSpaceWidth = 0;
    const int n = RunsHeld(*line);
    for (int i = 0; i < n; ++i) {
        const std::uint16_t w = line->Runs[i];
        if (i % 2 == 0) {
            line->MinBarWidth = std::min(line->MinBarWidth, w);
            line->MaxBarWidth = std::max(line->MaxBarWidth, w);
        } else {
            line->MinSpaceWidth = std::min(line->MinSpaceWidth, w);
            line->MaxSpaceWidth = std::max(line->MaxSpaceWidth, w);
        }
    }
}

void BuildHistograms(ScanLine* line) {
    if (line->BarHistogram != nullptr) runtime::TrackedFree(line->BarHistogram);
    if (line->SpaceHistogram != nullptr) runtime::TrackedFree(line->SpaceHistogram);
    line->BarHistogram = line->SpaceHistogram = nullptr;
    const int n = RunsHeld(*line);
    // The stored extremes count too, because readers index up to them even when no run is that
    // wide.
    int barTop = line->MaxBarWidth, spaceTop = line->MaxSpaceWidth;
    for (int i = 0; i < n; ++i) {
        int& top = (i % 2 == 0) ? barTop : spaceTop;
        top = std::max<int>(top, line->Runs[i]);
    }
    // One counter more than the widest width, as widths index from 0.
    line->BarHistogram = runtime::TrackedAllocArray<std::uint16_t>(barTop + 1u);
    line->SpaceHistogram = runtime::TrackedAllocArray<std::uint16_t>(spaceTop + 1u);
    for (int i = 0; i < n; ++i) {
        std::uint16_t* h = (i % 2 == 0) ? line->BarHistogram : line->SpaceHistogram;
        // If an allocation failed, that colour is left uncounted, and Count reads its null
        // histogram as empty.
        if (h != nullptr) ++h[line->Runs[i]];
    }
}

int EstimateWidthPeaks(CodeEntry* entry, ScanLine* line, RecognitionState* state) {
    const bool patch = PatchcodeOnly(*state);
    const int maxBar = line->MaxBarWidth, minBar = line->MinBarWidth;
    const int maxSpace = line->MaxSpaceWidth, minSpace = line->MinSpaceWidth;
    // The narrow peak is sought in the lowest quarter of the range: spaces from 2 to 14 give a
    // step of 3, so widths up to 5 are considered.
    const int spaceStep = std::max(2, (maxSpace - minSpace) / 4);
    const int barStep = std::max(2, (maxBar - minBar) / 4);
    const NarrowMode bar = FindNarrowMode(line->BarHistogram, minBar, maxBar, barStep);
    const NarrowMode space = FindNarrowMode(line->SpaceHistogram, minSpace, maxSpace, spaceStep);
    entry->BarRefWidth = static_cast<std::uint16_t>(bar.Mode);
    entry->SpaceRefWidth = static_cast<std::uint16_t>(space.Mode);
    const int spaceSeparation = Separation(maxSpace, space.Mode);
    const int barSeparation = Separation(maxBar, bar.Mode);
    // For patch codes the walk starts from the middle of the equally frequent narrow widths: 4 and
    // 7 give 5.
    const int barStart = patch ? (bar.Mode + bar.Largest) / 2 : bar.Mode;
    const int spaceStart = patch ? (space.Mode + space.Largest) / 2 : space.Mode;

    std::uint16_t* barLimits[3] = {&entry->BarLimit1, &entry->BarLimit2, &entry->BarLimit3};
    std::uint16_t* spaceLimits[3] = {&entry->SpaceLimit1, &entry->SpaceLimit2, &entry->SpaceLimit3};
    bool singleBar = false, singleSpace = false;
    // Starting one separation above the narrow peak keeps that peak from being counted again;
    // WalkPeaks already counts it as class 1.
    const int barClasses =
        WalkPeaks(line->BarHistogram, maxBar, barStart + barSeparation, barSeparation, barLimits, &singleBar);
    const int spaceClasses = WalkPeaks(line->SpaceHistogram, maxSpace, spaceStart + spaceSeparation,
                                       spaceSeparation, spaceLimits, &singleSpace);
    entry->BarClassCount = static_cast<std::uint16_t>(barClasses);
    entry->SpaceClassCount = static_cast<std::uint16_t>(spaceClasses);
    // A top peak of a single run does not by itself make the line multi-width, though the stored
    // class counts still include it. Three real classes select 4 as well, since BarTypes here is
    // only 2 or 4.
    const int wider = std::max(barClasses - (singleBar ? 1 : 0), spaceClasses - (singleSpace ? 1 : 0));
    entry->BarTypes = wider > 2 ? 4 : 2;
    return kOk;
}

// Returns the width at which the wider class is split off, or `to` when no gap is long enough;
// callers use the result less one as the limit. A gap must have more than minGap empty widths, so
// at least two.
int FindClassGap(const std::uint16_t* histogram, int from, int to) {
    const int minGap = std::clamp((to - from) / 8, 1, 3);
    int i = from + 1;
    while (i < to) {
        if (Count(histogram, to, i) != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < to && Count(histogram, to, j) == 0) ++j;
        if (j - i > minGap) {
            // The gap is accepted when nothing follows it, when it is at least as long as what
            // remains, or when the next width is rarer than the narrow peak. From 2 to 10 with
            // counts at 2, 3, 8 and 10, the gap starts at 4 and is longer than the 2 remaining, so
            // 4 is returned and the limit becomes 3.
            if (j == to || j - i >= to - j || Count(histogram, to, j) < Count(histogram, to, from)) return i;
            bool restEmpty = true;
            for (int t = j + 1; t < to; ++t) {
                if (Count(histogram, to, t) != 0) {
                    restEmpty = false;
                    break;
                }
            }
            // Only width j stands between this gap and `to`; returning j + 1 makes the caller's
            // limit j and keeps that width with the narrow class.
            if (restEmpty) return j + 1;
        }
        i = j;
    }
    return to;
}

// Whether some width strictly between from and to is empty: the wider peak
// is then a cluster of its own, not the tail of the narrow one.
bool EmptyWidthBetween(const std::uint16_t* histogram, int top, int from, int to) {
    for (int w = from + 1; w < to; ++w) {
        if (Count(histogram, top, w) == 0) return true;
    }
    return false;
}

// Reads the limits as peak positions and overwrites them with boundaries, so it must run once for
// each estimate: a second run would take boundaries for peaks.
void RefineClassLimits(CodeEntry* entry, ScanLine* line) {
    if (entry->BarTypes == 2) {
        if (entry->SpaceClassCount == 1) {
            entry->SpaceLimit1 = kNoLimit;
        } else {
            const int p = FindClassGap(line->SpaceHistogram, entry->SpaceRefWidth,
                                       std::min<int>(entry->SpaceLimit1, line->MaxSpaceWidth));
            // A search that ends at MaxSpace yields a wide class only if some width below it is
            // empty; otherwise all spaces count as narrow. Where no gap was found but the split
            // stands, the limit goes halfway: reference 2 and peak 8 give 5.
            if (p == entry->MaxSpace &&
                !EmptyWidthBetween(line->SpaceHistogram, line->MaxSpaceWidth, entry->SpaceRefWidth, p)) {
                entry->SpaceLimit1 = kNoLimit;
            } else if (p == entry->SpaceLimit1) {
                entry->SpaceLimit1 = static_cast<std::uint16_t>((entry->SpaceRefWidth + entry->SpaceLimit1) / 2);
            } else {
                entry->SpaceLimit1 = static_cast<std::uint16_t>(p - 1);
            }
        }
        int p = 0;
        if (entry->BarClassCount != 1) {
            p = FindClassGap(line->BarHistogram, entry->BarRefWidth,
                             std::min<int>(entry->BarLimit1, line->MaxBarWidth));
        }
        // Bars lose their split as soon as the search ends at MaxBar, with no look for an empty
        // width. The open second limits make QuantiseRuns use two widths per colour.
        if (entry->BarClassCount == 1 || p == entry->MaxBar) {
            entry->BarLimit1 = entry->BarLimit2 = entry->SpaceLimit2 = kNoLimit;
        } else {
            entry->BarLimit1 = static_cast<std::uint16_t>(
                p == entry->BarLimit1 ? (entry->BarRefWidth + entry->BarLimit1) / 2 : p - 1);
            entry->BarLimit2 = entry->SpaceLimit2 = kNoLimit;
        }
        return;
    }
    std::uint16_t* spaceLimits[3] = {&entry->SpaceLimit1, &entry->SpaceLimit2, &entry->SpaceLimit3};
    std::uint16_t* barLimits[3] = {&entry->BarLimit1, &entry->BarLimit2, &entry->BarLimit3};
    RefineMultiClass(line->SpaceHistogram, line->MaxSpaceWidth, entry->SpaceRefWidth, spaceLimits);
    RefineMultiClass(line->BarHistogram, line->MaxBarWidth, entry->BarRefWidth, barLimits);
}

// Overwrites the scanned widths, so a caller that still needs them must keep a copy. With space
// limits 3, 7 and 11, widths 3, 5, 9 and 12 become 2, 8, 14 and 20; the second bar class becomes 6
// instead of 8.
void QuantiseRuns(CodeEntry* entry, ScanLine* line) {
    const int n = RunsHeld(*line);
    for (int i = 0; i < n; ++i) {
        const std::uint16_t w = line->Runs[i];
        std::uint16_t snapped;
        if (i % 2 == 1) {
            if (w <= entry->SpaceLimit1) snapped = 2;
            else if (w > entry->SpaceLimit2) snapped = w > entry->SpaceLimit3 ? 20 : 14;
            else snapped = 8;
        } else {
            if (w <= entry->BarLimit1) snapped = 2;
            else if (w > entry->BarLimit2) snapped = w > entry->BarLimit3 ? 20 : 14;
            else snapped = 6;
        }
        line->Runs[i] = snapped;
    }
    // The extremes come first: BuildHistograms sizes its arrays by them and would otherwise still
    // reach to the old widest run.
    UpdateRunExtremes(line);
    BuildHistograms(line);
}

// Position is carried from call to call. With counts at 2, 3 and 7, a start at 2 gives the gap 4
// to 6, both ends inclusive, and leaves position at 7; the next call finds no gap. The gap outputs
// are written only on success.
int NextHistogramGap(int max, const std::uint16_t* histogram, int* position, int* gapStart, int* gapEnd) {
    int p = *position;
    if (p < 0) p = 0;
    if (p > max) return kNoHistogramGap;
    while (Count(histogram, max, p) != 0) {
        if (p >= max) {
            *position = p;
            return kNoHistogramGap;
        }
        ++p;
    }
    *gapStart = p;
    while (p <= max && Count(histogram, max, p) == 0) ++p;
    *gapEnd = p - 1;
    *position = p;
    return kOk;
}

int ClassifyWidths(CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    // Whatever an earlier peak estimate left is cleared, since ClassifyColour sets only the limits
    // it finds gaps for.
    entry->BarLimit1 = entry->BarLimit2 = entry->BarLimit3 = kNoLimit;
    entry->SpaceLimit1 = entry->SpaceLimit2 = entry->SpaceLimit3 = kNoLimit;
    entry->BarTypes = entry->BarClassCount = entry->SpaceClassCount = 0;
    entry->Confidence = 0xFFFF;
    const bool patch = PatchcodeOnly(*state);

    std::uint16_t* barLimits[3] = {&entry->BarLimit1, &entry->BarLimit2, &entry->BarLimit3};
    const int bars = ClassifyColour(line->BarHistogram, line->MinBarWidth, line->MaxBarWidth, barLimits,
                                    &entry->Confidence, false, patch);
    if (bars > 4) return kTooManyClasses;
    entry->BarClassCount = static_cast<std::uint16_t>(bars);

    std::uint16_t* spaceLimits[3] = {&entry->SpaceLimit1, &entry->SpaceLimit2, &entry->SpaceLimit3};
    int spaces = ClassifyColour(line->SpaceHistogram, line->MinSpaceWidth, line->MaxSpaceWidth, spaceLimits,
                                &entry->Confidence, patch, patch);
    // Too many space clusters are tolerated when the bars show one class: only the first gap then
    // counts, as a split into narrow and wide.
    if (spaces > 4) {
        if (bars != 1) return kTooManyClasses;
        spaces = 2;
        entry->SpaceLimit2 = entry->SpaceLimit3 = kNoLimit;
    }
    entry->SpaceClassCount = static_cast<std::uint16_t>(spaces);

    if (bars >= 2 && spaces >= 2) {
        entry->BarTypes = static_cast<std::uint16_t>(std::max(bars, spaces));
        return kOk;
    }
    // Code 39 style lines of ten elements per character: the character count
    // fixes how many narrow elements there are, which splits the colour that
    // showed only one class.
    const int elements = line->RunCount + 1;
    if ((state->SymbologyMask & 0x180) != 0 && elements % 10 == 0) {
        const int k = elements / 10;
        if (entry->SpaceClassCount == 2) {
            const int narrow = SumUpTo(line->SpaceHistogram, line->MaxSpaceWidth,
                                       std::min<int>(entry->SpaceLimit1, entry->MaxBar));
            // In Code 39 a letter or digit has two wide bars and one wide space. For 5 characters,
            // 19 narrow spaces therefore call for 15 narrow bars among the 25.
            const int target = narrow == 4 * k - 1 ? 3 * k : 4 * k;
            const int w = WidthReachingSum(line->BarHistogram, line->MaxBarWidth, entry->MaxBar, target);
            // Without an exact match the bars stay one class. A limit found this way rests on a
            // count and not on a gap, hence the zero confidence.
            if (w >= 0) {
                entry->BarLimit1 = static_cast<std::uint16_t>(w);
                ++entry->BarClassCount;
                entry->Confidence = 0;
            }
        }
        if (entry->BarClassCount == 2) {
            const int narrow = SumUpTo(line->BarHistogram, line->MaxBarWidth,
                                       std::min<int>(entry->BarLimit1, entry->MaxSpace));
            const int target = narrow == 4 * k ? 3 * k : 4 * k;
            const int w = WidthReachingSum(line->SpaceHistogram, line->MaxSpaceWidth, entry->MaxSpace, target);
            if (w >= 0) {
                entry->SpaceLimit1 = static_cast<std::uint16_t>(w);
                ++entry->SpaceClassCount;
                entry->Confidence = 0;
            }
        }
    }
    entry->BarTypes = std::max(entry->BarClassCount, entry->SpaceClassCount);
    return kOk;
}

void BuildWidthString(CodeEntry* entry, ScanLine* line) {
    entry->LineStartsOnBar = 1;
    if (entry->Widths == nullptr) return;
    // Terminated first, so that the return below leaves an empty string and not an old one.
    entry->Widths[0] = '\0';
    if (entry->BarTypes > 4) return;
    int n = RunsHeld(*line);
    // The string and its terminator must fit the entry's buffer, which is as
    // long as a decoding line's run buffer.
    if (n > line->Capacity - 1) n = line->Capacity - 1;
    int length = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint16_t w = line->Runs[i];
        const bool bar = i % 2 == 0;
        const std::uint16_t l1 = bar ? entry->BarLimit1 : entry->SpaceLimit1;
        const std::uint16_t l2 = bar ? entry->BarLimit2 : entry->SpaceLimit2;
        const std::uint16_t l3 = bar ? entry->BarLimit3 : entry->SpaceLimit3;
        char digit;
        // With two classes the upper limits are ignored. Otherwise limits 3, 7 and 11 turn widths
        // 3, 5, 9 and 12 into 1, 2, 3 and 4; bars and spaces have their own limits, so equal
        // widths can get different digits.
        if (entry->BarTypes <= 2) digit = w > l1 ? '2' : '1';
        else digit = w <= l1 ? '1' : (w <= l2 ? '2' : (w <= l3 ? '3' : '4'));
        entry->Widths[length++] = digit;
    }
    entry->Widths[length] = '\0';
}

}  // namespace talv::linear
