/*
 * Checks that a traced box holds one consistent bar pattern over its height, and blanks the area
 * of a finished code. VerifyCodeBox starts at the start point and steps along the bars both ways;
 * SampleBoxLine turns each stop into a list of widths, and BoxStats folds these into a running
 * mean and spread per element position. The verdict rests on those figures alone. The corners and
 * along-step buffers must be filled by TraceCodeBox beforehand.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "linear/code_measure.h"
#include "linear/pixel_walk.h"

namespace talv::linear {

namespace {

// Must agree with the size of BoxSample::Widths, because SampleBoxLine stores up to this many
// widths there.
constexpr int kPositions = 18;

struct Corner {
    long long X = 0, Y = 0;
};

// The four corners rotated so that the edge tests below see them in the
// order the inside test expects.
struct Box {
    Corner Q[4];

    // 64-bit products: corner coordinates reach 65535, whose squares do not
    // fit 32 bits.
    static long long H(long long qx, long long qy, const Corner& a, const Corner& b) {
        // The sign tells on which side of the line through a and b the point lies: positive is to
        // the right, whichever way the edge runs. For a (0, 10), b (0, 0) and the point (3, 5) the
        // result is 30. A level edge has no right side, so the height difference stands in.
        if (b.Y == a.Y) return qy - a.Y;
        const long long c = (qy - a.Y) * (b.X - a.X) - (qx - a.X) * (b.Y - a.Y);
        return b.Y < a.Y ? c : -c;
    }
    static long long V(long long qx, long long qy, const Corner& a, const Corner& b) {
        // The counterpart for edges that run sideways: positive means below the line, with y
        // growing downwards. For a (0, 0), b (10, 0) and the point (5, 3) it is 30.
        if (b.X == a.X) return qx - a.X;
        const long long d = (qx - a.X) * (b.Y - a.Y) - (qy - a.Y) * (b.X - a.X);
        return b.X < a.X ? d : -d;
    }
    bool Inside(int x, int y) const {
        // Tests the left, top, right and bottom edge in turn, so Q must run clockwise from the top
        // left. Shifting the point by one pixel gives a margin: a left edge at x = 10 still
        // accepts x = 9.
        return H(x + 1, y, Q[3], Q[0]) >= 0 && V(x, y + 1, Q[0], Q[1]) >= 0 && H(x - 1, y, Q[1], Q[2]) <= 0 &&
               V(x, y - 1, Q[2], Q[3]) <= 0;
    }
};

// Picks the starting corner from the relative heights and from whether an edge is steeper than it
// is wide. Corners (10,60), (10,10), (110,10), (110,60) take the second branch, and the steep
// first edge makes (10,10) Q[0]. The list is rotated but not reversed, so the corners must already
// go round the right way.
Box MakeBox(const std::uint16_t* c) {
    Corner p[4];
    for (int i = 0; i < 4; ++i) p[i] = {c[2 * i], c[2 * i + 1]};
    int first;  // index of the corner that becomes Q1
    auto ax = [](const Corner& a, const Corner& b) { return std::llabs(a.X - b.X); };
    auto ay = [](const Corner& a, const Corner& b) { return std::llabs(a.Y - b.Y); };
    if (p[1].Y < p[0].Y && p[3].Y < p[1].Y) {
        first = ay(p[0], p[3]) <= ax(p[0], p[3]) ? 3 : 2;
    } else if (p[1].Y < p[0].Y) {
        first = ax(p[0], p[1]) < ay(p[0], p[1]) ? 1 : 0;
    } else if (p[2].Y < p[0].Y) {
        first = ay(p[3], p[2]) <= ax(p[3], p[2]) ? 2 : 1;
    } else {
        first = ay(p[3], p[0]) <= ax(p[3], p[0]) ? 3 : 0;
    }
    Box box;
    for (int i = 0; i < 4; ++i) box.Q[i] = p[(first + i) % 4];
    return box;
}

int Nearest(double v) { return static_cast<int>(std::trunc(v + 0.5)); }

// Running mean and sum of squared deviations, updated sample by sample so that no sample has to be
// kept. Positions count from 1; index 0 is unused.
struct BoxStats {
    int BackX = 0, BackY = 0, FrontX = 0, FrontY = 0;
    int Rejected = 0;  // samples rejected since the last accepted one
    int Accepted = 0;
    double MeanE = 0.0, SquaresE = 0.0;
    double Mean[kPositions + 2] = {};
    double Squares[kPositions + 2] = {};
    int Count[kPositions + 2] = {};

    void ClearAnchors() { BackX = BackY = FrontX = FrontY = 0; }

    static bool Far(int ax, int ay, int bx, int by, int k) {
        const long long dx = bx - ax, dy = by - ay;
        // Compares squares to avoid a root: the limit is 5 pixels for each step since the last
        // accepted sample. After two rejections, k = 2 allows 15 pixels.
        return 25LL * (k + 1) * (k + 1) < dx * dx + dy * dy;
    }

    void Add(const BoxSample& s) {
        if (!s.Recorded) return;
        // A zero coordinate stands for no anchor, so the first sample after ClearAnchors is taken
        // without this test.
        if ((BackX != 0 && BackY != 0 && Far(BackX, BackY, s.BackX, s.BackY, Rejected)) ||
            (FrontX != 0 && FrontY != 0 && Far(FrontX, FrontY, s.FrontX, s.FrontY, Rejected))) {
            ++Rejected;
            return;
        }
        Rejected = 0;
        BackX = s.BackX, BackY = s.BackY, FrontX = s.FrontX, FrontY = s.FrontY;
        const int n = Accepted + 1;
        // One more than the number of widths, which makes it the exclusive end for the 1-based
        // index in Match. MeanE is therefore also one above the mean width count.
        const int e = s.Count + 1;
        const double old = MeanE;
        MeanE += (e - MeanE) / n;
        SquaresE += (e - MeanE) * (e - old);
        if (e >= 2) Match(s, e, n);
        ++Accepted;
    }

    // Assigns the widths of a sample to element positions, skipping a pair
    // of widths or of positions where the sample lost or gained elements.
    void Match(const BoxSample& s, int e, int n) {
        // i runs over the sample's widths and j over the positions; w and p are the pixels each
        // has covered so far. Going two at a time keeps bars matched with bars. With means near 4
        // and widths 8, 8, w is 16 and p is 8 at the third position; 16 >= 8 + 4 + 3, so positions
        // 3 and 4 are skipped and p becomes 16.
        int j = 1, i = 1;
        long p = 0, w = 0;
        for (;;) {
            if (j >= MeanE + 0.5 || j > kPositions) break;
            const int width = s.Widths[i - 1];
            const double mp = Mean[j];
            if (mp != 0.0 && w + width <= p - 3) {
                if (i + 1 >= e) break;
                w += width + s.Widths[i];
                i += 2;
            } else if (mp != 0.0 && w >= p + Nearest(mp) + 3) {
                if (j + 1 >= MeanE || j + 1 > kPositions) break;
                p += Nearest(mp) + Nearest(Mean[j + 1]);
                j += 2;
            } else {
                // A width 5 or more pixels off the mean is passed over without touching w or p, so
                // one outlier neither counts nor shifts the alignment.
                if (mp == 0.0 || std::fabs(mp - width) < 5.0) {
                    ++Count[j];
                    const double before = Mean[j];
                    Mean[j] += (width - Mean[j]) / n;
                    Squares[j] += (width - Mean[j]) * (width - before);
                    p += Nearest(Mean[j]);
                    w += width;
                }
                ++i;
                ++j;
            }
            if (i >= e) break;
        }
    }
};

}  // namespace

BoxSample SampleBoxLine(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                        int x, int y) {
    BoxSample sample;
    const Raster r = MakeRaster(image, state, entry.WhiteBars != 0);
    // One pixel more of background than this ends the line: with a widest bar of 8 and a widest
    // space of 12, gap is 16 and the 17th space pixel stops the walk.
    const int gap = std::max(entry.MaxBar, entry.MaxSpace) + 4;
    int index = 0;  // one position in the step buffers for all walks of the sample
    auto step = [&index, &sample](const std::uint8_t* codes, int& px, int& py) {
        ++sample.Steps;
        const int code = codes[index] & 7;
        if (++index == kStepCodes) index = 0;
        px += kStepDx[code];
        py += kStepDy[code];
    };

    // Back edge: the bar pixels behind the point, then over the space behind.
    int px = x, py = y, bars = 0;
    while (r.Inside(px, py) && r.IsBar(px, py)) {
        sample.BackX = px, sample.BackY = py;
        ++bars;
        step(entry.AcrossStepsBack, px, py);
    }
    if (r.Inside(px, py)) {
        // px and py are set anew afterwards; what this walk leaves behind is the advanced step
        // index, from which the forward walk continues, and the count in Steps.
        for (int spaces = 1; spaces < gap + 1; ++spaces) {
            step(entry.AcrossStepsBack, px, py);
            if (!r.Inside(px, py) || r.IsBar(px, py)) break;
        }
    }
    int sx = x, sy = y;
    if (bars == 0) {
        px = x, py = y;
        while (r.Inside(px, py) && !r.IsBar(px, py)) step(entry.AcrossSteps, px, py);
        // Recorded is still false here, and BoxStats::Add ignores such a sample.
        if (!r.Inside(px, py)) return sample;
        sample.BackX = sx = px;
        sample.BackY = sy = py;
        bars = 1;
    }
    sample.Recorded = true;

    // Widths forward from the recording start.
    bool onBar = true;
    // Starts with the bar pixels already counted backwards, the start pixel included. The loop
    // steps before it looks, so with 3 pixels counted and 2 more ahead the first width is 5.
    int width = bars;
    px = sx, py = sy;
    auto record = [&sample](int w) {
        if (w > 0 && sample.Count < kPositions) sample.Widths[sample.Count++] = w;
    };
    for (;;) {
        step(entry.AcrossSteps, px, py);
        if (!r.Inside(px, py)) {
            record(width);
            break;
        }
        const bool bar = r.IsBar(px, py);
        if (bar == onBar) {
            ++width;
            if (!onBar && width >= gap + 1) {
                record(gap + 1);
                break;
            }
            continue;
        }
        record(width);
        // Widths begin with a bar, so the last slot belongs to a space; the walk ends when that
        // space does.
        if (onBar == false && sample.Count >= kPositions) break;
        onBar = bar;
        width = 1;
    }
    sample.FrontX = px, sample.FrontY = py;
    return sample;
}

int VerifyCodeBox(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state) {
    if (!StepBuffersReady(*entry)) return kCandidateRejected;
    const Box box = MakeBox(entry->CornersBlack);
    const Raster r = MakeRaster(*image, *state, entry->WhiteBars != 0);
    if (!box.Inside(entry->StartX, entry->StartY)) return kCandidateRejected;
    BoxStats stats;
    const auto sample = [&](int x, int y) {
        const BoxSample s = SampleBoxLine(*image, *entry, *state, x, y);
        state->Work += static_cast<std::uint64_t>(s.Steps);
        return s;
    };
    stats.Add(sample(entry->StartX, entry->StartY));
    const int mean = static_cast<int>(stats.MeanE);
    // The mean is one above the width count, so fewer than six widths on the first line reject the
    // candidate, as does a line without a bar.
    if (mean < 7) return kCandidateRejected;
    if (PatchcodeOnly(*state) && mean >= 12) {
        // Moves the search position to the far end of this code, so that FindCandidate goes on
        // from there.
        if (entry->Direction == 0) entry->ResumeX = std::max(entry->StartX, entry->EndX);
        else entry->ResumeY = std::max(entry->StartY, entry->EndY);
        return kCandidateRejected;
    }
    for (const std::uint8_t* along : {entry->AlongStepsA, entry->AlongStepsB}) {
        StepCursor steps{along};
        int px = entry->StartX, py = entry->StartY;
        for (;;) {
            // Steps before sampling, because the line through the start point is already in the
            // statistics.
            const int code = steps.Next();
            px += kStepDx[code];
            py += kStepDy[code];
            // The region bound keeps a box of crossed corners finite.
            if (!box.Inside(px, py) || !r.Inside(px, py)) break;
            stats.Add(sample(px, py));
        }
        // The second direction begins again at the start point, far from where the first ended;
        // old anchors would reject its first samples.
        stats.ClearAnchors();
    }
    const int m = static_cast<int>(stats.MeanE);
    if (m < 2) return kOk;
    for (int j = 1; j <= m - 1; ++j) {
        if (j > kPositions) return kCandidateRejected;
        const int count = stats.Count[j];
        // A position must occur in at least two samples and in 31 percent of the accepted ones:
        // with 50 accepted, 16 are needed. Its variance may reach 0.26 times the squared mean, so
        // a mean of 10 allows a standard deviation of about 5.1.
        if (count < 2 || count < 0.31 * stats.Accepted ||
            stats.Squares[j] > 0.26 * stats.Mean[j] * stats.Mean[j] * (count - 1)) {
            return kCandidateRejected;
        }
    }
    return kOk;
}

// Clears the upright rectangle around the corners in whole bytes. Columns 13 to 50 cover bytes 1
// to 6, so pixels 8 to 55 are overwritten, including a few beside the code.
void EraseCode(image::ImgHnd* image, CodeEntry* entry, RecognitionState* /*state*/) {
    if (image == nullptr || entry == nullptr || image->Pixels == nullptr || image->BytesPerLine <= 0) return;
    const std::uint16_t* c = entry->WhiteBars == 1 ? entry->CornersWhite : entry->CornersBlack;
    int minX = c[0], maxX = c[0], minY = c[1], maxY = c[1];
    for (int i = 1; i < 4; ++i) {
        minX = std::min<int>(minX, c[2 * i]);
        maxX = std::max<int>(maxX, c[2 * i]);
        minY = std::min<int>(minY, c[2 * i + 1]);
        maxY = std::max<int>(maxY, c[2 * i + 1]);
    }
    // The row count is the smallest of image height, buffer rows and the full lines that fit
    // BufferSize, so the fill stays within the buffer even if these disagree.
    long long rows = std::min(image->Height, image->BufferRows);
    rows = std::min<long long>(rows, image->BufferSize / static_cast<unsigned>(image->BytesPerLine));
    const int lastColumn = std::min(maxX / 8, image->BytesPerLine - 1);
    const int lastRow = static_cast<int>(std::min<long long>(maxY, rows - 1));
    const int firstColumn = minX / 8;
    if (firstColumn > lastColumn || minY > lastRow) return;
    // The background value for the code's polarity, so the erased area shows no bars to a later
    // search of that polarity.
    const std::uint8_t fill = entry->WhiteBars == 1 ? 0x00 : 0xFF;
    for (int y = minY; y <= lastRow; ++y) {
        std::uint8_t* row = image->Pixels + static_cast<std::ptrdiff_t>(y) * image->BytesPerLine;
        std::fill(row + firstColumn, row + lastColumn + 1, fill);
    }
}

}  // namespace talv::linear
