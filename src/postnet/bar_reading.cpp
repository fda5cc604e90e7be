#include "postnet/bar_reading.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace talv::postnet {

namespace {

std::int64_t Abs(std::int64_t value) { return value < 0 ? -value : value; }

DigitalPoint Offset(DigitalPoint p, DigitalPoint by) { return DigitalPoint{p.x + by.x, p.y + by.y}; }

// Where ink lies around a point: at it, or within reach to either side along
// the line direction.
struct InkAround {
    bool Centre = false;
    bool Plus = false;
    bool Minus = false;
    bool Any() const { return Centre || Plus || Minus; }
};

class BarTracer {
public:
    BarTracer(const ProfileImage& image, std::int32_t dxc, std::int32_t dyc, std::int32_t reach)
        : image_(image), dxc_(dxc), dyc_(dyc), reach_(reach) {}

    InkAround Look(DigitalPoint p) const {
        InkAround found;
        found.Centre = image_.IsInk(p.x, p.y);
        for (std::int32_t j = 1; j <= reach_ && !found.Plus; ++j) {
            const DigitalPoint q = PointOnLine(p.x, p.y, dxc_, dyc_, j);
            found.Plus = image_.IsInk(q.x, q.y);
        }
        for (std::int32_t j = 1; j <= reach_ && !found.Minus; ++j) {
            const DigitalPoint q = PointOnLine(p.x, p.y, -dxc_, -dyc_, j);
            found.Minus = image_.IsInk(q.x, q.y);
        }
        return found;
    }

    // The track's sideways shift of `shift` pixels along the line direction.
    DigitalPoint Shift(std::int32_t shift) const {
        if (shift >= 0) return PointOnLine(0, 0, dxc_, dyc_, shift);
        return PointOnLine(0, 0, -dxc_, -dyc_, -static_cast<std::int64_t>(shift));
    }

    // Walks from `from` along (vx, vy) while ink keeps turning up; returns the
    // last position where it did.
    DigitalPoint WalkToEnd(DigitalPoint from, std::int32_t vx, std::int32_t vy) const {
        DigitalPoint end = from;
        std::int32_t budget = 2 * reach_;
        std::int32_t credit = 0;
        std::int32_t shift = 0;
        // A walk never needs more steps than the image is wide and high.
        const std::int64_t maxSteps = 2 * (static_cast<std::int64_t>(image_.Width) + image_.Height) + 2;
        for (std::int64_t k = 0; k < maxSteps; ++k) {
            const DigitalPoint p = Offset(PointOnLine(from.x, from.y, vx, vy, k), Shift(shift));
            const InkAround ink = Look(p);
            ++credit;
            if (ink.Any()) {
                end = p;
                budget = reach_;
                if (!ink.Centre && ink.Plus != ink.Minus && credit >= 8) {
                    shift += ink.Plus ? 1 : -1;
                    credit -= 8;
                }
            } else if (--budget < 0) {
                break;
            }
        }
        return end;
    }

    // Traces the bar from the first ink across the band from start.  Specks
    // of noise between the band's edge and a bar's end, more of them the
    // taller the bars are drawn, are passed over: within the band's depth
    // the longest piece of ink wins.
    void Trace(PostNetBar& bar, DigitalPoint start, std::int64_t depth) const {
        bar.AX = bar.BX = start.x;
        bar.AY = bar.BY = start.y;
        const std::int64_t steps = Abs(dxc_) + Abs(dyc_) + 1;
        // PointOnLine moves one pixel a step along the dominant axis.
        const bool xSteps = Abs(dyc_) >= Abs(dxc_);
        std::int64_t best = -1;
        std::int64_t end = steps;
        for (std::int64_t k = 0; k < std::min(steps, end); ++k) {
            const DigitalPoint p = PointOnLine(start.x, start.y, dyc_, -dxc_, k);
            if (!Look(p).Any()) continue;
            const DigitalPoint a = WalkToEnd(p, -dyc_, dxc_);
            const DigitalPoint b = WalkToEnd(p, dyc_, -dxc_);
            const std::int64_t length = Abs(static_cast<std::int64_t>(b.x) - a.x) + Abs(static_cast<std::int64_t>(b.y) - a.y);
            if (best < 0) end = k + depth + 1;
            if (length > best) {
                best = length;
                bar.AX = a.x;
                bar.AY = a.y;
                bar.BX = b.x;
                bar.BY = b.y;
            }
            k = std::max(k, xSteps ? Abs(static_cast<std::int64_t>(b.x) - start.x) : Abs(static_cast<std::int64_t>(b.y) - start.y));
        }
    }

private:
    const ProfileImage& image_;
    std::int32_t dxc_;
    std::int32_t dyc_;
    std::int32_t reach_;
};

// Sum of absolute residuals of a least-squares line through the points.
double Residuals(const std::int32_t* independent, const std::int32_t* dependent, int n) {
    double sumI = 0, sumD = 0;
    for (int k = 0; k < n; ++k) {
        sumI += independent[k];
        sumD += dependent[k];
    }
    const float meanI = static_cast<float>(sumI / n);
    const float meanD = static_cast<float>(sumD / n);
    double sxy = 0, sxx = 0;
    for (int k = 0; k < n; ++k) {
        sxy += (independent[k] - static_cast<double>(meanI)) * (dependent[k] - static_cast<double>(meanD));
        sxx += (independent[k] - static_cast<double>(meanI)) * (independent[k] - static_cast<double>(meanI));
    }
    const float slope = sxx != 0 ? static_cast<float>(sxy / sxx) : 0.0f;
    double sum = 0;
    for (int k = 0; k < n; ++k) {
        sum += std::fabs(dependent[k] - (static_cast<double>(meanD) +
                                         static_cast<double>(slope) * (independent[k] - static_cast<double>(meanI))));
    }
    return sum;
}

double EndResiduals(const BarArray& bars, int n, bool ends, bool xOfY) {
    std::array<std::int32_t, kMaxBars> xs{};
    std::array<std::int32_t, kMaxBars> ys{};
    for (int k = 0; k < n; ++k) {
        xs[k] = ends ? bars[k].BX : bars[k].AX;
        ys[k] = ends ? bars[k].BY : bars[k].AY;
    }
    return xOfY ? Residuals(ys.data(), xs.data(), n) : Residuals(xs.data(), ys.data(), n);
}

// The ink of the band from halfway to the bar before bar i to halfway to
// the bar after it.
std::int32_t BarInk(const Profile& band, std::int32_t i) {
    const ProfilePeak& peak = *band.PeakAt(i);
    const ProfilePeak* before = band.PeakAt(i - 1);
    const ProfilePeak* after = band.PeakAt(i + 1);
    const std::int32_t from = before != nullptr ? (before->RightEdge + peak.LeftEdge) / 2 + 1 : 0;
    const std::int32_t to = after != nullptr ? (peak.RightEdge + after->LeftEdge) / 2 : band.Count() - 1;
    std::int64_t ink = 0;
    for (std::int32_t k = from; k <= to; ++k) ink += band.ValueAt(k);
    return static_cast<std::int32_t>(std::min<std::int64_t>(ink, 0x7FFFFFFF));
}

// Where the symbol's own bars divide into tall and short by one measure:
// between the two classes of its values, each around its mean (two-means
// from the extremes).  It holds at any resolution, also where fax halves
// the rows and short bars are a few pixels high.
double TallShortSplit(const BarArray& bars, std::int32_t n, std::int32_t PostNetBar::*measure) {
    double low = bars[0].*measure, high = bars[0].*measure;
    for (std::int32_t i = 1; i < n; ++i) {
        low = std::min<double>(low, bars[static_cast<std::size_t>(i)].*measure);
        high = std::max<double>(high, bars[static_cast<std::size_t>(i)].*measure);
    }
    for (int round = 0; round < 8; ++round) {
        const double split = (low + high) / 2;
        double sumLow = 0, sumHigh = 0;
        int countLow = 0, countHigh = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            const double value = bars[static_cast<std::size_t>(i)].*measure;
            if (value >= split) {
                sumHigh += value;
                ++countHigh;
            } else {
                sumLow += value;
                ++countLow;
            }
        }
        if (countLow == 0 || countHigh == 0) break;
        low = sumLow / countLow;
        high = sumHigh / countHigh;
    }
    return std::max((low + high) / 2, 0.5);
}

bool ValidBarCount(std::int32_t n) { return n == 32 || n == 52 || n == 62; }

// Point at fraction numerator / denominator of the way from a to b.
DigitalPoint Along(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by, std::int64_t numerator,
                   std::int64_t denominator) {
    return DigitalPoint{static_cast<std::int32_t>(ax + (static_cast<std::int64_t>(bx) - ax) * numerator / denominator),
                        static_cast<std::int32_t>(ay + (static_cast<std::int64_t>(by) - ay) * numerator / denominator)};
}

// Queues the parts of the band before and after a gap between peaks p and c.
void SplitAtGap(PostNetCandidate& candidate, std::int32_t pRight, std::int32_t cLeft, std::int32_t count,
                std::deque<PostNetCandidate>& queue) {
    PostNetCandidate& k = candidate;
    if (IsLong(pRight, k.BandDepth)) {
        PostNetCandidate before = k;
        before.Next = nullptr;
        // Peak positions are steps of the band profile, so the part ends at
        // the same fraction of the band's length.
        const DigitalPoint c2 = Along(CornerX(k, 1), CornerY(k, 1), CornerX(k, 2), CornerY(k, 2), pRight, count);
        const DigitalPoint c3 = Along(CornerX(k, 4), CornerY(k, 4), CornerX(k, 3), CornerY(k, 3), pRight, count);
        CornerX(before, 2) = c2.x;
        CornerY(before, 2) = c2.y;
        CornerX(before, 3) = c3.x;
        CornerY(before, 3) = c3.y;
        before.LineLength = pRight;
        queue.push_front(before);
    }
    const std::int32_t rest = count - cLeft;
    if (IsLong(rest, k.BandDepth)) {
        PostNetCandidate after = k;
        after.Next = nullptr;
        const DigitalPoint c1 = Along(CornerX(k, 2), CornerY(k, 2), CornerX(k, 1), CornerY(k, 1), rest, count);
        const DigitalPoint c4 = Along(CornerX(k, 3), CornerY(k, 3), CornerX(k, 4), CornerY(k, 4), rest, count);
        CornerX(after, 1) = c1.x;
        CornerY(after, 1) = c1.y;
        CornerX(after, 4) = c4.x;
        CornerY(after, 4) = c4.y;
        after.LineLength = rest;
        queue.push_front(after);
    }
}

// Drops, merges and accepts peaks of the band profile.  Returns false when
// the band was split at a gap.
bool CleanPeaks(Profile& band, std::int32_t pitch2, PostNetCandidate& candidate, std::deque<PostNetCandidate>& queue) {
    const std::int32_t tClose = 2 * pitch2 / 3;
    const std::int32_t tHalf = pitch2 / 2;
    const std::int32_t tGap = pitch2 / 2 + pitch2;
    std::int32_t i = 1;
    while (i < band.PeakCount()) {
        const ProfilePeak p = *band.PeakAt(i - 1);
        const ProfilePeak c = *band.PeakAt(i);
        const std::int32_t d = (c.LeftEdge + c.RightEdge) - (p.LeftEdge + p.RightEdge);
        if (d <= tClose) {
            const bool distinct = d > tHalf && (2 * (p.Height - p.RightValley) >= p.Height - p.LeftValley ||
                                                2 * (c.Height - c.LeftValley) >= c.Height - c.RightValley);
            if (!distinct) {
                const std::int64_t areaP = static_cast<std::int64_t>(p.RightEdge - p.LeftEdge + 1) * p.Height;
                const std::int64_t areaC = static_cast<std::int64_t>(c.RightEdge - c.LeftEdge + 1) * c.Height;
                if (4 * areaP < areaC) {
                    band.RemovePeak(i - 1);
                } else if (4 * areaC >= areaP) {
                    const ProfilePeak* following = band.PeakAt(i + 1);
                    const std::int32_t limit = following != nullptr ? following->RightEdge - c.LeftEdge : band.Count();
                    if (c.RightEdge - p.LeftEdge > limit) {
                        band.MergePeaks(i);
                    } else {
                        band.MergePeaks(i - 1);
                    }
                } else {
                    band.RemovePeak(i);
                }
                continue;
            }
        }
        if (d > tGap) {
            SplitAtGap(candidate, p.RightEdge, c.LeftEdge, band.Count(), queue);
            return false;
        }
        if (i >= 2) {
            const ProfilePeak pp = *band.PeakAt(i - 2);
            const std::int32_t d2 = (c.LeftEdge + c.RightEdge) - (pp.LeftEdge + pp.RightEdge);
            if (d2 <= tGap && d2 - pitch2 < pitch2 - d && 2 * p.Height < pp.Height && 2 * p.Height < c.Height) {
                band.RemovePeak(i - 1);
                --i;
                continue;
            }
        }
        ++i;
    }
    return true;
}

}  // namespace

int ReadBars(const ProfileImage& image, PostNetCandidate& candidate, BarArray& bars,
             std::deque<PostNetCandidate>& queue) {
    PostNetCandidate& k = candidate;
    const std::int32_t dxc = CornerX(k, 2) - CornerX(k, 1);
    const std::int32_t dyc = CornerY(k, 2) - CornerY(k, 1);
    if ((dxc == 0 && dyc == 0) || k.BandDepth < 1) return 0;
    if (CornerX(k, 4) == CornerX(k, 3) && CornerY(k, 4) == CornerY(k, 3)) return 0;

    Profile band;
    if (band.ProjectAlong(&image, CornerX(k, 4), CornerY(k, 4), CornerX(k, 3), CornerY(k, 3), k.BandDepth) != 0) {
        return kProfileFailed;
    }
    const int peaks = band.FindPeaks(84, k.BandDepth / 8);
    if (peaks < 0) return peaks;
    if (peaks < 32) return 0;

    Profile spacing;
    if (spacing.Resize(band.Count() / 16 + 1) != 0) return kProfileFailed;
    for (std::int32_t i = 1; i < band.PeakCount(); ++i) {
        const ProfilePeak& p = *band.PeakAt(i - 1);
        const ProfilePeak& c = *band.PeakAt(i);
        spacing.AddRange(c.LeftEdge - p.RightEdge, c.RightEdge - p.LeftEdge, 1);
    }
    const int pitchPeaks = spacing.FindPeaks(1, band.PeakCount() / 8);
    if (pitchPeaks < 0) return pitchPeaks;
    if (pitchPeaks == 0) return 0;
    const std::int32_t pitch2 = spacing.PeakAt(0)->LeftEdge + spacing.PeakAt(0)->RightEdge;

    if (!CleanPeaks(band, pitch2, candidate, queue)) return 0;
    const std::int32_t n = band.PeakCount();
    if (!ValidBarCount(n)) return 0;

    const std::int32_t count = band.Count();
    for (std::int32_t i = 0; i < n; ++i) {
        const ProfilePeak& peak = *band.PeakAt(i);
        PostNetBar& bar = bars[static_cast<std::size_t>(i)];
        bar = PostNetBar{};
        bar.Left = peak.LeftEdge;
        bar.Right = peak.RightEdge;
        bar.Width = peak.RightEdge - peak.LeftEdge;
        bar.Ink = BarInk(band, i);
        const DigitalPoint start = Along(CornerX(k, 4), CornerY(k, 4), CornerX(k, 3), CornerY(k, 3),
                                         (peak.LeftEdge + peak.RightEdge) / 2, count);
        BarTracer(image, dxc, dyc, bar.Width / 2 + 1).Trace(bar, start, k.BandDepth);
    }

    // The baseline is the straighter of the two rows of ends.
    const bool xOfY = Abs(dxc) <= Abs(dyc);
    if (EndResiduals(bars, n, true, xOfY) < EndResiduals(bars, n, false, xOfY)) {
        std::reverse(bars.begin(), bars.begin() + n);
        for (std::int32_t i = 0; i < n; ++i) {
            PostNetBar& bar = bars[static_cast<std::size_t>(i)];
            std::swap(bar.AX, bar.BX);
            std::swap(bar.AY, bar.BY);
        }
        std::swap(CornerX(k, 1), CornerX(k, 3));
        std::swap(CornerY(k, 1), CornerY(k, 3));
        std::swap(CornerX(k, 2), CornerX(k, 4));
        std::swap(CornerY(k, 2), CornerY(k, 4));
    }

    for (std::int32_t i = 0; i < n; ++i) {
        PostNetBar& bar = bars[static_cast<std::size_t>(i)];
        bar.Length = static_cast<std::int32_t>(Abs(static_cast<std::int64_t>(bar.BX) - bar.AX) +
                                               Abs(static_cast<std::int64_t>(bar.BY) - bar.AY));
    }
    // The traced length and the ink each against its own split, the ink
    // counting twice: a speck of noise lengthens a trace, a band that cuts a
    // slanted bar's end short loses ink, but seldom both at one bar.
    const double splitLength = TallShortSplit(bars, n, &PostNetBar::Length);
    const double splitInk = TallShortSplit(bars, n, &PostNetBar::Ink);
    std::int32_t longest = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        PostNetBar& bar = bars[static_cast<std::size_t>(i)];
        bar.Type = bar.Length / splitLength + 2 * bar.Ink / splitInk >= 3 ? 1 : 0;
        if (bar.Type == 1) longest = std::max(longest, bar.Length);
    }
    k.BandDepth = longest;

    const PostNetBar& first = bars[0];
    const PostNetBar& last = bars[static_cast<std::size_t>(n - 1)];
    CornerX(k, 1) = first.BX;
    CornerY(k, 1) = first.BY;
    CornerX(k, 2) = last.BX;
    CornerY(k, 2) = last.BY;
    CornerX(k, 3) = last.AX;
    CornerY(k, 3) = last.AY;
    CornerX(k, 4) = first.AX;
    CornerY(k, 4) = first.AY;
    const double lineLength = static_cast<double>(Abs(dxc) + Abs(dyc));
    const double vx = CornerX(k, 2) - CornerX(k, 1);
    const double vy = CornerY(k, 2) - CornerY(k, 1);
    const std::int32_t ox = static_cast<std::int32_t>(std::round(first.Width * vx / lineLength));
    const std::int32_t oy = static_cast<std::int32_t>(std::round(first.Width * vy / lineLength));
    CornerX(k, 1) -= ox;
    CornerY(k, 1) -= oy;
    CornerX(k, 4) -= ox;
    CornerY(k, 4) -= oy;
    CornerX(k, 2) += ox;
    CornerY(k, 2) += oy;
    CornerX(k, 3) += ox;
    CornerY(k, 3) += oy;
    k.LineLength = static_cast<std::int32_t>(lineLength);
    return n;
}

}  // namespace talv::postnet
