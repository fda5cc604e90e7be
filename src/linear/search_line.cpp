#include <algorithm>

#include "linear/candidate_search.h"
#include "linear/pixel_walk.h"
#include "linear/run_scan.h"
#include "linear/search_position.h"

namespace talv::linear {

namespace {

std::uint16_t ClampWidth(long w) { return static_cast<std::uint16_t>(w > 0xFFFF ? 0xFFFF : w); }

std::uint16_t ClampLength(long v) {
    return static_cast<std::uint16_t>(v < 0 ? 0 : (v > 0xFFFF ? 0xFFFF : v));
}

}  // namespace

int ScanSearchLine(image::ImgHnd* image, ScanLine* line, CodeEntry* entry, RecognitionState* state) {
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    const bool vertical = entry->Direction != 0;
    const bool first = line->Role == 1;
    const bool patch = PatchcodeOnly(*state);
    const int x0 = line->X0, y0 = line->Y0;
    line->MinBarWidth = line->MinSpaceWidth = 0xFFFF;
    line->MaxBarWidth = line->MaxSpaceWidth = 0;
    line->Length = 0;
    line->RunCount = 0;
    if (!r.Inside(x0, y0) || line->Runs == nullptr || line->Capacity == 0) return kRoiInverted;
    bool colour = r.IsBar(x0, y0);
    line->FirstIsBar = colour ? 1 : 0;
    // The line is walked run by run: p is the position along the scan
    // direction, the other coordinate stays fixed.
    const int p0 = vertical ? y0 : x0;
    const int end = vertical ? r.Bottom : r.Right;
    const auto xAt = [&](int p) { return vertical ? x0 : p; };
    const auto yAt = [&](int p) { return vertical ? p : y0; };
    // The first pixel where the region or the length limit ends the line.
    const int stop = static_cast<int>(std::min<long>(end, static_cast<long>(p0) + line->MaxLength));
    const int capacity = line->Capacity;
    std::uint16_t* runs = line->Runs;
    const std::ptrdiff_t bpl = r.BytesPerLine;
    const std::uint8_t* row = r.Pixels + static_cast<std::ptrdiff_t>(y0) * bpl;
    const unsigned barBit = r.BarBit;
    int i = 0;
    int runStart = p0;
    int secondEnd = p0;
    int p = p0;

    for (;;) {
        // Pixel p starts the run in progress (or is the stop pixel inside it).
        const long w = p - runStart + 1;
        const long length = p - p0 + 1;
        if (p >= end) {
            line->Length = ClampLength(length);
            SetStop(line, *image, xAt(p), yAt(p));
            const long maxWidth = colour ? line->MaxBarWidth : line->MaxSpaceWidth;
            if (w > 2 * maxWidth && i >= 12) {
                line->RunCount = static_cast<std::uint16_t>(colour ? i - 1 : i);
                return kOk;
            }
            runs[i] = ClampWidth(w);
            line->RunCount = static_cast<std::uint16_t>(i + 1);
            if (!first) return kEndOfRoi;
            if (vertical) {
                const int nx = x0 + state->SearchStep;
                SetSearchPosition(entry, *image, nx, state->RoiTop);
                return nx > state->RoiRight ? kOutsideRoi : kEndOfRoi;
            }
            const int ny = y0 + state->SearchStep;
            SetSearchPosition(entry, *image, state->RoiLeft, ny);
            return ny > state->RoiBottom ? kOutsideRoi : kEndOfRoi;
        }
        if (length > line->MaxLength) {
            line->Length = ClampLength(length);
            SetStop(line, *image, xAt(p), yAt(p));
            runs[i] = ClampWidth(w);
            int count = i + 1;
            if (line->Role == 2 && i >= 1) count = colour ? i - 1 : i;
            line->RunCount = static_cast<std::uint16_t>(count);
            if (count >= 10) return kOk;
            if (!first) return kTooFewRuns;
            const int at = patch && i >= 2 ? secondEnd : p;
            SetSearchPosition(entry, *image, xAt(at), yAt(at));
            return kTooFewRuns;
        }
        const unsigned runBit = colour ? barBit : barBit ^ 1u;
        const int next = vertical ? NextChangeInColumn(r.Pixels, bpl, x0, p, stop, runBit)
                                  : NextChangeInRow(row, bpl, p, stop, runBit);
        if (next > stop) {
            // No colour change before the stop pixel: its checks end the line.
            p = stop;
            continue;
        }
        // The run of the other colour starts at next.
        const std::uint16_t width = ClampWidth(next - runStart);
        runs[i] = width;
        if (i == capacity - 1) {
            // Buffer full.
            line->Length = ClampLength(next - p0);
            SetStop(line, *image, xAt(next), yAt(next));
            line->RunCount = static_cast<std::uint16_t>(colour ? capacity - 1 : capacity);
            if (first && (5L * line->MaxSpaceWidth < line->MaxBarWidth ||
                          5L * line->MaxBarWidth < line->MaxSpaceWidth)) {
                SetSearchPosition(entry, *image, xAt(next), yAt(next));
                return kWidthSpread;
            }
            return kOk;
        }
        std::uint16_t& maxWidth = colour ? line->MaxBarWidth : line->MaxSpaceWidth;
        std::uint16_t& minWidth = colour ? line->MinBarWidth : line->MinSpaceWidth;
        if (width > 2L * maxWidth && i > 11) {
            // A wide run ends the code; a wide bar takes its space along.
            line->Length = ClampLength(next - p0);
            SetStop(line, *image, xAt(next), yAt(next));
            line->RunCount = static_cast<std::uint16_t>(colour ? i - 1 : i);
            return kOk;
        }
        maxWidth = std::max(maxWidth, width);
        minWidth = std::min(minWidth, width);
        ++i;
        if (i == 2) secondEnd = next;
        // A first line whose runs of one colour differ tenfold is no code;
        // only this colour's extremes changed since the last test.
        if (first && 10L * minWidth < maxWidth) {
            line->Length = ClampLength(next - p0 + 1L);
            const int at = patch && i >= 2 ? secondEnd : next;
            SetSearchPosition(entry, *image, xAt(at), yAt(at));
            return kWidthSpread;
        }
        colour = !colour;
        runStart = next;
        p = next;
    }
}

}  // namespace talv::linear
