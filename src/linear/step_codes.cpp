/*
 * Turns an angle into a string of one-pixel direction codes and walks such strings over the 1-bit
 * image to measure the bars and spaces along a decoding line. Bit 0 of LineCounter ties the steps
 * together: odd takes side point A and AcrossSteps, even takes side point B and AcrossStepsBack,
 * so the two kinds of line cross the code in opposite directions. The step buffers must be filled
 * first; then a side point is advanced, the line start placed on it, and the scan run from there.
 * Widths end up in the line, running sums and width limits in the entry.
 */
#include "linear/step_codes.h"

#include <algorithm>
#include <cmath>

#include "linear/pixel_walk.h"

namespace talv::linear {

namespace {

// Primary and secondary step code of each octant.
constexpr std::uint8_t kPrimary[8] = {0, 6, 6, 4, 4, 2, 2, 0};
// Primary codes are even and secondary codes odd, each pair adjacent in the circle of eight:
// octant 0 mixes 0 with 7, octant 1 mixes 6 with 7.
constexpr std::uint8_t kSecondary[8] = {7, 7, 5, 5, 3, 3, 1, 1};

// An overlong run saturates at 65535 instead of wrapping round to a small width.
std::uint16_t ClampWidth(long w) { return static_cast<std::uint16_t>(w > 0xFFFF ? 0xFFFF : w); }

// Mean width times factor, rounded: bars of 4, 4 and 8 pixels with factor 3.5 give 16 / 3 * 3.5 =
// 18.67, so 19.
std::uint16_t RefWidth(float sum, float count, double factor) {
    const double v = std::trunc(static_cast<double>(sum) / static_cast<double>(count) * factor + 0.5);
    // The negated test also catches NaN, which a plain v < 0 would let through to the cast.
    if (!(v >= 0.0)) return 0;
    return v > 65535.0 ? 0xFFFF : static_cast<std::uint16_t>(v);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

void MakeStepCodes(double angle, int n, std::uint8_t* buffer, int* octant, int* secondaryCount) {
    if (!std::isfinite(angle)) angle = 0.0;
    double q = std::floor(angle * 1.2732395445689122);
    double m = std::fmod(q, 8.0);
    // fmod keeps the sign of its first operand, so an angle just below zero gives -1 here and must
    // become octant 7.
    if (m < 0.0) m += 8.0;
    const int oct = static_cast<int>(m) & 7;
    const std::uint8_t primary = kPrimary[oct];
    const std::uint8_t secondary = kSecondary[oct];
    for (int i = 0; i < n; ++i) buffer[i] = primary;
    const double s = std::fabs(std::sin(angle));
    const double c = std::fabs(std::cos(angle));
    // k is how many of the n steps are secondary. The smaller of sine and cosine is divided by the
    // larger, so the divisor is never zero and k stays within 0 to n.
    const long k = s < c ? static_cast<long>(std::floor(n * s / c + 0.5))
                         : static_cast<long>(std::floor(n * c / s + 0.5));
    // Integer error term that spreads the k secondary steps evenly. For n = 8 and k = 3 it starts
    // at -2 and puts them at indices 1, 3 and 6; k = 0 gives none and k = n gives only secondary
    // steps.
    long e = 2 * k - n;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (e >= 0) {
            buffer[i] = secondary;
            e += 2 * (k - n);
            ++count;
        } else {
            e += 2 * k;
        }
    }
    buffer[n] = kStepEnd;
    if (octant != nullptr) *octant = oct;
    if (secondaryCount != nullptr) *secondaryCount = count;
}

// The opposite of a code is four places on in the circle of eight, so 7 becomes 3 and 0 becomes 4.
// Values of 8 and above, the end marker among them, are not copied: the destination keeps its own
// byte there and so needs its own marker.
void ReverseStepBuffer(const std::uint8_t* source, std::uint8_t* destination) {
    for (int i = 0; i < kStepCodes; ++i) {
        const std::uint8_t c = source[i];
        if (c < 8) destination[i] = static_cast<std::uint8_t>((c + 4) & 7);
    }
}

void ReverseStepCodes(CodeEntry* entry) {
    if (entry->AcrossSteps == nullptr || entry->AcrossStepsBack == nullptr) return;
    ReverseStepBuffer(entry->AcrossSteps, entry->AcrossStepsBack);
}

int ScanCodeLine(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    const bool patch = PatchcodeOnly(*state);
    const int minRuns = patch ? 6 : state->MinRuns;
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    int x = line->X0;
    int y = line->Y0;
    if (x < state->RoiLeft || x > state->RoiRight || y < state->RoiTop || y > state->RoiBottom) {
        return kImplausibleLine;
    }
    if (!r.Inside(x, y)) return kImplausibleLine;
    const std::uint8_t* codes = (entry->LineCounter & 1) ? entry->AcrossSteps : entry->AcrossStepsBack;
    if (codes == nullptr) return kImplausibleLine;
    if (line->Runs == nullptr || line->Capacity == 0) return kRunBufferFull;

    // The counts start at one for the first bar and first space, and grow only from the second of
    // each (stored >= 2), so the divisions in RefWidth have no zero count.
    entry->BarCount = entry->SpaceCount = 1.0f;
    entry->BarSum = entry->SpaceSum = 0.0f;
    entry->SpaceRefWidth = entry->BarRefWidth = 0;
    line->Length = 0;
    line->MinSpaceWidth = line->MinBarWidth = 0xFFFF;
    line->MaxSpaceWidth = line->MaxBarWidth = 0;
    // A run wider than this many mean widths of its colour can end the line.
    const double factor = patch ? 2.5 : 3.5;

    bool colour = r.IsBar(x, y);
    entry->LineStartsOnBar = colour ? 1 : 0;
    // A line that starts on a bar at the region's edge starts on a cut bar.
    const bool startsCut = colour && (x == r.Left || x == r.Right || y == r.Top || y == r.Bottom);
    bool endsCut = false;
    const int capacity = line->Capacity;
    std::uint16_t* runs = line->Runs;
    int stored = 0;
    long w = 0;
    long total = 0;
    std::uint16_t prevMaxSpace = 0, prevMinSpace = 0xFFFF;
    int maxSpaceIndex = -1, minSpaceIndex = -1;
    StepCursor steps{codes};
    const std::ptrdiff_t bpl = r.BytesPerLine;
    std::ptrdiff_t rowOffset = static_cast<std::ptrdiff_t>(y) * bpl;
    const std::uint8_t* pixels = r.Pixels;
    const unsigned barBit = r.BarBit;
    bool endsInBar = false;

    // Stores a finished bar that ends before (endX, endY).
    auto storeBar = [&](std::uint16_t width, int endX, int endY) {
        runs[stored] = width;
        if (width > line->MaxBarWidth) line->MaxBarWidth = width;
        if (width < line->MinBarWidth) line->MinBarWidth = width;
        entry->BarSum += width;
        // Index 0 is the first bar, already counted by the initial 1.
        if (stored >= 2) entry->BarCount += 1.0f;
        entry->BarRefWidth = RefWidth(entry->BarSum, entry->BarCount, factor);
        total += width;
        ++stored;
        // For a whole bar this is the first pixel after it; for one cut by the border, the last
        // pixel inside.
        line->X1 = static_cast<std::int16_t>(endX);
        line->Y1 = static_cast<std::int16_t>(endY);
        entry->EndX = static_cast<std::uint16_t>(endX);
        entry->EndY = static_cast<std::uint16_t>(endY);
    };
    int lastX = x, lastY = y;
    for (;;) {
        // Must come before the pixel is read, since the steps can lead out of the raster.
        if (!r.Inside(x, y)) {
            endsInBar = colour;
            // A bar that the border cuts before it grows wider than the
            // code's bars is the last bar of a tightly cropped code: it is
            // kept, ending where the region does.
            if (colour && stored > 0 && stored < capacity && w > 0 &&
                w <= std::max(entry->QuietBarLimit, entry->BarRefWidth)) {
                storeBar(ClampWidth(w), lastX, lastY);
                endsInBar = false;
                endsCut = true;
            }
            break;
        }
        lastX = x;
        lastY = y;
        const bool bar = (((pixels[rowOffset + (x >> 3)] >> (7 - (x & 7))) & 1u) == barBit);
        if (bar != colour) {
            const std::uint16_t width = ClampWidth(w);
            if (!colour) {
                if (stored == 0) {
                    // The space before the first bar is not stored; the line start moves to that
                    // bar instead. Thus runs[0] is a bar, and even indices are bars throughout.
                    line->X0 = static_cast<std::int16_t>(x);
                    line->Y0 = static_cast<std::int16_t>(y);
                } else {
                    runs[stored] = width;
                    if (width > line->MaxSpaceWidth) {
                        // The former extreme is kept because the last space may be dropped after
                        // the scan; one level is enough, as only that space can go.
                        prevMaxSpace = line->MaxSpaceWidth;
                        maxSpaceIndex = stored;
                        line->MaxSpaceWidth = width;
                    }
                    if (width < line->MinSpaceWidth) {
                        prevMinSpace = line->MinSpaceWidth;
                        minSpaceIndex = stored;
                        line->MinSpaceWidth = width;
                    }
                    entry->SpaceSum += width;
                    if (stored >= 2) entry->SpaceCount += 1.0f;
                    entry->SpaceRefWidth = RefWidth(entry->SpaceSum, entry->SpaceCount, factor);
                    total += width;
                    ++stored;
                }
            } else {
                storeBar(width, x, y);
            }
            colour = bar;
            w = 0;
        }
        ++w;
        if (colour) {
            // The limit applies only once more than minRuns runs are stored, because early means
            // rest on too few widths. For the mean of 18.67 above, a bar ends the line at its 20th
            // pixel unless QuietBarLimit is larger.
            if (w > std::max(entry->QuietBarLimit, entry->BarRefWidth) && stored > minRuns) {
                endsInBar = true;
                break;
            }
        } else if (w > std::max(entry->QuietSpaceLimit, entry->SpaceRefWidth) && stored > minRuns) {
            endsInBar = false;
            break;
        }
        // Tested after each pixel, so the next run always has a free slot; a line that exactly
        // fills the buffer is also reported as full.
        if (stored >= capacity) {
            line->RunCount = static_cast<std::uint16_t>(stored);
            return kRunBufferFull;
        }
        const int code = steps.Next();
        x += kStepDx[code];
        y += kStepDy[code];
        rowOffset += kStepDy[code] * bpl;
    }

    // Bars cut by the border count as at least narrow bars.
    if (startsCut || endsCut) {
        // When the scan ended inside a bar, the last stored run is the space before it, which is
        // dropped further down.
        const int kept = endsInBar ? stored - 1 : stored;
        int added = startsCut ? RaiseCutBar(runs, kept, 0) : 0;
        if (endsCut) added += RaiseCutBar(runs, kept, kept - 1);
        if (added > 0) {
            entry->BarSum += static_cast<float>(added);
            entry->BarRefWidth = RefWidth(entry->BarSum, entry->BarCount, factor);
            // The cut width may have been the minimum and would fail the ratio test below: 1
            // against a widest bar of 16 is refused, while raised to 4 it passes. The maximum
            // needs no update, as the raised width equals that of another bar.
            line->MinBarWidth = 0xFFFF;
            for (int i = 0; i < kept; i += 2) line->MinBarWidth = std::min(line->MinBarWidth, runs[i]);
        }
    }
    // Untouched start values mean that no bar or no space was completed.
    if (line->MinBarWidth == 0xFFFF || line->MinSpaceWidth == 0xFFFF || line->MaxBarWidth == 0 ||
        line->MaxSpaceWidth == 0) {
        line->RunCount = static_cast<std::uint16_t>(stored);
        return kImplausibleLine;
    }
    // X1 and Y1 need no correction, since only bars set them.
    if (endsInBar && stored > 0) {
        // The space in front of the wide bar is not part of the code.
        const int dropped = stored - 1;
        entry->SpaceCount -= 1.0f;
        entry->SpaceSum -= runs[dropped];
        if (maxSpaceIndex == dropped) line->MaxSpaceWidth = prevMaxSpace;
        if (minSpaceIndex == dropped) line->MinSpaceWidth = prevMinSpace;
        line->RunCount = static_cast<std::uint16_t>(dropped);
    } else {
        line->RunCount = static_cast<std::uint16_t>(stored);
    }
    entry->MaxSpace = line->MaxSpaceWidth;
    entry->MaxBar = line->MaxBarWidth;
    // The larger of the two extents: 100 across and 40 down gives 100.
    line->Length = static_cast<std::uint16_t>(
        std::max(std::abs(line->X0 - line->X1), std::abs(line->Y0 - line->Y1)));

    const long barSpread = static_cast<long>(line->MaxBarWidth) - line->MinBarWidth;
    const long spaceSpread = static_cast<long>(line->MaxSpaceWidth) - line->MinSpaceWidth;
    if (!patch) {
        // Bars of 4 to 6 with spaces of 4 to 35 fail here, 31 being over 15 * 2, though they would
        // pass the ratio test below. A spread of zero is not compared, so equal bars alone refuse
        // nothing.
        if (barSpread > 0 && spaceSpread > 15 * barSpread) return kImplausibleLine;
        if (spaceSpread > 0 && barSpread > 15 * spaceSpread) return kImplausibleLine;
    }
    if (15L * line->MinSpaceWidth < line->MaxSpaceWidth || 15L * line->MinBarWidth < line->MaxBarWidth) {
        return kImplausibleLine;
    }
    // Neither colour may cover more than five times the pixels of the other.
    if (5.0f * entry->SpaceSum < entry->BarSum || 5.0f * entry->BarSum < entry->SpaceSum) {
        return kImplausibleLine;
    }
    if (patch && total < 50) return kImplausibleLine;
    return kOk;
}

int RaiseCutBar(std::uint16_t* runs, int count, int index) {
    if (runs == nullptr || index < 0 || index >= count || index % 2 != 0) return 0;
    std::uint16_t narrowest = 0xFFFF;
    for (int i = 0; i < count; i += 2) {
        if (i != index && runs[i] < narrowest) narrowest = runs[i];
    }
    // With no other bar to compare, or a cut bar already wide enough, nothing changes. Runs 2, 3,
    // 4, 3, 5 with index 0 become 4, 3, 4, 3, 5, and 2 is returned.
    if (narrowest == 0xFFFF || runs[index] >= narrowest) return 0;
    const int added = narrowest - runs[index];
    runs[index] = narrowest;
    return added;
}

// Moves only the side chosen by LineCounter. Both sides follow the same AlongStepsB codes, so they
// travel the same way along the bars; without that buffer the point is merely clamped to the
// region.
void AdvanceSidePoint(CodeEntry* entry, RecognitionState* state) {
    const bool sideA = (entry->LineCounter & 1) != 0;
    int x = sideA ? entry->SideAX : entry->SideBX;
    int y = sideA ? entry->SideAY : entry->SideBY;
    if (entry->AlongStepsB != nullptr) {
        StepCursor steps{entry->AlongStepsB};
        for (int i = 0; i < entry->LineStep; ++i) {
            const int code = steps.Next();
            x += kStepDx[code];
            y += kStepDy[code];
        }
    }
    x = Clamp(x, state->RoiLeft, state->RoiRight);
    y = Clamp(y, state->RoiTop, state->RoiBottom);
    if (sideA) {
        entry->SideAX = static_cast<std::uint16_t>(x);
        entry->SideAY = static_cast<std::uint16_t>(y);
    } else {
        entry->SideBX = static_cast<std::uint16_t>(x);
        entry->SideBY = static_cast<std::uint16_t>(y);
    }
}

void PlaceLineStart(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state, ScanLine* line) {
    const bool sideA = (entry->LineCounter & 1) != 0;
    int x = sideA ? entry->SideAX : entry->SideBX;
    int y = sideA ? entry->SideAY : entry->SideBY;
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    if (r.Inside(x, y) && r.IsBar(x, y)) {
        // Step off the bar, away from the other side of the code.
        if (entry->Direction == 0) {
            // Outward depends on which side has the larger coordinate: with A at x = 40 and B at x
            // = 300, A moves to 37 and B to 303. Equal coordinates move up.
            const bool up = sideA ? entry->SideAX >= entry->SideBX : entry->SideBX >= entry->SideAX;
            x += up ? 3 : -3;
        } else {
            const bool up = sideA ? entry->SideAY >= entry->SideBY : entry->SideBY >= entry->SideAY;
            y += up ? 3 : -3;
        }
        x = Clamp(x, state->RoiLeft, state->RoiRight);
        y = Clamp(y, state->RoiTop, state->RoiBottom);
        // The moved point is written back, so the next advance of this side continues from it.
        if (sideA) {
            entry->SideAX = static_cast<std::uint16_t>(x);
            entry->SideAY = static_cast<std::uint16_t>(y);
        } else {
            entry->SideBX = static_cast<std::uint16_t>(x);
            entry->SideBY = static_cast<std::uint16_t>(y);
        }
    }
    line->X0 = static_cast<std::int16_t>(x);
    line->Y0 = static_cast<std::int16_t>(y);
}

}  // namespace talv::linear
