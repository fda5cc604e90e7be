#include <algorithm>

#include "linear/candidate_search.h"
#include "linear/pixel_walk.h"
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
    int x = line->X0, y = line->Y0;
    line->MinBarWidth = line->MinSpaceWidth = 0xFFFF;
    line->MaxBarWidth = line->MaxSpaceWidth = 0;
    line->Length = 0;
    line->RunCount = 0;
    if (!r.Inside(x, y) || line->Runs == nullptr || line->Capacity == 0) return kRoiInverted;
    bool colour = r.IsBar(x, y);
    line->FirstIsBar = colour ? 1 : 0;
    const int end = vertical ? r.Bottom : r.Right;
    const int capacity = line->Capacity;
    std::uint16_t* runs = line->Runs;
    int i = 0;
    long w = 0;
    long length = 0;
    int secondEndX = x, secondEndY = y;
    const std::ptrdiff_t bpl = r.BytesPerLine;
    const std::uint8_t* row = r.Pixels + static_cast<std::ptrdiff_t>(y) * bpl;
    const unsigned barBit = r.BarBit;

    for (;;) {
        const bool bar = (((row[x >> 3] >> (7 - (x & 7))) & 1u) == barBit);
        if (bar != colour) {
            const std::uint16_t width = ClampWidth(w);
            runs[i] = width;
            if (i == capacity - 1) {
                // Buffer full.
                line->Length = ClampLength(length);
                SetStop(line, *image, x, y);
                line->RunCount = static_cast<std::uint16_t>(colour ? capacity - 1 : capacity);
                if (first && (5L * line->MaxSpaceWidth < line->MaxBarWidth ||
                              5L * line->MaxBarWidth < line->MaxSpaceWidth)) {
                    SetSearchPosition(entry, *image, x, y);
                    return kWidthSpread;
                }
                return kOk;
            }
            std::uint16_t& maxWidth = colour ? line->MaxBarWidth : line->MaxSpaceWidth;
            std::uint16_t& minWidth = colour ? line->MinBarWidth : line->MinSpaceWidth;
            if (width > 2L * maxWidth && i > 11) {
                // A wide run ends the code; a wide bar takes its space along.
                line->Length = ClampLength(length);
                SetStop(line, *image, x, y);
                line->RunCount = static_cast<std::uint16_t>(colour ? i - 1 : i);
                return kOk;
            }
            maxWidth = std::max(maxWidth, width);
            minWidth = std::min(minWidth, width);
            ++i;
            if (i == 2) {
                secondEndX = x;
                secondEndY = y;
            }
            colour = bar;
            w = 0;
        }
        ++w;
        ++length;
        if (first && (10L * line->MinSpaceWidth < line->MaxSpaceWidth ||
                      10L * line->MinBarWidth < line->MaxBarWidth)) {
            line->Length = ClampLength(length);
            if (patch && i >= 2) SetSearchPosition(entry, *image, secondEndX, secondEndY);
            else SetSearchPosition(entry, *image, x, y);
            return kWidthSpread;
        }
        if ((vertical ? y : x) >= end) {
            line->Length = ClampLength(length);
            SetStop(line, *image, x, y);
            const long maxWidth = colour ? line->MaxBarWidth : line->MaxSpaceWidth;
            if (w > 2 * maxWidth && i >= 12) {
                line->RunCount = static_cast<std::uint16_t>(colour ? i - 1 : i);
                return kOk;
            }
            runs[i] = ClampWidth(w);
            line->RunCount = static_cast<std::uint16_t>(i + 1);
            if (!first) return kEndOfRoi;
            if (vertical) {
                const int nx = line->X0 + state->SearchStep;
                SetSearchPosition(entry, *image, nx, state->RoiTop);
                return nx > state->RoiRight ? kOutsideRoi : kEndOfRoi;
            }
            const int ny = line->Y0 + state->SearchStep;
            SetSearchPosition(entry, *image, state->RoiLeft, ny);
            return ny > state->RoiBottom ? kOutsideRoi : kEndOfRoi;
        }
        if (length > line->MaxLength) {
            line->Length = ClampLength(length);
            SetStop(line, *image, x, y);
            runs[i] = ClampWidth(w);
            int count = i + 1;
            if (line->Role == 2 && i >= 1) count = colour ? i - 1 : i;
            line->RunCount = static_cast<std::uint16_t>(count);
            if (count >= 10) return kOk;
            if (!first) return kTooFewRuns;
            if (patch && i >= 2) SetSearchPosition(entry, *image, secondEndX, secondEndY);
            else SetSearchPosition(entry, *image, x, y);
            return kTooFewRuns;
        }
        if (vertical) {
            ++y;
            row += bpl;
        } else {
            ++x;
        }
    }
}

}  // namespace talv::linear
