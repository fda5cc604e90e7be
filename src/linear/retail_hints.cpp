// Drives the retail row scan: the boxes of a recognition call scanned
// within its pixel budget, the votes decoded with the check digit, and the
// symbols committed as entries (or written into the unknown entry over
// them); the add-ons beside the symbols read.
#include "linear/retail_scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "linear/pixel_walk.h"
#include "runtime/tracked_alloc.h"
#include "symbologies/dispatch.h"

namespace talv::linear {

namespace {

constexpr std::uint32_t kRetailMains = 0x1000 | 0x2000 | 0x4000 | 0x8000;

bool Overlaps(const std::uint16_t* corners, const RetailScanRead& read) {
    const int left = std::min({corners[0], corners[2], corners[4], corners[6]});
    const int right = std::max({corners[0], corners[2], corners[4], corners[6]});
    const int top = std::min({corners[1], corners[3], corners[5], corners[7]});
    const int bottom = std::max({corners[1], corners[3], corners[5], corners[7]});
    const int xs[4] = {read.FirstStart[0], read.FirstEnd[0], read.LastStart[0], read.LastEnd[0]};
    const int ys[4] = {read.FirstStart[1], read.FirstEnd[1], read.LastStart[1], read.LastEnd[1]};
    const int rl = *std::min_element(xs, xs + 4), rr = *std::max_element(xs, xs + 4);
    const int rt = *std::min_element(ys, ys + 4), rb = *std::max_element(ys, ys + 4);
    return rl <= right && left <= rr && rt <= bottom && top <= rb;
}

std::uint16_t Coordinate(int v) {
    return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF));
}

// Writes the read's box and direction into the entry: corners clockwise
// from the first guard on the first row.
void PlaceRead(const RetailScanRead& read, std::uint16_t readBackwards, CodeEntry* entry) {
    const int* points[4] = {read.FirstStart, read.FirstEnd, read.LastEnd, read.LastStart};
    for (int i = 0; i < 4; ++i) {
        entry->CornersBlack[2 * i] = entry->CornersWhite[2 * i] = Coordinate(points[i][0]);
        entry->CornersBlack[2 * i + 1] = entry->CornersWhite[2 * i + 1] = Coordinate(points[i][1]);
    }
    const int dx = read.FirstEnd[0] - read.FirstStart[0], dy = read.FirstEnd[1] - read.FirstStart[1];
    entry->Width = Coordinate(std::max(std::abs(dx), std::abs(dy)));
    entry->Height = Coordinate(std::max(std::abs(read.LastStart[0] - read.FirstStart[0]),
                                        std::abs(read.LastStart[1] - read.FirstStart[1])) + 1);
    // Reading direction: across the bars (from the first row's start to the
    // last's), the way the runs were read, turned when the decoder read them
    // reversed; counter-clockwise with y up.
    const double rx = read.FirstEnd[0] - read.FirstStart[0], ry = read.FirstEnd[1] - read.FirstStart[1];
    const double bx = read.LastStart[0] - read.FirstStart[0], by = read.LastStart[1] - read.FirstStart[1];
    double px = rx, py = ry;
    if (bx != 0.0 || by != 0.0) {
        px = by;
        py = -bx;
        if (px * rx + py * ry < 0) px = -px, py = -py;
    }
    double angle = std::atan2(-py, px) * 180.0 / 3.14159265358979323846;
    if (readBackwards != 0) angle += 180.0;
    while (angle < 0.0) angle += 360.0;
    while (angle >= 360.0) angle -= 360.0;
    entry->AngleDeg = angle;
    entry->AngleRad = angle * 3.14159265358979323846 / 180.0;
    entry->ReadBackwards = readBackwards;
    entry->WhiteBars = 0;
}

bool DecodeWidths(const char* widths, std::uint32_t mask, symbologies::LineResult* result) {
    const symbologies::LineView view{widths, kRetailFitRuns + 1, 4, 0, mask};
    return symbologies::DecodeMultiWidth(view, *result, nullptr) == 0 && (result->SymbologyType & mask) != 0 &&
           result->CheckOk != 0;
}

// Whether the digits picked are confirmed well enough for the check digit
// to stand behind them.  A digit is confirmed by most of the rows that read
// it voting for it, and by the mean widths reading it.  Every digit needs
// one of the two; at most one digit of an EAN 13 may lack the other, which
// the check digit then covers.  Rows can agree on a wrong digit (a print
// distorted alike on every row) and the mean can settle one the rows
// refuse: two such digits (a digit the check chose among candidates is
// one) pass a wrong check one time in ten.  UPC E (whose every digit its mean
// widths must settle) may also leave one digit to the rows' minority; EAN 8
// and the add-ons need both on every digit.  Where no row read a digit at
// all (modules under two pixels leave each row's distances ambiguous), the
// mean widths lying on the module grid of the whole symbol stand in for
// the rows: mean widths blended from rows of two different digits fall
// between the two grids.
bool Confirmed(const RetailScanRead& read, const int* pick) {
    const int digits = std::min(read.Digits, 12);
    const bool gridCounts =
        read.OnGrid && (read.Digits == 12 || read.Digits == 6) && std::all_of(pick, pick + digits, [](int k) {
            return k == 0;
        });
    int weak = 0;
    for (int d = 0; d < digits; ++d) {
        const int k = pick[d];
        const bool rows = 2 * read.Support[d][k] > read.Readers[d] || (gridCounts && read.Readers[d] == 0);
        const bool mean = k == 0 && read.MeanDeviation[d] >= 0.0f;
        if (!rows && !mean) return false;
        if (!rows || !mean) ++weak;
    }
    return weak <= (read.Digits == 12 || read.Digits == 6 ? 1 : 0);
}

// Decodes the read: its settled digits when they pass the decoder, else
// the one combination of the open digits' candidates that does; either only
// when confirmed.
bool DecodeRead(const RetailScanRead& read, std::uint32_t mask, symbologies::LineResult* result) {
    const int digits = std::min(read.Digits, 12);
    char widths[kRetailFitRuns + 1];
    int pick[12] = {};
    if (read.Settled && RetailReadWidths(read, pick, widths) && DecodeWidths(widths, mask, result)) {
        return Confirmed(read, pick);
    }
    int open[kRetailOpenDigits], openCount = 0;
    for (int d = 0; d < digits; ++d) {
        if (read.Choices[d][1] >= 0 && openCount < kRetailOpenDigits) open[openCount++] = d;
    }
    if (openCount == 0) return false;
    int passing = 0, passingCombination = -1;
    const int first = read.Settled ? 1 : 0;
    for (int combination = first; combination < (1 << openCount); ++combination) {
        for (int k = 0; k < openCount; ++k) pick[open[k]] = (combination >> k) & 1;
        symbologies::LineResult trial = *result;
        if (RetailReadWidths(read, pick, widths) && DecodeWidths(widths, mask, &trial)) {
            ++passing;
            passingCombination = combination;
        }
    }
    if (passing != 1) return false;
    for (int k = 0; k < openCount; ++k) pick[open[k]] = (passingCombination >> k) & 1;
    return Confirmed(read, pick) && RetailReadWidths(read, pick, widths) && DecodeWidths(widths, mask, result);
}


// Decodes the reads of one box scan and commits each symbol no entry holds
// yet: an unknown entry over it takes the read, else a new entry is added.
// Returns the symbols committed, or kRunBufferFull.
int CommitReads(image::ImgHnd* image, RecognitionState* state, const RetailScanRead* reads, int n,
                std::uint32_t mask, bool whiteBars) {
    int found = 0;
    std::vector<char> text(std::max<std::size_t>(EntryTextCapacity(*state), 1));
    for (int i = 0; i < n && state->EntryCount != state->MaxEntries; ++i) {
        symbologies::LineResult result{};
        result.Text = text.data();
        result.TextCapacity = text.size();
        if (!DecodeRead(reads[i], mask, &result)) continue;
        bool known = false;
        CodeEntry* unknown = nullptr;
        for (std::uint16_t e = 0; e < state->EntryCount && !known; ++e) {
            CodeEntry& entry = state->Entries[e];
            if (entry.SymbologyType == result.SymbologyType && entry.Text != nullptr &&
                std::strncmp(entry.Text, text.data(), text.size()) == 0) {
                known = true;
            } else if (Overlaps(entry.CornersBlack, reads[i])) {
                if (entry.SymbologyType != 0) known = true;
                else if (unknown == nullptr) unknown = &entry;
            }
        }
        if (known) continue;
        CodeEntry* target = unknown;
        CodeEntry* fresh = nullptr;
        if (target == nullptr) {
            fresh = static_cast<CodeEntry*>(runtime::TrackedAlloc(sizeof(CodeEntry)));
            if (fresh == nullptr) return kRunBufferFull;
            CreateCodeEntry(image, fresh, state);
            if (fresh->Text == nullptr) {
                FreeCodeEntry(fresh);
                return kRunBufferFull;
            }
            target = fresh;
        }
        std::memcpy(target->Text, text.data(), text.size());
        target->SymbologyType = result.SymbologyType;
        std::memcpy(target->SymbologyName, result.SymbologyName, sizeof target->SymbologyName);
        target->Confidence = result.Confidence;
        target->CheckOk = result.CheckOk;
        target->ElementCount = result.ElementCount;
        PlaceRead(reads[i], result.ReadBackwards, target);
        target->WhiteBars = whiteBars ? 1 : 0;
        ++found;
        if (fresh != nullptr) {
            if (CommitCodeEntry(image, &fresh, state, 0) == kRunBufferFull) return kRunBufferFull;
            FreeCodeEntry(fresh);
        }
    }
    return found;
}

constexpr int kReadsPerBox = 8;
// Slopes of the turned lines (tangents of 12 and 24 degrees), and the
// boxes small enough for them.
constexpr double kTurnedSlopes[4] = {0.2126, -0.2126, 0.4452, -0.4452};
constexpr std::int64_t kTurnedBoxPixels = 250000;
constexpr double kMaxAddOnTurn = 12.0;

}  // namespace

int ReadRetailHints(image::ImgHnd* image, const image::ImgHnd& pristine, RecognitionState* state,
                    const std::uint16_t (*hints)[4], int hintCount, std::int64_t* budget) {
    const std::uint32_t mask = state->SymbologyMask & kRetailMains;
    if (mask == 0 || hints == nullptr) return 0;
    // White bars only when asked for alone; the colour check of the passes
    // finds the white-bar symbols of a request for both.
    const bool whiteBars = state->BarColour == 1;
    int found = 0;
    RetailScanRead reads[kReadsPerBox];
    int width = 0, height = 0;
    UsableSize(pristine, width, height);
    for (int h = 0; h < hintCount && h < kHintBoxes; ++h) {
        const int box[4] = {hints[h][0], hints[h][1], hints[h][2], hints[h][3]};
        // The pixels a scan of the box reads (a large box on fewer lines).
        const std::int64_t area =
            static_cast<std::int64_t>(std::max(0, std::min(box[2], width - 1) - std::max(box[0], 0) + 1)) *
            std::max(0, std::min(box[3], height - 1) - std::max(box[1], 0) + 1);
        const std::int64_t cost = std::min(area, kRetailBoxPixels);
        for (const bool vertical : {false, true}) {
            if ((state->Orientation == 1 && !vertical) || (state->Orientation == 2 && vertical)) continue;
            if (*budget < cost) return found;
            *budget -= cost;
            int n = ScanRetailBox(pristine, box, vertical, 0.0, whiteBars, false, reads, kReadsPerBox);
            int committed = CommitReads(image, state, reads, n, mask, whiteBars);
            // Lines turned both ways for a small box that gave nothing:
            // short bars turned by more than they are tall against the
            // symbol's length leave no row across the whole symbol.
            for (int k = 0; committed == 0 && area <= kTurnedBoxPixels && k < 4 && *budget >= cost; ++k) {
                *budget -= cost;
                const double slope = kTurnedSlopes[k];
                n = ScanRetailBox(pristine, box, vertical, slope, whiteBars, false, reads, kReadsPerBox);
                committed = CommitReads(image, state, reads, n, mask, whiteBars);
            }
            if (committed == kRunBufferFull) return kRunBufferFull;
            found += committed;
        }
    }
    return found;
}

int ReadRetailAddOns(image::ImgHnd* image, const image::ImgHnd& pristine, RecognitionState* state) {
    constexpr std::uint32_t kAddOns = 0x10000 | 0x20000;
    const std::uint32_t mask = state->SymbologyMask & kAddOns;
    if (mask == 0) return 0;
    for (std::uint16_t e = 0; e < state->EntryCount; ++e) {
        if ((state->Entries[e].SymbologyType & kAddOns) != 0) return 0;
    }
    const std::uint16_t mains = state->EntryCount;
    int found = 0;
    RetailScanRead reads[kReadsPerBox];
    for (std::uint16_t e = 0; e < mains && e < state->EntryCount; ++e) {
        const CodeEntry& entry = state->Entries[e];
        if ((entry.SymbologyType & kRetailMains) == 0) continue;
        const std::uint16_t* c = entry.WhiteBars != 0 ? entry.CornersWhite : entry.CornersBlack;
        const int left = std::min({c[0], c[2], c[4], c[6]}), right = std::max({c[0], c[2], c[4], c[6]});
        const int top = std::min({c[1], c[3], c[5], c[7]}), bottom = std::max({c[1], c[3], c[5], c[7]});
        // Read along y when the symbol was (its bars lie across the columns).
        // Rows far from across the bars leave an add-on's short bars
        // through their ends, and a part of it followed by white looks
        // like a shorter add-on: only symbols near the axes are looked at.
        const double angle = std::fmod(entry.AngleDeg + 360.0, 180.0);
        const bool vertical = angle > 45.0 && angle < 135.0;
        const double off = std::fabs(vertical ? angle - 90.0 : (angle > 90.0 ? 180.0 - angle : angle));
        if (off > kMaxAddOnTurn) continue;
        const int length = vertical ? bottom - top : right - left;
        // A five-digit add-on with its gap is about 0.6 of an EAN 13 long.
        const int reach = 7 * length / 10, side = (vertical ? right - left : bottom - top) / 5;
        const int box[4] = {vertical ? left - side : left - reach, vertical ? top - reach : top - side,
                            vertical ? right + side : right + reach, vertical ? bottom + reach : bottom + side};
        const bool whiteBars = entry.WhiteBars != 0;
        const int n = ScanRetailBox(pristine, box, vertical, 0.0, whiteBars, true, reads, kReadsPerBox);
        const int committed = CommitReads(image, state, reads, n, mask, whiteBars);
        if (committed == kRunBufferFull) return kRunBufferFull;
        found += committed;
    }
    return found;
}

}  // namespace talv::linear
