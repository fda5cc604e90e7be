/*
 * Measures a candidate in two stages: first the run widths on one line across it, then the box
 * around it. MeasureCode scans forward from the start point, lets ExtendStartBackwards append what
 * lies behind it, and turns the runs into a width string. TraceCodeBox then shifts the line
 * between start and end point sideways along the bars, both ways, until too little pattern is
 * left, and takes the corners from where it stopped. The stages share the CodeEntry: the backward
 * extension moves StartX/StartY and sets ElementCount, which the tracing reads, so measuring comes
 * first.
 */
#include "linear/code_measure.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "linear/code128_width_fit.h"
#include "linear/pixel_walk.h"
#include "linear/step_codes.h"
#include "linear/width_classes.h"

namespace talv::linear {

namespace {

// Saturates instead of wrapping: a run of 65540 pixels is stored as 65535, where a plain cast
// would make it 4.
std::uint16_t ClampWidth(long w) { return static_cast<std::uint16_t>(w > 0xFFFF ? 0xFFFF : w); }

std::uint16_t RefWidth(float sum, float count, double factor) {
    const double v = std::trunc(static_cast<double>(sum) / static_cast<double>(count) * factor + 0.5);
    if (!(v >= 0.0)) return 0;
    return v > 65535.0 ? 0xFFFF : static_cast<std::uint16_t>(v);
}

// Signed ints, unlike the 16-bit fields of the entry, so that a step off the left or top border
// gives a negative coordinate that the region test can reject.
struct Point {
    int X = 0, Y = 0;
    bool operator==(const Point&) const = default;
};

// Follows the code along its bars with `along` until a walk across from the
// moving start point no longer finds both bars and spaces.
// A step to p leaves the region where the region reaches the image border
// (the default region keeps one pixel off each border).
bool AtImageEdge(const Raster& r, int width, int height, const Point& p) {
    // A side of the region counts as lying on the image border with at most one pixel left between
    // them. With a width of 100, a region whose Right is 98 or 99 qualifies.
    return (p.X < r.Left && r.Left <= 1) || (p.Y < r.Top && r.Top <= 1) || (p.X > r.Right && r.Right >= width - 2) ||
           (p.Y > r.Bottom && r.Bottom >= height - 2);
}

// The walk across the code from each point along it takes the same steps:
// their offsets, as bit positions in the image, are laid out once, and a
// walk that stays inside the region reads its pixels without the region
// test and the step arithmetic.
constexpr int kFastSpan = 2048;

// The offsets hold for one step buffer and one BytesPerLine, and for walks that begin at the first
// step code. TraceSide builds the table once per side and adds the bit position of the current
// start point.
struct AcrossWalk {
    int Count = 0;  // pixels of a walk (0: too wide, every walk the slow way)
    int MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
    std::int64_t Bits[kFastSpan];  // 64-bit: a bit index passes 2^31 on large pages

    AcrossWalk(const Raster& r, const std::uint8_t* codes, int width) {
        const int n = std::max(width, 1);
        // Count stays 0 here, which makes Inside false, so TraceSide walks pixel by pixel and the
        // fixed table is not overrun.
        if (n > kFastSpan) return;
        StepCursor across{codes};
        int x = 0, y = 0;
        for (int k = 0; k < n; ++k) {
            if (k > 0) {
                const int code = across.Next();
                x += kStepDx[code];
                y += kStepDy[code];
            }
            MinX = std::min(MinX, x), MaxX = std::max(MaxX, x);
            MinY = std::min(MinY, y), MaxY = std::max(MaxY, y);
            // With 10 bytes per line, the offset (3, -1) becomes -80 + 3 = -77 bits. Negative
            // offsets are fine, because the position of the start point is added before a pixel is
            // read.
            Bits[k] = static_cast<std::int64_t>(y) * r.BytesPerLine * 8 + x;
        }
        Count = n;
    }
    // Tests two opposite corners of the walk's bounding box, which is enough for a rectangular
    // region. The box may stick out although the path itself does not; the slow walk then takes
    // over and counts the same pixels.
    bool Inside(const Raster& r, int x, int y) const {
        return Count > 0 && r.Inside(x + MinX, y + MinY) && r.Inside(x + MaxX, y + MaxY);
    }
};

// Moves s and e in lockstep along the bars and repeats the walk across from s at each stop. When
// the pattern ends, they stand on the first line that failed, one step past the last good one; if
// the first walk fails, they have not moved. walked returns the pixels examined, as a measure of
// work.
int TraceSide(const Raster& r, const image::ImgHnd& image, const CodeEntry& entry, const std::uint8_t* along,
              int limit, Point* s, Point* e, std::uint64_t& walked) {
    StepCursor alongSteps{along};
    const int width = entry.Width;
    const AcrossWalk walk(r, entry.AcrossSteps, width);
    for (;;) {
        int bars = 0, spaces = 0, examined = 0;
        bool inside = false;
        // Counts one pixel of the walk; true when the walk ends with it.
        const auto count = [&](bool bar) {
            if (bar) ++bars;
            else ++spaces;
            ++examined;
            // The length test comes before the limits, so both limits must be passed within the
            // first width - 1 pixels. It also keeps the fast loop within the offsets laid out in
            // the table.
            if (examined >= width) return true;
            inside = bars > limit && spaces > limit;
            return inside;
        };
        if (walk.Inside(r, s->X, s->Y)) {
            const std::int64_t origin = static_cast<std::int64_t>(s->Y) * r.BytesPerLine * 8 + s->X;
            for (int k = 0;; ++k) {
                const std::int64_t bit = origin + walk.Bits[k];
                // The leftmost pixel of a byte is its highest bit: bit position 13 is byte 1,
                // shifted right by 7 - 5 = 2.
                if (count(((r.Pixels[static_cast<std::ptrdiff_t>(bit >> 3)] >> (7 - (bit & 7))) & 1u) == r.BarBit)) break;
            }
        } else {
            StepCursor across{entry.AcrossSteps};
            int px = s->X, py = s->Y;
            // Pixels beyond the region count as background.
            while (!count(r.Inside(px, py) && r.IsBar(px, py))) {
                const int code = across.Next();
                px += kStepDx[code];
                py += kStepDy[code];
            }
        }
        walked += static_cast<std::uint64_t>(examined);
        if (!inside) return kOk;
        const int code = alongSteps.Next();
        const Point ns{s->X + kStepDx[code], s->Y + kStepDy[code]};
        const Point ne{e->X + kStepDx[code], e->Y + kStepDy[code]};
        // Both ends are tested before either is moved, so on leaving the region s and e keep their
        // last position inside it.
        if (!r.Inside(ns.X, ns.Y) || !r.Inside(ne.X, ne.Y)) {
            // Bars that run to the edge of a cropped image end there: the
            // box closes on the last line inside. Elsewhere the code runs
            // out of the region and is not taken.
            int width = 0, height = 0;
            UsableSize(image, width, height);
            return AtImageEdge(r, width, height, ns) || AtImageEdge(r, width, height, ne) ? kOk : kTraceLeftRoi;
        }
        *s = ns;
        *e = ne;
    }
}

bool Above(const std::uint16_t* c, int a, int b) {
    // Corner a lies above corner b: smaller y, or equal y and smaller x.
    return c[2 * a + 1] < c[2 * b + 1] || (c[2 * a + 1] == c[2 * b + 1] && c[2 * a] < c[2 * b]);
}

}  // namespace

// Walks from the start point against the reading direction and appends the runs behind the forward
// ones, nearest to the start first. The array therefore holds the forward runs followed by the
// backward runs in walking order. The walk ends at a bar or space wider than its limit, at the
// region's edge, or when the buffer is full.
int ExtendStartBackwards(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    if (entry->AcrossStepsBack == nullptr || line->Runs == nullptr) return kWidthSpread;
    // A run may be this many times the running average before it ends the code. With bars
    // averaging 4 pixels and factor 3.5 the limit is 14, so the 15th bar pixel stops the walk
    // unless QuietBarLimit is larger.
    const double factor = PatchcodeOnly(*state) ? 2.5 : 3.5;
    const int capacity = line->Capacity;
    std::uint16_t* runs = line->Runs;
    int stored = std::min<int>(line->RunCount, capacity);
    StepCursor steps{entry->AcrossStepsBack};
    int x = entry->StartX, y = entry->StartY;
    bool inBar = true;
    long w = 0;
    int newRuns = 0;
    bool startMoved = false;
    int lastSpaceIndex = -1;
    std::uint16_t prevMaxSpace = 0;
    int maxSpaceIndex = -1;
    bool stopInBar = true;
    // Counts the bar just appended before the start (runs[stored - 1]).
    auto countBar = [&]() {
        const std::uint16_t width = runs[stored - 1];
        line->MaxBarWidth = std::max(line->MaxBarWidth, width);
        line->MinBarWidth = std::min(line->MinBarWidth, width);
        entry->BarCount += 1.0f;
        entry->BarSum += width;
        entry->BarRefWidth = RefWidth(entry->BarSum, entry->BarCount, factor);
    };
    int lastX = x, lastY = y;
    for (;;) {
        if (!r.Inside(x, y)) {
            stopInBar = inBar;
            // A bar that the border cuts before it grows wider than the
            // code's bars is the first bar of a tightly cropped code.
            if (inBar && newRuns > 0 && w > 0 && w <= std::max(entry->BarRefWidth, entry->QuietBarLimit) &&
                stored < capacity) {
                runs[stored++] = ClampWidth(w);
                RaiseCutBar(runs, stored, stored - 1);
                countBar();
                ++newRuns;
                // The pixel at x, y is already outside the region, so the start goes to the last
                // one inside.
                entry->StartX = static_cast<std::uint16_t>(lastX);
                entry->StartY = static_cast<std::uint16_t>(lastY);
                startMoved = true;
                stopInBar = false;
            }
            break;
        }
        lastX = x;
        lastY = y;
        const bool bar = r.IsBar(x, y);
        if (inBar && !bar) {
            const std::uint16_t width = ClampWidth(w);
            // This bar was already counted by the forward scan, so its width is added to runs[0]
            // and BarSum while BarCount stays. A width of 1 is the start pixel alone and changes
            // nothing.
            if (newRuns == 0) {
                // The rest of the start bar belongs to the first forward run.
                if (width >= 2 && stored > 0) {
                    runs[0] = ClampWidth(static_cast<long>(runs[0]) + width);
                    line->MaxBarWidth = std::max(line->MaxBarWidth, runs[0]);
                    line->MinBarWidth = std::min(line->MinBarWidth, runs[0]);
                    entry->BarSum += width;
                    entry->BarRefWidth = RefWidth(entry->BarSum, entry->BarCount, factor);
                }
            } else {
                if (stored >= capacity) {
                    line->RunCount = static_cast<std::uint16_t>(stored);
                    return kRunBufferFull;
                }
                runs[stored++] = width;
                countBar();
            }
            ++newRuns;
            // The start moves once a bar is complete, onto the first background pixel behind it. A
            // space with no finished bar behind it does not move it.
            entry->StartX = static_cast<std::uint16_t>(x);
            entry->StartY = static_cast<std::uint16_t>(y);
            startMoved = true;
            inBar = false;
            w = 0;
        } else if (!inBar && bar) {
            if (stored >= capacity) {
                line->RunCount = static_cast<std::uint16_t>(stored);
                return kRunBufferFull;
            }
            const std::uint16_t width = ClampWidth(w);
            lastSpaceIndex = stored;
            runs[stored++] = width;
            // The former maximum and the index are kept so that this space can be taken back if
            // the walk then runs into a wide bar.
            if (width > line->MaxSpaceWidth) {
                prevMaxSpace = line->MaxSpaceWidth;
                maxSpaceIndex = lastSpaceIndex;
                line->MaxSpaceWidth = width;
            }
            line->MinSpaceWidth = std::min(line->MinSpaceWidth, width);
            entry->SpaceSum += width;
            entry->SpaceCount += 1.0f;
            entry->SpaceRefWidth = RefWidth(entry->SpaceSum, entry->SpaceCount, factor);
            ++newRuns;
            inBar = true;
            w = 0;
        }
        ++w;
        // The space now being walked would have no slot when it ends, so the walk gives up at its
        // first pixel.
        if (!inBar && stored >= capacity) {
            line->RunCount = static_cast<std::uint16_t>(stored);
            return kRunBufferFull;
        }
        if (inBar && w > std::max(entry->BarRefWidth, entry->QuietBarLimit)) {
            stopInBar = true;
            break;
        }
        if (!inBar && w > std::max(entry->SpaceRefWidth, entry->QuietSpaceLimit)) {
            stopInBar = false;
            break;
        }
        const int code = steps.Next();
        x += kStepDx[code];
        y += kStepDy[code];
    }
    // A walk that stops in a wide space has not stored that space, so only a stop in a bar can
    // leave a trailing space to remove.
    if (stopInBar && lastSpaceIndex >= 0 && lastSpaceIndex == stored - 1) {
        // The space in front of a wide bar is not part of the code.
        --stored;
        if (maxSpaceIndex == lastSpaceIndex) line->MaxSpaceWidth = prevMaxSpace;
    }
    line->RunCount = static_cast<std::uint16_t>(stored);
    entry->ElementCount = static_cast<std::uint16_t>(stored);
    // One new run means that just the start bar was completed; more mean that the code goes on
    // behind the point where the candidate was found.
    if (newRuns > 1) return kExtendsBeforeStart;
    return startMoved ? kOk : kWidthSpread;
}

// A failed forward scan returns at once, and a full buffer or an unmoved start is passed on
// without classification. The result of the extension survives classification, so the caller still
// learns that the code reached behind the start.
int MeasureCode(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    ResetScanLine(line, state);
    line->X0 = static_cast<std::int16_t>(entry->StartX);
    line->Y0 = static_cast<std::int16_t>(entry->StartY);
    entry->LineCounter = 1;
    int result = ScanCodeLine(image, entry, state, line);
    if (result != kOk) return result;
    result = ExtendStartBackwards(image, entry, state, line);
    // The direct fit comes before the histograms. On success it has already written entry->Widths,
    // so BuildWidthString must not run after it.
    if (result != kRunBufferFull && result != kWidthSpread && (state->SymbologyMask & kCode128Bits) != 0 &&
        FitCode128Widths(entry, line) == 0) {
        entry->BarTypes = 4;
        return kWidthFitLine;
    }
    if (result == kOk || result == kExtendsBeforeStart) {
        BuildHistograms(line);
        const int classified = ClassifyWidths(entry, state, line);
        if (classified != kOk) return classified;
        BuildWidthString(entry, line);
    }
    return result;
}

int TraceCodeBox(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state) {
    if (!StepBuffersReady(*entry)) return kTraceLeftRoi;
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    // The larger of the two coordinate differences is the number of eight-way steps between the
    // points: from (10, 20) to (310, 60) it is 300. TraceSide uses it as the length of its walks.
    entry->Width = static_cast<std::uint16_t>(
        std::max(std::abs(entry->StartX - entry->EndX), std::abs(entry->StartY - entry->EndY)));
    const int n = entry->ElementCount;
    // Codes with more elements must show more pixels of both colours: with 30 elements a walk
    // needs over 10 bar and over 10 background pixels for the tracing to go on.
    const int limit = n <= 20 ? 5 : (n <= 40 ? 10 : (n <= 60 ? 20 : 30));

    constexpr double kHalfPi = 1.570796326795;
    constexpr double kThreeHalvesPi = 4.7123889803850005;
    const double a = entry->AngleRad;
    double dirA, dirB;
    // In each case the two angles lie half a turn apart before fabs is applied. Which one becomes
    // side A depends on the class, and the corner order further down relies on the same choice.
    switch (entry->OrientationClass) {
        case 0:
            dirA = a - kHalfPi;
            dirB = a + kHalfPi;
            break;
        case 1:
        case 2:
            dirA = a - kThreeHalvesPi;
            dirB = a - kHalfPi;
            break;
        default:
            dirA = a + kHalfPi;
            dirB = a + kThreeHalvesPi;
            break;
    }
    MakeStepCodes(std::fabs(dirA), kStepCodes, entry->AlongStepsA, nullptr, nullptr);
    MakeStepCodes(std::fabs(dirB), kStepCodes, entry->AlongStepsB, nullptr, nullptr);

    Point sA{entry->StartX, entry->StartY}, eA{entry->EndX, entry->EndY};
    std::uint64_t walked = 0;
    const int sideA = TraceSide(r, *image, *entry, entry->AlongStepsA, limit, &sA, &eA, walked);
    state->Work += walked;
    if (sideA != kOk) return kTraceLeftRoi;
    // Both pairs come from the trace of side A: SideA follows the start point and SideB the end
    // point. Side B of the trace reaches the entry through the corners.
    entry->SideAX = entry->SideAX0 = entry->EdgeX = static_cast<std::uint16_t>(sA.X);
    entry->SideAY = entry->SideAY0 = entry->EdgeY = static_cast<std::uint16_t>(sA.Y);
    entry->SideBX = entry->SideBX0 = static_cast<std::uint16_t>(eA.X);
    entry->SideBY = entry->SideBY0 = static_cast<std::uint16_t>(eA.Y);
    // Side B begins again at the original line, not where side A ended.
    Point sB{entry->StartX, entry->StartY}, eB{entry->EndX, entry->EndY};
    walked = 0;
    const int sideB = TraceSide(r, *image, *entry, entry->AlongStepsB, limit, &sB, &eB, walked);
    state->Work += walked;
    if (sideB != kOk) return kTraceLeftRoi;

    Point p[4];
    // Each order goes round the box without crossing it. In classes 1 and 2 the edge from p[0] to
    // p[1] runs along the code's length, in the others along its bars; the height below picks its
    // corner accordingly.
    switch (entry->OrientationClass) {
        case 0:
            p[0] = sA, p[1] = sB, p[2] = eB, p[3] = eA;
            break;
        case 1:
        case 2:
            p[0] = sA, p[1] = eA, p[2] = eB, p[3] = sB;
            break;
        default:
            p[0] = eA, p[1] = eB, p[2] = sB, p[3] = sA;
            break;
    }
    std::uint16_t* corners = entry->WhiteBars ? entry->CornersWhite : entry->CornersBlack;
    for (int i = 0; i < 4; ++i) {
        corners[2 * i] = static_cast<std::uint16_t>(p[i].X);
        corners[2 * i + 1] = static_cast<std::uint16_t>(p[i].Y);
    }
    // p[0] coincides with a neighbour when the line did not move along the bars or when start and
    // end are the same point. Either way the box has no area.
    if (p[0] == p[1] || p[0] == p[3]) return kDegenerateBox;
    const Point& q = (entry->OrientationClass == 1 || entry->OrientationClass == 2) ? p[3] : p[1];
    entry->Height = static_cast<std::uint16_t>(std::max(std::abs(p[0].X - q.X), std::abs(p[0].Y - q.Y)));
    OrderCorners(entry);
    return kOk;
}

// Compares the first corner with one neighbour chosen by the class and, if that lies above it,
// rotates the list to begin there. The classes of the two tests exclude each other, so at most one
// rotation happens. The array is flat x, y pairs, hence shifts by even counts.
void OrderCorners(CodeEntry* entry) {
    std::uint16_t* c = entry->WhiteBars ? entry->CornersWhite : entry->CornersBlack;
    const int cls = entry->OrientationClass;
    if (Above(c, 3, 0) && (cls == 0 || cls == 2)) {
        std::rotate(c, c + 6, c + 8);  // P4, P1, P2, P3
    }
    if (Above(c, 1, 0) && (cls == 1 || cls == 3)) {
        std::rotate(c, c + 2, c + 8);  // P2, P3, P4, P1
    }
    // VerifyCodeBox reads CornersBlack for either polarity, so the copy has to be made before it
    // runs.
    std::uint16_t* other = entry->WhiteBars ? entry->CornersBlack : entry->CornersWhite;
    std::copy(c, c + 8, other);
}

}  // namespace talv::linear
