// The row scan's windows, tracks and votes (the driving of boxes, the
// decoding and committing are in retail_hints.cpp).
#include "linear/retail_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "linear/pixel_walk.h"
#include "symbologies/retail_patterns.h"

namespace talv::linear {

namespace {

struct ScanLayout {
    int Elements;
    int LeftDigits;
    int RightDigits;
    int EndGuard;
    int Modules;
    // Quiet zone the window needs on each side, in modules: less than the
    // printed rule asks, for the check digit, the guards and the agreeing
    // rows stand behind every read; the image border counts as quiet.  The
    // shorter symbols need more than any space inside an EAN 13 (four
    // modules), so that half an EAN 13 is not taken for one of them.
    double Quiet;
    // A guard 1-1-2 and digits apart by a space and a bar, no end guard;
    // looked for beside a main symbol only.
    bool AddOn;
};

constexpr ScanLayout kScanLayouts[] = {
    {59, 6, 6, 3, 95, 3.0, false},  // EAN 13, UPC A
    {43, 4, 4, 3, 67, 5.0, false},  // EAN 8
    {33, 6, 0, 6, 51, 5.0, false},  // UPC E
    {31, 5, 0, 0, 47, 5.0, true},   // five-digit add-on
    {13, 2, 0, 0, 20, 5.0, true},   // two-digit add-on
};
constexpr int kLayoutCount = 5;

// A digit spans seven modules; a window whose digit lies this far off (in
// modules) has lost or gained an element there and is not the symbol.
constexpr double kDigitSpread = 2.0;
// Rows that must vote, and how far a digit's winner must lead.
constexpr int kMinWindows = 3;
constexpr int kMinDigitVotes = 2;
// How far (in modules) a digit's edge distances may lie from its pattern's
// on one row, and on the mean of the rows: rows of bars parallel to the
// pixel columns all round their edges alike, so a module of one and a half
// pixels can lose half of it on every row.
constexpr double kRowDeviation = 0.8;
constexpr double kMeanDeviation = 1.0;
constexpr double kUpcEDeviation = 0.6;
// How far (in modules) every edge of the mean widths may lie from the
// symbol's module grid for a UPC E digit farther from its pattern.
constexpr double kGridResidual = 0.35;
// Digits whose rows leave two candidates, of which the check digit may
// choose when exactly one combination passes it.
constexpr int kMaxOpenDigits = kRetailOpenDigits;
// Rows a symbol may lose between two that read it.
constexpr int kMaxRowGap = 20;
// Pixels the box is scanned in per direction at most; larger boxes are
// scanned on every second row or fewer.  Symbols followed at once: a
// texture that starts more is no page of retail symbols.
constexpr std::int64_t kPixelBudget = kRetailBoxPixels;
constexpr std::size_t kMaxTracks = 256;

struct Window {
    int Layout;
    bool Backwards;
    int Start, End;  // along the line, in pixels
    double Module;
    std::int8_t Digits[12];
    double Deviations[12];   // of each digit read, in modules
    std::uint16_t Runs[59];  // the window's elements, in reading order
};

struct Track {
    int Layout;
    bool Backwards;
    int Start, End, Row;
    int FirstRow, FirstStart, FirstEnd, LastStart, LastEnd;
    int Windows = 0;
    double Module;
    std::uint16_t Votes[12][20] = {};
    // Element widths summed over the windows: edges a pixel raster cuts
    // short on one row are recovered by the mean of many.
    double Sums[59] = {};
};

void AddVotes(const Window& w, Track* t) {
    const ScanLayout& l = kScanLayouts[w.Layout];
    for (int d = 0; d < l.LeftDigits + l.RightDigits; ++d) {
        if (w.Digits[d] >= 0) ++t->Votes[d][w.Digits[d]];
    }
    for (int i = 0; i < l.Elements; ++i) t->Sums[i] += w.Runs[i];
}

double PairOf(const std::uint16_t* w, int i, double module) {
    return (w[i] + w[i + 1]) / module;
}

bool GuardOk(const std::uint16_t* w, int count, double module) {
    for (int i = 0; i + 1 < count; ++i) {
        const double pair = PairOf(w, i, module);
        if (pair < 1.2 || pair > 2.8) return false;
    }
    return true;
}

double Sum(const std::uint16_t* w, int count) {
    double s = 0;
    for (int i = 0; i < count; ++i) s += w[i];
    return s;
}

// Reads one window starting on the guard's first bar at w; quietBefore and
// quietAfter are the spaces around it (-1 at the image border).  On the
// mean widths of many rows (averaged) the bar widths may decide between
// digits the distances leave close.
// Digit d of the window from its four elements at w.
bool ReadDigit(const std::uint16_t* w, bool startsOnBar, bool setAOnly, double barGain, double maxDeviation,
               bool averaged, int d, Window* out) {
    double deviation = 0;
    out->Digits[d] = static_cast<std::int8_t>(
        ClassifyRetailDigit(w, startsOnBar, setAOnly, barGain, maxDeviation, averaged, &deviation));
    out->Deviations[d] = deviation;
    return out->Digits[d] >= 0;
}

bool ReadAddOnWindow(const std::uint16_t* w, const ScanLayout& l, int quietBefore, int quietAfter,
                     double maxDeviation, bool averaged, Window* out) {
    const double module = Sum(w, l.Elements) / l.Modules;
    if (module < 0.9) return false;
    if (quietBefore >= 0 && quietBefore < l.Quiet * module) return false;
    if (quietAfter >= 0 && quietAfter < l.Quiet * module) return false;
    const double first = PairOf(w, 0, module), second = PairOf(w, 1, module);
    if (first < 1.2 || first > 2.8 || second < 2.2 || second > 3.8) return false;
    // The guard's bar and space and each separator are one module each:
    // their differences tell the ink spread.
    double gain = static_cast<double>(w[0]) - w[1];
    for (int d = 1; d < l.LeftDigits; ++d) {
        const int separator = 6 * d + 1;
        if (!GuardOk(w + separator, 2, module)) return false;
        gain += static_cast<double>(w[separator + 1]) - w[separator];
    }
    gain /= l.LeftDigits;
    int read = 0;
    for (int d = 0; d < l.LeftDigits; ++d) {
        const int at = 3 + 6 * d;
        if (std::fabs(Sum(w + at, 4) / module - 7.0) > kDigitSpread) return false;
        if (ReadDigit(w + at, false, false, gain, maxDeviation, averaged, d, out)) ++read;
    }
    out->Module = module;
    return 2 * read >= l.LeftDigits;
}

bool ReadWindow(const std::uint16_t* w, const ScanLayout& l, int quietBefore, int quietAfter, double maxDeviation,
                bool averaged, Window* out) {
    if (l.AddOn) return ReadAddOnWindow(w, l, quietBefore, quietAfter, maxDeviation, averaged, out);
    const double module = Sum(w, l.Elements) / l.Modules;
    if (module < 0.9) return false;
    if (quietBefore >= 0 && quietBefore < l.Quiet * module) return false;
    if (quietAfter >= 0 && quietAfter < l.Quiet * module) return false;
    const int centre = 3 + 4 * l.LeftDigits;
    const int end = l.RightDigits > 0 ? centre + 5 + 4 * l.RightDigits : centre;
    if (!GuardOk(w, 3, module) || !GuardOk(w + end, l.EndGuard, module)) return false;
    if (l.RightDigits > 0 && !GuardOk(w + centre, 5, module)) return false;
    // Ink spread from the guards: bars less spaces, all one module.
    double bars = 0, spaces = 0;
    int barCount = 0, spaceCount = 0;
    const auto guard = [&](int at, int count, bool startsOnBar) {
        for (int i = 0; i < count; ++i) {
            if ((i % 2 == 0) == startsOnBar) bars += w[at + i], ++barCount;
            else spaces += w[at + i], ++spaceCount;
        }
    };
    guard(0, 3, true);
    if (l.RightDigits > 0) guard(centre, 5, false);
    guard(end, l.EndGuard, l.EndGuard == 3);
    const double barGain = bars / barCount - spaces / spaceCount;
    int read = 0;
    const int digits = l.LeftDigits + l.RightDigits;
    for (int d = 0; d < digits; ++d) {
        const bool right = d >= l.LeftDigits;
        const int at = right ? centre + 5 + 4 * (d - l.LeftDigits) : 3 + 4 * d;
        const double span = Sum(w + at, 4) / module;
        if (std::fabs(span - 7.0) > kDigitSpread) return false;
        // Right-hand digits, EAN 8's left ones and EAN 13's first are
        // all of set A (in the right-hand colours).
        const bool setAOnly = right || l.RightDigits == 4 || (d == 0 && l.RightDigits == 6);
        if (ReadDigit(w + at, right, setAOnly, barGain, maxDeviation, averaged, d, out)) ++read;
    }
    out->Module = module;
    // A window that reads fewer than half its digits is more likely text.
    return 2 * read >= digits;
}

// The runs of one line of the box, first a space (of width 0 when the line
// starts on a bar): along the scan axis from `from` to `to`, at `line` plus
// slope times the distance along it across, for as long as that lies in
// [acrossMin, acrossMax].  Returns where along the runs start (or -1 when
// the line never enters the box); *end is where they stop.
int LineRuns(const Raster& r, bool vertical, int line, double slope, int from, int to, int acrossMin, int acrossMax,
             std::vector<std::uint16_t>* runs, int* end) {
    runs->clear();
    bool bar = false;
    int width = 0, start = -1;
    *end = -1;
    // The line's position across in 16.16 fixed point, rounded.
    const std::int64_t stepAcross = std::llround(slope * 65536.0);
    std::int64_t acrossFixed = static_cast<std::int64_t>(line) * 65536 + 32768;
    // A row of bytes of one colour is passed eight pixels at a time.
    const bool plainRow = !vertical && stepAcross == 0 && line >= acrossMin && line <= acrossMax;
    const std::uint8_t* row = plainRow ? r.Pixels + static_cast<std::ptrdiff_t>(line) * r.BytesPerLine : nullptr;
    for (int p = from; p <= to; ++p, acrossFixed += stepAcross) {
        if (row != nullptr && (p & 7) == 0 && p + 7 <= to && start >= 0) {
            const std::uint8_t same = (bar ? r.BarBit : 1u - r.BarBit) != 0 ? 0xFF : 0x00;
            if (row[p >> 3] == same) {
                width += 8;
                *end = p + 7;
                p += 7;
                continue;
            }
        }
        const int across = static_cast<int>(acrossFixed >> 16);
        if (across < acrossMin || across > acrossMax) {
            if (start >= 0) break;
            continue;
        }
        if (start < 0) start = p;
        *end = p;
        const bool isBar = vertical ? r.IsBar(across, p) : r.IsBar(p, across);
        if (isBar != bar) {
            runs->push_back(static_cast<std::uint16_t>(std::min(width, 0xFFFF)));
            width = 0;
            bar = isBar;
        }
        ++width;
    }
    if (start >= 0) runs->push_back(static_cast<std::uint16_t>(std::min(width, 0xFFFF)));
    return start;
}

// A cheap look before any window is measured: the space before the guard
// holds two of the guard's modules (from its three elements' sum) unless
// the line starts at the border.  Ink spread and erosion make the guard's
// elements too unlike each other for more.
bool MayStartSymbol(const std::uint16_t* w, int available, int before) {
    if (available < 13) return false;
    const int guard = w[0] + w[1] + w[2];
    return before < 0 || 3 * before >= 2 * guard;
}

// Every window of one line, read both ways for UPC E (whose guards differ).
void LineWindows(const std::vector<std::uint16_t>& runs, bool startBorder, bool endBorder, int from, bool addOns,
                 std::vector<Window>* windows) {
    windows->clear();
    const int n = static_cast<int>(runs.size());
    std::vector<int> position(static_cast<std::size_t>(n) + 1);
    position[0] = from;
    for (std::size_t i = 0; i < runs.size(); ++i) position[i + 1] = position[i] + runs[i];
    std::vector<std::uint16_t> reversed(runs.rbegin(), runs.rend());
    for (const bool backwards : {false, true}) {
        const std::vector<std::uint16_t>& w = backwards ? reversed : runs;
        const bool firstBorder = backwards ? endBorder : startBorder;
        const bool lastBorder = backwards ? startBorder : endBorder;
        // Bars sit at odd indices forward; reversed, at n - 1 - odd.
        const int firstBar = backwards ? (n % 2 == 0 ? 0 : 1) : 1;
        for (int i = firstBar; i < n; i += 2) {
            if (w[static_cast<std::size_t>(i)] == 0) continue;
            const int before = i == 0 || (i == 1 && w[0] == 0) ? -1 : w[static_cast<std::size_t>(i) - 1];
            const bool beforeBorder = (i <= 1) && firstBorder;
            if (before < 0 && !beforeBorder) continue;
            if (!MayStartSymbol(w.data() + i, n - i, beforeBorder ? -1 : before)) continue;
            for (int k = 0; k < kLayoutCount; ++k) {
                const ScanLayout& l = kScanLayouts[k];
                if (l.AddOn != addOns || (backwards && l.EndGuard == 3)) continue;
                if (i + l.Elements > n) continue;
                const int after = i + l.Elements;
                const bool afterBorder = after >= n - 1 && lastBorder;
                if (after >= n && !afterBorder) continue;
                const int quietBefore = beforeBorder ? -1 : before;
                const int quietAfter = afterBorder ? -1 : w[static_cast<std::size_t>(after)];
                Window window{};
                if (!ReadWindow(w.data() + i, l, quietBefore, quietAfter, kRowDeviation, false, &window)) continue;
                window.Layout = k;
                std::copy(w.data() + i, w.data() + i + l.Elements, window.Runs);
                window.Backwards = backwards;
                const int a = backwards ? n - (i + l.Elements) : i;
                const int b = a + l.Elements;
                window.Start = position[static_cast<std::size_t>(a)];
                window.End = position[static_cast<std::size_t>(b)] - 1;
                windows->push_back(window);
            }
        }
    }
}

void AddToTracks(const Window& w, int row, int step, std::vector<Track>* tracks) {
    for (Track& t : *tracks) {
        if (t.Layout != w.Layout || t.Backwards != w.Backwards) continue;
        const int gap = row - t.Row;
        if (gap > kMaxRowGap * step) continue;
        // Skew moves both ends alike from row to row.
        const double tolerance = 2.0 * w.Module + gap;
        if (std::abs(w.Start - t.Start) > tolerance || std::abs(w.End - t.End) > tolerance) continue;
        t.Start = t.LastStart = w.Start;
        t.End = t.LastEnd = w.End;
        t.Row = row;
        ++t.Windows;
        t.Module += w.Module;
        AddVotes(w, &t);
        return;
    }
    if (tracks->size() >= kMaxTracks) return;
    Track t{};
    t.Layout = w.Layout;
    t.Backwards = w.Backwards;
    t.Start = t.FirstStart = t.LastStart = w.Start;
    t.End = t.FirstEnd = t.LastEnd = w.End;
    t.Row = t.FirstRow = row;
    t.Windows = 1;
    t.Module = w.Module;
    AddVotes(w, &t);
    tracks->push_back(t);
}

// Whether the track's mean element widths hold the first choices' module
// widths edge by edge: modules under two pixels round every edge to the
// raster, which leaves a digit's own distances up to two thirds of a module
// off while each edge stays within half a pixel of the symbol's grid.
bool OnModuleGrid(const Track& t, const RetailScanRead& read) {
    const ScanLayout& l = kScanLayouts[t.Layout];
    int pick[12] = {};
    char modules[kRetailFitRuns + 1];
    if (!RetailReadWidths(read, pick, modules)) return false;
    double widths[59];
    for (int i = 0; i < l.Elements; ++i) widths[i] = t.Sums[i] / t.Windows;
    return RetailGridResidual(widths, l.Elements, modules) <= kGridResidual;
}

// The digits of a track: a digit is settled as the one its mean element
// widths show, when a row read it as well or no row read any, else as the
// clear winner of the rows' votes.  A class that a fair share of the rows
// read against the settled one, or the two best of a digit not settled,
// stand as its alternatives.  False when a digit has no candidate or more
// than kMaxOpenDigits have two.
bool VoteDigits(const Track& t, RetailScanRead* read) {
    const ScanLayout& l = kScanLayouts[t.Layout];
    // The mean widths in sixteenths of a pixel.
    std::uint16_t mean[59];
    for (int i = 0; i < l.Elements; ++i) {
        const double v = 16.0 * t.Sums[i] / t.Windows;
        if (v > 65535.0) return false;
        mean[i] = static_cast<std::uint16_t>(v + 0.5);
    }
    Window averaged{};
    std::fill(averaged.Digits, averaged.Digits + 12, std::int8_t{-1});
    ReadWindow(mean, l, -1, -1, kMeanDeviation, true, &averaged);
    read->Layout = t.Layout;
    read->Digits = l.LeftDigits + l.RightDigits;
    read->Settled = true;
    int open = 0;
    bool needsGrid = false;
    int rivals[12] = {};  // votes of a settled digit's alternative
    for (int d = 0; d < l.LeftDigits + l.RightDigits; ++d) {
        int order[20];
        for (int c = 0; c < 20; ++c) order[c] = c;
        std::stable_sort(order, order + 20, [&](int a, int b) { return t.Votes[d][a] > t.Votes[d][b]; });
        const int best = order[0], bestVotes = t.Votes[d][best], second = t.Votes[d][order[1]];
        const int fromMean = averaged.Digits[d];
        int settled = -1;
        if (fromMean >= 0 && (bestVotes == 0 || t.Votes[d][fromMean] > 0)) {
            settled = fromMean;
        } else if (fromMean < 0 && bestVotes >= kMinDigitVotes && bestVotes > 2 * second) {
            settled = best;
        }
        std::int8_t* choice = read->Choices[d];
        choice[0] = choice[1] = -1;
        if (settled >= 0) {
            choice[0] = static_cast<std::int8_t>(settled);
            const int rival = settled == best ? order[1] : best;
            const int rivalVotes = t.Votes[d][rival];
            if (rivalVotes >= kMinDigitVotes && 20 * rivalVotes >= t.Windows) {
                choice[1] = static_cast<std::int8_t>(rival);
            }
        } else {
            read->Settled = false;
            if (fromMean >= 0) choice[0] = static_cast<std::int8_t>(fromMean);
            for (int k = 0; k < 2 && choice[1] < 0; ++k) {
                const int c = order[k];
                if (t.Votes[d][c] < kMinDigitVotes || c == choice[0]) continue;
                if (choice[0] < 0) choice[0] = static_cast<std::int8_t>(c);
                else choice[1] = static_cast<std::int8_t>(c);
            }
            if (choice[0] < 0) return false;
        }
        // UPC E and the add-ons have no check digit of their own, only the
        // parity of their digits: each must be settled by its mean widths,
        // near its pattern (or, farther, on a symbol whose every edge the
        // module grid holds).
        if (l.RightDigits == 0 && (settled < 0 || settled != fromMean)) return false;
        // A two-digit add-on's parities check its value only mod 4, which a
        // digit bent into its neighbour of the other set (B 4 into A 3)
        // passes one time in four: its every edge must lie on the grid.
        if (l.RightDigits == 0 && (averaged.Deviations[d] > kUpcEDeviation || l.LeftDigits == 2)) needsGrid = true;
        if (l.RightDigits == 0) choice[1] = -1;
        if (choice[1] >= 0) {
            if (settled < 0) ++open;
            rivals[d] = settled < 0 ? 0 : t.Votes[d][choice[1]];
        }
    }
    if (open > kMaxOpenDigits) return false;
    read->OnGrid = OnModuleGrid(t, *read);
    if (needsGrid && !read->OnGrid) return false;
    // What confirms each digit, for the decode to weigh.
    for (int d = 0; d < l.LeftDigits + l.RightDigits; ++d) {
        int readers = 0;
        for (int c = 0; c < 20; ++c) readers += t.Votes[d][c];
        read->Readers[d] = static_cast<std::uint16_t>(readers);
        for (int k = 0; k < 2; ++k) {
            const int c = read->Choices[d][k];
            read->Support[d][k] = c < 0 ? 0 : t.Votes[d][c];
        }
        const bool fromMean = averaged.Digits[d] >= 0 && averaged.Digits[d] == read->Choices[d][0];
        read->MeanDeviation[d] = fromMean ? static_cast<float>(averaged.Deviations[d]) : -1.0f;
    }
    // The settled digits' strongest rivals fill the open places left.
    for (;;) {
        int strongest = -1;
        for (int d = 0; d < l.LeftDigits + l.RightDigits; ++d) {
            if (rivals[d] > 0 && (strongest < 0 || rivals[d] > rivals[strongest])) strongest = d;
        }
        if (strongest < 0) break;
        rivals[strongest] = 0;
        if (open < kMaxOpenDigits) ++open;
        else read->Choices[strongest][1] = -1;
    }
    return true;
}

// A track of a shorter symbol over rows and pixels an EAN 13 track (or a
// five-digit add-on's) holds is a part of that symbol.
bool PartOfLonger(const Track& t, const std::vector<Track>& tracks) {
    const int longer = t.Layout == 4 ? 3 : 0;
    if (t.Layout == 0 || t.Layout == 3) return false;
    for (const Track& o : tracks) {
        if (o.Layout != longer || o.Windows < kMinWindows) continue;
        if (o.FirstRow <= t.Row && t.FirstRow <= o.Row && o.Start <= t.End && t.Start <= o.End) return true;
    }
    return false;
}

}  // namespace

bool RetailReadWidths(const RetailScanRead& read, const int* pick, char* out) {
    const ScanLayout& l = kScanLayouts[read.Layout];
    int length = 0;
    const auto put = [&](std::string_view s) {
        std::memcpy(out + length, s.data(), s.size());
        length += static_cast<int>(s.size());
    };
    put(l.AddOn ? "112" : "111");
    for (int d = 0; d < l.LeftDigits + l.RightDigits; ++d) {
        if (l.AddOn && d > 0) put("11");
        const int c = read.Choices[d][pick[d]];
        if (c < 0) return false;
        put(c < 10 ? symbologies::kSetA[static_cast<std::size_t>(c)]
                   : symbologies::kSetB[static_cast<std::size_t>(c - 10)]);
        if (d + 1 == l.LeftDigits && l.RightDigits > 0) put("11111");
    }
    put(std::string_view("111111", static_cast<std::size_t>(l.EndGuard)));
    out[length] = '\0';
    return true;
}

int ScanRetailBox(const image::ImgHnd& image, const int box[4], bool vertical, double slope, bool whiteBars,
                  bool addOns, RetailScanRead* reads, int capacity) {
    int width = 0, height = 0;
    UsableSize(image, width, height);
    if (width <= 0 || height <= 0 || reads == nullptr || capacity <= 0) return 0;
    Raster r;
    r.Pixels = image.Pixels;
    r.BytesPerLine = image.BytesPerLine;
    r.Left = 0;
    r.Top = 0;
    r.Right = width - 1;
    r.Bottom = height - 1;
    r.BarBit = whiteBars ? 1u : 0u;
    const int left = std::clamp(box[0], 0, width - 1), right = std::clamp(box[2], 0, width - 1);
    const int top = std::clamp(box[1], 0, height - 1), bottom = std::clamp(box[3], 0, height - 1);
    if (left >= right || top >= bottom) return 0;
    const int acrossMin = vertical ? left : top, acrossMax = vertical ? right : bottom;
    const int from = vertical ? top : left, to = vertical ? bottom : right;
    const int alongLast = (vertical ? height : width) - 1;
    // Slanted lines start above (or below) the box to cross all of it.
    const int reach = static_cast<int>(std::ceil(std::fabs(slope) * (to - from)));
    const int lineFrom = slope > 0 ? acrossMin - reach : acrossMin, lineTo = slope < 0 ? acrossMax + reach : acrossMax;
    const std::int64_t area = static_cast<std::int64_t>(right - left + 1) * (bottom - top + 1);
    const int step = static_cast<int>(std::max<std::int64_t>(1, (area + kPixelBudget - 1) / kPixelBudget));

    std::vector<std::uint16_t> runs;
    std::vector<Window> windows;
    std::vector<Track> tracks;
    for (int line = lineFrom; line <= lineTo; line += step) {
        int end = 0;
        const int start = LineRuns(r, vertical, line, slope, from, to, acrossMin, acrossMax, &runs, &end);
        if (start < 0) continue;
        LineWindows(runs, start == 0, end == alongLast, start, addOns, &windows);
        for (const Window& w : windows) AddToTracks(w, line, step, &tracks);
    }
    int count = 0;
    for (const Track& t : tracks) {
        if (count == capacity) break;
        if (t.Windows < kMinWindows || PartOfLonger(t, tracks)) continue;
        RetailScanRead& read = reads[count];
        if (!VoteDigits(t, &read)) continue;
        read.Vertical = vertical;
        read.Backwards = t.Backwards;
        read.Rows = t.Windows;
        // Backwards windows start at the end guard's far side.
        const int firstA = t.Backwards ? t.FirstEnd : t.FirstStart, firstB = t.Backwards ? t.FirstStart : t.FirstEnd;
        const int lastA = t.Backwards ? t.LastEnd : t.LastStart, lastB = t.Backwards ? t.LastStart : t.LastEnd;
        const auto set = [&](int* p, int along, int line) {
            const int across = line + static_cast<int>(std::lround(slope * (along - from)));
            p[0] = vertical ? across : along;
            p[1] = vertical ? along : across;
        };
        set(read.FirstStart, firstA, t.FirstRow);
        set(read.FirstEnd, firstB, t.FirstRow);
        set(read.LastStart, lastA, t.Row);
        set(read.LastEnd, lastB, t.Row);
        ++count;
    }
    return count;
}

}  // namespace talv::linear
