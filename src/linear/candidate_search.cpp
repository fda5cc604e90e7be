#include "linear/candidate_search.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "linear/bar_continuity.h"
#include "linear/pixel_walk.h"
#include "linear/run_scan.h"
#include "linear/search_position.h"
#include "linear/step_codes.h"
#include "runtime/shared_constants.h"

namespace talv::linear {

namespace {

constexpr int kFirstCapacity = 10;
constexpr int kFirstCapacityPatchcode = 5;
constexpr int kSecondCapacity = 100;
constexpr int kFurtherCapacity = 11;
// The edge drift between two search lines that marks skewed bars (about 7
// degrees at the default spacing).
constexpr double kSkewedDrift = 1.3;
// Around two agreeing search lines, room for the bars of a short code.
constexpr int kHintMargin = 48;

std::uint16_t ClampLength(long v) {
    return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

void PrepareLine(ScanLine* line, std::uint16_t* runs, int capacity, int role) {
    *line = ScanLine{};
    line->Runs = runs;
    line->Capacity = static_cast<std::uint16_t>(capacity);
    line->Role = static_cast<std::uint16_t>(role);
}

// Moves (x, y) over space pixels to the next bar pixel of the search raster.
// False when the raster is exhausted.
bool RasterToBar(const Raster& r, const RecognitionState& state, bool vertical, int step, int& x, int& y) {
    if (!vertical) {
        const int stopY = state.RoiBottom - 2 * std::abs(state.LineDy);
        if (x < r.Left) x = r.Left;
        if (y < r.Top) y = r.Top;
        for (;;) {
            if (x > r.Right) {
                x = r.Left;
                y += step;
                if (y > stopY) return false;
            }
            if (y > r.Bottom) return false;
            const std::uint8_t* row = r.Pixels + static_cast<std::ptrdiff_t>(y) * r.BytesPerLine;
            if (x <= r.Right) {
                // Spaces are passed a word at a time.
                if (r.IsBar(x, y)) return true;
                x = NextChangeInRow(row, r.BytesPerLine, x, r.Right, r.BarBit ^ 1u);
                if (x <= r.Right) return true;
            }
        }
    }
    const int stopX = state.RoiRight - 2 * std::abs(state.LineDx);
    if (x < r.Left) x = r.Left;
    if (y < r.Top) y = r.Top;
    for (;;) {
        if (y > r.Bottom) {
            y = r.Top;
            x += step;
            if (x > stopX || x > state.RoiRight) return false;
        }
        if (x > r.Right) return false;
        // The first bar pixel of the column from y on.
        if (r.IsBar(x, y)) return true;
        y = NextChangeInColumn(r.Pixels, r.BytesPerLine, x, y, r.Bottom, r.BarBit ^ 1u);
        if (y <= r.Bottom) return true;
    }
}

struct Alignment {
    int WindowStart = 0;   // index of the matching run of the second line
    int PixelOffset = 0;   // pixels of the second line before that run
    double Shift = 0.0;    // mean edge displacement
    long SumD = LONG_MAX;
};

// Compares `count` runs of a with the runs of b from bStart; false when a
// difference exceeds the tolerance.  Accumulates the displacement of b's
// edges (placed at bOrigin) against a's edges.
bool CompareRuns(const std::uint16_t* a, int count, const std::uint16_t* b, int bStart, long bOrigin,
                 int tolerance, long* sumD, long* edgeSum) {
    long ea = 0, eb = bOrigin;
    *sumD = 0;
    *edgeSum = 0;
    for (int m = 0; m < count; ++m) {
        const int d = std::abs(static_cast<int>(a[m]) - static_cast<int>(b[bStart + m]));
        if (d > tolerance) return false;
        *sumD += d;
        ea += a[m];
        eb += b[bStart + m];
        *edgeSum += eb - ea;
    }
    return true;
}

// The strokes of letters are thinner than most gaps between them, and the
// widest gap is twice the widest stroke or more; most of a code's spaces
// are no wider than its widest bar, or none is much wider.
bool BarLikeRuns(const ScanLine& line, int count) {
    int widestBar = 0, widestSpace = 0;
    count = std::min<int>(count, line.RunCount);
    const int firstSpace = line.FirstIsBar != 0 ? 1 : 0;
    for (int i = 1 - firstSpace; i < count; i += 2) widestBar = std::max<int>(widestBar, line.Runs[i]);
    int spaces = 0, narrow = 0;
    for (int i = firstSpace; i < count; i += 2, ++spaces) {
        narrow += line.Runs[i] <= widestBar ? 1 : 0;
        widestSpace = std::max<int>(widestSpace, line.Runs[i]);
    }
    return spaces > 0 && (2 * narrow >= spaces || widestSpace < 2 * widestBar);
}

bool ScanAccepted(int result, const ScanLine& line, const ScanLine& first) {
    return result == kOk || (result == kTooFewRuns && line.RunCount >= first.RunCount);
}

// Steps 2 to 7 of a candidate after its first line: second line, alignment,
// further lines, skew and start.  levelPair is set when only the first two
// lines agreed, on bars that stand upright.
int ConfirmCandidate(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, const Raster& r,
                     ScanLine& first, bool* levelPair) {
    const bool vertical = entry->Direction != 0;
    const bool patch = PatchcodeOnly(*state);
    std::uint16_t secondRuns[kSecondCapacity];
    ScanLine second;
    PrepareLine(&second, secondRuns, kSecondCapacity, 2);
    int along = vertical ? state->LineDy : state->LineDx;
    const int across = vertical ? state->LineDx : state->LineDy;
    const int firstAlong = vertical ? first.Y0 : first.X0;
    const int alongMin = vertical ? state->RoiTop : state->RoiLeft;
    if (firstAlong + along < alongMin) along = alongMin - firstAlong;
    second.X0 = static_cast<std::int16_t>(first.X0 + (vertical ? across : along));
    second.Y0 = static_cast<std::int16_t>(first.Y0 + (vertical ? along : across));
    const long alongSpan = 3L * std::abs(vertical ? state->LineDy : state->LineDx);
    second.MaxLength = ClampLength(alongSpan + first.Length + std::abs(along) * (patch ? 2 : 1));
    if (!r.Inside(second.X0, second.Y0)) return kRoiInverted;
    int result = ScanSearchLine(image, &second, entry, state);
    state->Work += second.Length / 4;
    if (!ScanAccepted(result, second, first)) return result == kOk ? kTooFewRuns : result;

    // Alignment of the first line with a same-colour window of the second.
    const int n1 = first.RunCount;
    const int n2 = second.RunCount;
    if (n1 == 0) return kWidthSpread;
    const int skip = first.FirstIsBar != second.FirstIsBar ? 1 : 0;
    const long base = skip ? second.Runs[0] : 0;
    Alignment best;
    long windowPixels = base;
    for (int j = 0; skip + j + n1 <= n2; j += 2) {
        const int start = skip + j;
        long sumD = 0, edgeSum = 0;
        if (CompareRuns(first.Runs, n1, second.Runs, start, along + windowPixels, state->RunTolerance, &sumD,
                        &edgeSum) &&
            sumD < best.SumD) {
            best.SumD = sumD;
            best.WindowStart = start;
            best.PixelOffset = static_cast<int>(windowPixels);
            best.Shift = static_cast<double>(edgeSum) / n1;
        }
        if (start + 1 >= n2) break;
        windowPixels += second.Runs[start] + second.Runs[start + 1];
    }
    if (best.SumD == LONG_MAX) return kCandidateRejected;
    long matchedLength = 0;
    for (int m = 0; m < n1; ++m) matchedLength += first.Runs[m];

    // Further lines, each predicted from the drift measured so far.
    int high = 0, low = INT_MAX;
    for (const ScanLine* l : {&first, &second}) {
        for (int v : {l->MaxBarWidth, l->MinBarWidth, l->MaxSpaceWidth, l->MinSpaceWidth}) {
            high = std::max(high, v);
            low = std::min(low, v);
        }
    }
    const int tolerance = std::min<int>(state->RunTolerance, (high - low) / 3);
    double shiftSum = best.Shift, lastShift = best.Shift, drift = 0.0;
    int agreeing = 2, lastAgreeing = 0;
    std::uint16_t furtherRuns[kFurtherCapacity];
    ScanLine further;
    for (int k = 3; k <= state->MaxLines; ++k) {
        drift += lastShift;
        const long offset = static_cast<long>(std::trunc(drift - 0.5)) + best.PixelOffset;
        PrepareLine(&further, furtherRuns, kFurtherCapacity, k);
        const long x = second.X0 + (vertical ? static_cast<long>(k - 2) * across : offset);
        const long y = second.Y0 + (vertical ? offset : static_cast<long>(k - 2) * across);
        if (x < INT16_MIN || x > INT16_MAX || y < INT16_MIN || y > INT16_MAX) break;
        further.X0 = static_cast<std::int16_t>(x);
        further.Y0 = static_cast<std::int16_t>(y);
        further.MaxLength = patch ? ClampLength(second.MaxLength + 1L) : ClampLength(matchedLength);
        if (!r.Inside(further.X0, further.Y0)) break;
        result = ScanSearchLine(image, &further, entry, state);
        state->Work += further.Length / 4;
        if (!ScanAccepted(result, further, first)) break;
        const int skipK = further.FirstIsBar ? 0 : 1;
        const int available = further.RunCount - skipK;
        int widest = 0, narrowest = INT_MAX;
        for (int i = 0; i < further.RunCount; ++i) {
            widest = std::max<int>(widest, further.Runs[i]);
            narrowest = std::min<int>(narrowest, further.Runs[i]);
        }
        // Uniform runs are a hatching, not a code (one-pixel modules with
        // two-pixel wide elements are not uniform); too few runs cannot be
        // compared.
        if ((widest - narrowest < 2 && widest < 2 * narrowest) || available < n1) continue;
        const long origin = static_cast<long>(std::trunc(lastShift - 0.5)) + (skipK ? further.Runs[0] : 0);
        long sumD = 0, edgeSum = 0;
        // Edges of this line (placed at origin) against those of the second line.
        if (!CompareRuns(second.Runs + best.WindowStart, n1, further.Runs, skipK, 0, tolerance, &sumD,
                         &edgeSum)) {
            continue;
        }
        // edgeSum holds this line's edges less the second line's, both from
        // their own starts.
        const double lineShift = static_cast<double>(origin * n1 + edgeSum) / n1;
        shiftSum += lineShift;
        lastShift = lineShift;
        ++agreeing;
        lastAgreeing = k;
    }
    const int minimum = patch ? 8 : state->MinLines;
    if (lastAgreeing < 3 || agreeing < minimum) {
        // Two lines agree on text as well; a third one is rarely text.
        // Two lines agree on text as well, whose strokes stand upright; two
        // whose edges drift apart cross bars skewed too far for more lines
        // to cross at this spacing, and are kept apart from the others.
        if (agreeing < 2) return kCandidateRejected;
        if (agreeing == 2 && std::fabs(best.Shift) < kSkewedDrift) {
            *levelPair = true;
            return kCandidateRejected;
        }
        const int margin = kHintMargin;
        const int box[4] = {std::min({first.X0, first.X1, second.X0, second.X1}) - margin,
                            std::min({first.Y0, first.Y1, second.Y0, second.Y1}) - margin,
                            std::max({first.X0, first.X1, second.X0, second.X1}) + margin,
                            std::max({first.Y0, first.Y1, second.Y0, second.Y1}) + margin};
        if (agreeing == 2) AddSkewHintBox(state, box[0], box[1], box[2], box[3]);
        else if ((state->SkewSearch == 0 || BarLikeRuns(first, n1)) &&
                 BarsContinue(r, vertical, first, across, along + best.PixelOffset)) {
            AddHintBox(state, box[0], box[1], box[2], box[3]);
        }
        return kCandidateRejected;
    }
    const double displacement = shiftSum / (agreeing - 1) * (lastAgreeing - 2);
    if (EstimateSkew(entry, state, displacement, lastAgreeing) != kOk) return kSkewTooLarge;
    FindCodeStart(image, entry, state, &second, best.PixelOffset);

    long barSum = 0, spaceSum = 0;
    int bars = 0, spaces = 0;
    for (int i = second.FirstIsBar ? 0 : 1, t = 0; i < n2; ++i, ++t) {
        if (t % 2 == 0) {
            barSum += second.Runs[i];
            ++bars;
        } else {
            spaceSum += second.Runs[i];
            ++spaces;
        }
    }
    entry->QuietBarLimit =
        bars ? ClampLength(static_cast<long>(std::trunc(barSum * 3.5 / bars + 1.0))) : std::uint16_t{0xFFFF};
    entry->QuietSpaceLimit = spaces ? ClampLength(static_cast<long>(std::trunc(spaceSum * 2.75 / spaces + 1.0)))
                                    : std::uint16_t{0xFFFF};
    return kOk;
}

// Whether the bar under (x, y) runs on for length pixels in direction dir
// (+1 or -1 along the bars: across the search lines), a pixel aside per
// pixel along at most, as a slight turn steps its edge.
bool BarRunsOn(const Raster& r, bool vertical, int x, int y, int dir, int length) {
    for (int d = 1; d <= length; ++d) {
        if (vertical) x += dir;
        else y += dir;
        bool on = false;
        for (const int s : {0, -1, 1}) {
            const int sx = vertical ? x : x + s, sy = vertical ? y + s : y;
            if (r.Inside(sx, sy) && r.IsBar(sx, sy)) {
                x = sx;
                y = sy;
                on = true;
                break;
            }
        }
        if (!on) return false;
    }
    return true;
}

// The raster meets upright bars up to a step less one past their end, so
// bars that hold three lines at the line spacing from their end on may show
// only two from the raster's row (bars 21 to 25 pixels tall at a spacing of
// 10 and a step of 5, as a symbol 40 pixels tall at 3 pixels per module is
// at 1.8).  Two level lines that agreed are then confirmed again from a
// first line moved back along the first bar towards its end (the lines run
// on from there the other way), as far as the bar goes within the step, when
// the bar runs on from there past the third line; the raster goes on from
// the first line as before.  Letters' strokes agree on two lines as well:
// runs whose spaces are wider than their bars, mostly, are not looked at
// again, nor are the lines of the skew search, as close as the strokes of a
// text line are tall.
int ConfirmFromBarEnd(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, const Raster& r,
                      const ScanLine& first, int step) {
    if (state->SkewSearch != 0 || !BarLikeRuns(first, first.RunCount)) return kCandidateRejected;
    const bool vertical = entry->Direction != 0;
    const int across = vertical ? state->LineDx : state->LineDy;
    const int back = across > 0 ? -1 : 1;
    int moved = 0;
    for (int d = 1; d < step; ++d) {
        const int x = first.X0 + (vertical ? back * d : 0);
        const int y = first.Y0 + (vertical ? 0 : back * d);
        if (!r.Inside(x, y) || !r.IsBar(x, y)) break;
        moved = d;
    }
    if (moved == 0) return kCandidateRejected;
    const int x0 = first.X0 + (vertical ? back * moved : 0);
    const int y0 = first.Y0 + (vertical ? 0 : back * moved);
    if (!BarRunsOn(r, vertical, x0, y0, -back, 2 * std::abs(across))) return kCandidateRejected;
    std::uint16_t runs[kFirstCapacity];
    ScanLine line;
    PrepareLine(&line, runs, first.Capacity, 1);
    line.X0 = static_cast<std::int16_t>(x0);
    line.Y0 = static_cast<std::int16_t>(y0);
    line.MaxLength = 0xFFFF;
    const int result = ScanSearchLine(image, &line, entry, state);
    state->Work += line.Length / 4;
    if (result != kOk) {
        // A rejected first line moves the raster's position; it stays.
        SetSearchPosition(entry, *image, first.X0, first.Y0);
        return result;
    }
    bool levelPair = false;
    return ConfirmCandidate(image, entry, state, r, line, &levelPair);
}

}  // namespace

int EstimateSkew(CodeEntry* entry, RecognitionState* state, double displacement, int n) {
    const bool vertical = entry->Direction != 0;
    const int spacing = vertical ? state->LineDx : state->LineDy;
    const double d = std::fabs(static_cast<double>(spacing) * (n - 2));
    if (d == 0.0) return kSkewTooLarge;
    double angle = std::atan(displacement / d);
    entry->AngleRad = angle;
    entry->AngleDeg = angle * runtime::kDegreesPerRadian;
    const double stored = state->StoredSkewLimit;
    const double limit = (stored >= 1.0 && stored <= 46.0) ? stored - 1.0 : 45.0;
    if (std::fabs(entry->AngleDeg) > limit) return kSkewTooLarge;
    if (!vertical) {
        if (angle < 0.0) angle += 6.28318530718;
    } else {
        angle = 1.570796326795 - angle;
    }
    entry->AngleRad = angle;
    entry->AngleDeg = angle * runtime::kDegreesPerRadian;
    const int a = static_cast<int>(std::trunc(entry->AngleDeg + 0.5));
    if (a < 45) entry->OrientationClass = 0;
    else if (a < 90) entry->OrientationClass = 3;
    else if (a < 135) entry->OrientationClass = 2;
    else if (a >= 315) entry->OrientationClass = 1;
    entry->AngleDeg = a;
    return kOk;
}

void FindCodeStart(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* second,
                   int offset) {
    long total = 0;
    for (int i = 0; i < second->RunCount && i < second->Capacity; ++i) total += second->Runs[i];
    entry->FarX = entry->FarY = 0;
    long x = second->X0, y = second->Y0;
    switch (entry->OrientationClass) {
        case 0:
            x += total - 1;
            entry->AngleRad += 3.14159265359;
            entry->AngleDeg += 180.0;
            break;
        case 1:
            x += offset;
            break;
        case 2:
            y += offset;
            entry->AngleRad += 3.14159265359;
            entry->AngleDeg += 180.0;
            break;
        default:
            y += total - 1;
            break;
    }
    entry->StartX = static_cast<std::uint16_t>(std::clamp(x, 0L, 65535L));
    entry->StartY = static_cast<std::uint16_t>(std::clamp(y, 0L, 65535L));
    if (entry->AcrossSteps == nullptr || entry->AcrossStepsBack == nullptr) return;
    MakeStepCodes(entry->AngleRad, kStepCodes, entry->AcrossSteps, nullptr, nullptr);
    ReverseStepCodes(entry);
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    int px = entry->StartX, py = entry->StartY;
    StepCursor steps{entry->AcrossSteps};
    while (r.Inside(px, py)) {
        if (!r.IsBar(px, py)) {
            entry->FarX = static_cast<std::uint16_t>(px);
            entry->FarY = static_cast<std::uint16_t>(py);
            return;
        }
        const int code = steps.Next();
        px += kStepDx[code];
        py += kStepDy[code];
    }
}

int FindCandidate(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state) {
    if (entry->ResumeY > state->RoiBottom || entry->ResumeX > state->RoiRight) return kOutsideRoi;
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    if (r.Left > r.Right || r.Top > r.Bottom) return kRoiExhausted;
    const bool vertical = entry->Direction != 0;
    const bool patch = PatchcodeOnly(*state);
    const int step = std::max<int>(1, state->SearchStep);
    int x = entry->ResumeX, y = entry->ResumeY;
    std::uint16_t firstRuns[kFirstCapacity];
    ScanLine first;
    for (;;) {
        if (WorkExhausted(*state)) return kRoiExhausted;
        if (!RasterToBar(r, *state, vertical, step, x, y)) return kRoiExhausted;
        SetSearchPosition(entry, *image, x, y);
        PrepareLine(&first, firstRuns, patch ? kFirstCapacityPatchcode : kFirstCapacity, 1);
        first.X0 = static_cast<std::int16_t>(x);
        first.Y0 = static_cast<std::int16_t>(y);
        first.MaxLength = 0xFFFF;  // the first line is ended by its runs and the region
        const int result = ScanSearchLine(image, &first, entry, state);
        state->Work += first.Length / 4;
        int nextX, nextY;
        if (result == kOutsideRoi) return kRoiExhausted;
        if (result != kOk) {
            nextX = entry->SearchX;
            nextY = entry->SearchY;
        } else {
            entry->ResumeX = static_cast<std::uint16_t>(first.X1);
            entry->ResumeY = static_cast<std::uint16_t>(first.Y1);
            bool levelPair = false;
            if (ConfirmCandidate(image, entry, state, r, first, &levelPair) == kOk) return kOk;
            if (levelPair && !patch && ConfirmFromBarEnd(image, entry, state, r, first, step) == kOk) return kOk;
            nextX = first.X1;
            nextY = first.Y1;
        }
        // The raster always moves on past the start of the rejected line.
        if (vertical ? (nextX < x || (nextX == x && nextY <= y)) : (nextY < y || (nextY == y && nextX <= x))) {
            if (vertical) nextY = y + 1;
            else nextX = x + 1;
            if (vertical) nextX = x;
            else nextY = y;
        }
        x = nextX;
        y = nextY;
    }
}

}  // namespace talv::linear
