#include "binarize.h"

#include <algorithm>
#include <vector>

namespace talvread {

Histogram histogram(const Page& grey) {
    Histogram counts{};
    for (int y = 0; y < grey.height; ++y) {
        const uint8_t* row = grey.pixels.data() + std::size_t(y) * grey.stride;
        for (int x = 0; x < grey.width; ++x)
            ++counts[row[x]];
    }
    return counts;
}

int otsu_threshold(const Histogram& counts) {
    uint64_t total = 0;
    double sum_all = 0;
    for (int v = 0; v < 256; ++v) {
        total += counts[v];
        sum_all += double(v) * double(counts[v]);
    }
    if (total == 0)
        return 128;
    uint64_t below = 0;
    double sum_below = 0, best = -1;
    int best_t = 128;
    bool found = false;
    // t is the first value of the white class.
    for (int t = 1; t < 256; ++t) {
        below += counts[t - 1];
        sum_below += double(t - 1) * double(counts[t - 1]);
        const uint64_t above = total - below;
        if (below == 0 || above == 0)
            continue;
        const double mean_below = sum_below / double(below);
        const double mean_above = (sum_all - sum_below) / double(above);
        const double d = mean_above - mean_below;
        const double between = double(below) * double(above) * d * d;
        if (between > best) {
            best = between;
            best_t = t;
            found = true;
        }
    }
    if (!found)
        return 128;  // one grey value only: light pages stay white, dark ones black
    return best_t;
}

Page binarize_fixed(const Page& grey, int threshold) {
    Page out = make_page(grey.width, grey.height, true);
    for (int y = 0; y < grey.height; ++y) {
        const uint8_t* in = grey.pixels.data() + std::size_t(y) * grey.stride;
        uint8_t* row = out.pixels.data() + std::size_t(y) * out.stride;
        for (int x = 0; x < grey.width; ++x)
            if (in[x] < threshold)
                row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
    }
    return out;
}

namespace {

// Centred: black when darker than the local mean by a small margin that
// grows a little with the local contrast, so bars and spaces keep their
// widths and paper noise stays white.  A window with little contrast
// (paper, or a light gradient, where a window cut short by the page edge sits
// up to about 1.7 deviations off its edge pixel) asks three deviations.
// Dark: black only when 15 % darker than the mean, which opens narrow spaces
// that blur or ink spread have filled and drops faint shading.
bool local_black(uint8_t value, double mean, double mean_sq, LocalBias bias) {
    const double v = double(value);
    if (bias == LocalBias::Dark)
        return v * 100 < mean * (100 - 15);
    constexpr double kMargin = 2, kMarginPerDeviation = 0.05, kFlatDeviation = 6, kFlatMarginPerDeviation = 3;
    const double below = mean - kMargin - v;
    if (below <= 0)
        return false;
    // Compared squared, to spare the root.
    const double variance = std::max(0.0, mean_sq - mean * mean);
    if (variance < kFlatDeviation * kFlatDeviation)
        return (mean - v) * (mean - v) > kFlatMarginPerDeviation * kFlatMarginPerDeviation * variance;
    return below * below > kMarginPerDeviation * kMarginPerDeviation * variance;
}

}  // namespace

Page binarize_adaptive(const Page& grey, LocalBias bias) {
    const int w = grey.width, h = grey.height;
    // A window of about an eighth of the shorter side, kept to a range that
    // suits bars and modules of scans from 150 to 600 dpi.  The centred
    // threshold follows the share of ink in the window, so on small pages its
    // window is kept to at least 21 pixels, seven modules of 3: a narrower one
    // sees mostly ink beside a wide bar and loses the bar's soft edges.
    const int radius = std::clamp(std::min(w, h) / 16, bias == LocalBias::Centred ? 10 : 7, 100);
    Page out = make_page(w, h, true);
    // Column sums (and sums of squares) over the rows of the window, then
    // running sums along the row: memory stays proportional to the width.
    std::vector<uint32_t> column(std::size_t(w), 0);
    std::vector<uint32_t> column_sq(std::size_t(w), 0);
    std::vector<uint64_t> prefix(std::size_t(w) + 1, 0);
    std::vector<uint64_t> prefix_sq(std::size_t(w) + 1, 0);
    auto row_of = [&](int y) { return grey.pixels.data() + std::size_t(y) * grey.stride; };
    int top = 0, bottom = -1;  // rows currently summed
    for (int y = 0; y < h; ++y) {
        const int want_top = std::max(0, y - radius), want_bottom = std::min(h - 1, y + radius);
        while (bottom < want_bottom) {
            const uint8_t* r = row_of(++bottom);
            for (int x = 0; x < w; ++x) {
                column[x] += r[x];
                column_sq[x] += uint32_t(r[x]) * r[x];
            }
        }
        while (top < want_top) {
            const uint8_t* r = row_of(top++);
            for (int x = 0; x < w; ++x) {
                column[x] -= r[x];
                column_sq[x] -= uint32_t(r[x]) * r[x];
            }
        }
        for (int x = 0; x < w; ++x) {
            prefix[x + 1] = prefix[x] + column[x];
            prefix_sq[x + 1] = prefix_sq[x] + column_sq[x];
        }
        const uint64_t rows = uint64_t(bottom - top + 1);
        const uint8_t* in = row_of(y);
        uint8_t* row = out.pixels.data() + std::size_t(y) * out.stride;
        for (int x = 0; x < w; ++x) {
            const int left = std::max(0, x - radius), right = std::min(w - 1, x + radius);
            const double count = double(rows * uint64_t(right - left + 1));
            const double mean = double(prefix[right + 1] - prefix[left]) / count;
            const double mean_sq = double(prefix_sq[right + 1] - prefix_sq[left]) / count;
            if (local_black(in[x], mean, mean_sq, bias))
                row[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
        }
    }
    return out;
}

namespace {

bool only_extremes(const Histogram& counts) {
    uint64_t total = 0;
    for (uint64_t c : counts)
        total += c;
    return counts[0] + counts[255] == total;
}

}  // namespace

bool has_grey_levels(const Page& page) { return !page.bilevel && !only_extremes(histogram(page)); }

Page to_bilevel(Page page, const BinarizeSettings& settings) {
    if (page.bilevel)
        return page;
    const Histogram counts = histogram(page);
    if (only_extremes(counts))
        return binarize_fixed(page, 128);
    switch (settings.method) {
    case BinarizeMethod::Adaptive:
        return binarize_adaptive(page, LocalBias::Centred);
    case BinarizeMethod::Fixed:
        return binarize_fixed(page, settings.threshold);
    case BinarizeMethod::Auto:
    case BinarizeMethod::Otsu:
        break;
    }
    return binarize_fixed(page, otsu_threshold(counts));
}

Page read_bilevel(Page page, const BinarizeSettings& settings, const std::function<bool(const Page&)>& read) {
    const bool retry = settings.method == BinarizeMethod::Auto && has_grey_levels(page);
    Page bits = retry ? to_bilevel(page, settings) : to_bilevel(std::move(page), settings);
    if (read(bits) || !retry)
        return bits;
    // Each later threshold costs a binarisation and a reading, spent only on
    // pages the earlier ones gave nothing.
    for (LocalBias bias : {LocalBias::Centred, LocalBias::Dark}) {
        bits = binarize_adaptive(page, bias);
        if (read(bits))
            return bits;
    }
    // Glare or a shadow over part of a photo pulls Otsu's threshold off the
    // one that separates the code's bars: a darker and a lighter one last.
    const int otsu = otsu_threshold(histogram(page));
    for (int offset : {-32, 32}) {
        const int t = std::clamp(otsu + offset, 16, 240);
        bits = binarize_fixed(page, t);
        if (read(bits))
            break;
    }
    return bits;
}

}  // namespace talvread
