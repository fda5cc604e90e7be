// The seed scan: pairs of ink pixels h rows apart on one straight edge.
//
// Most of a page is uniform: background, where the scan only steps on, and
// (with ink value 1 on a white page) solid ink, where every edge check
// fails in its first row.  Both are crossed a byte at a time; the pixel by
// pixel scan runs only where the outcome is not known beforehand, so the
// seeds and their order are those of the plain scan.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "datamatrix/dm_search.h"

namespace talv::datamatrix {

namespace {

// The image pixel that a pixel of the (possibly mirrored) view shows.
Point Unmirror(const DmImage& image, std::int32_t x, std::int32_t y) {
    return image.Mirrored ? Point{image.Width - 1 - x, y} : Point{x, y};
}

// Bytes of row y with the wanted colour as 1 bits.
std::uint8_t Wanted(const DmImage& image, const std::uint8_t* row, std::int32_t index, bool ink) {
    const bool inkIsOne = image.InkValue == 1;
    return static_cast<std::uint8_t>(inkIsOne == ink ? row[index] : ~row[index]);
}

// First image column >= c (0 <= c < Width) of row y with the colour; Width
// when there is none.  Bits past the width are never taken.
std::int32_t FirstColumn(const DmImage& image, std::int32_t y, std::int32_t c, bool ink) {
    const std::uint8_t* row = image.Pixels + static_cast<std::int64_t>(y) * image.BytesPerLine;
    std::int32_t index = c >> 3;
    auto bits = static_cast<std::uint8_t>(Wanted(image, row, index, ink) & (0xFF >> (c & 7)));
    while (bits == 0) {
        ++index;
        if (index >= (image.Width + 7) >> 3) return image.Width;
        bits = Wanted(image, row, index, ink);
    }
    return std::min(image.Width, index * 8 + std::countl_zero(bits));
}

// Last image column <= c (0 <= c < Width) of row y with the colour; -1 when
// there is none.
std::int32_t LastColumn(const DmImage& image, std::int32_t y, std::int32_t c, bool ink) {
    const std::uint8_t* row = image.Pixels + static_cast<std::int64_t>(y) * image.BytesPerLine;
    std::int32_t index = c >> 3;
    auto bits = static_cast<std::uint8_t>(Wanted(image, row, index, ink) & (0xFF << (7 - (c & 7))));
    while (bits == 0) {
        if (index == 0) return -1;
        --index;
        bits = Wanted(image, row, index, ink);
    }
    return index * 8 + 7 - std::countr_zero(bits);
}

// The column that an edge check from (x, y) towards (x2, y + h) looks at in
// its first row, computed exactly as the checks below do.
std::int32_t FirstCheckColumn(std::int32_t x, std::int32_t x2, std::int32_t h) {
    const double slope = static_cast<double>(x2 - x) / h;
    double xr = x + 0.5;
    xr += slope;
    return static_cast<std::int32_t>(xr);
}

bool LeftEdgeCheck(const DmImage& image, Point a, Point b) {
    const double slope = static_cast<double>(b.x - a.x) / (b.y - a.y);
    double xr = a.x + 0.5;
    for (int row = a.y + 1; row <= b.y; ++row) {
        xr += slope;
        const auto xl = static_cast<std::int32_t>(xr);
        const bool ink = image.IsInk(xl, row);
        if (!ink && !image.IsInk(xl + 1, row) && !image.IsInk(xl + 2, row)) return false;
        if (ink && image.IsInk(xl - 1, row) && image.IsInk(xl - 2, row)) return false;
    }
    return true;
}

bool RightEdgeCheck(const DmImage& image, Point a, Point b) {
    const double slope = static_cast<double>(b.x - a.x) / (b.y - a.y);
    double xr = a.x + 0.5;
    for (int row = a.y + 1; row <= b.y; ++row) {
        xr += slope;
        const auto xl = static_cast<std::int32_t>(xr);
        const bool ink = image.IsInk(xl, row);
        if (ink && image.IsInk(xl + 1, row) && image.IsInk(xl + 2, row)) return false;
        if (!ink && !image.IsInk(xl - 1, row) && !image.IsInk(xl - 2, row)) return false;
    }
    return true;
}

// The first pixel of the wanted colour at or after (forward) or at or
// before a position of one row; valid while the queries move on one way.
class RunCache {
public:
    RunCache(const DmImage& image, std::int32_t y, bool ink, bool forward)
        : image_(image), y_(y), ink_(ink), forward_(forward) {}
    std::int32_t At(std::int32_t x) {
        if (!known_ || (forward_ ? x > found_ : x < found_)) {
            found_ = forward_ ? FirstInView(image_, y_, x, ink_) : LastInView(image_, y_, x, ink_);
            known_ = true;
        }
        return found_;
    }

private:
    const DmImage& image_;
    std::int32_t y_;
    bool ink_;
    bool forward_;
    bool known_ = false;
    std::int32_t found_ = 0;
};

// Rounding down, also for negative quotients.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The answer of InsideFoundSymbol along one image row, kept for the stretch
// of columns over which it cannot change.  Each outline meets the row in
// an interval of columns (its four edge tests are linear in x); the list
// does not change while a seed is being looked for.
class FoundOnRow {
public:
    explicit FoundOnRow(const image::SymbolNode* head) : head_(head) {}
    bool Inside(Point p) {
        if (head_ == nullptr) return false;
        if (!known_ || p.y != y_ || p.x < from_ || p.x > to_) Compute(p);
        return inside_;
    }

private:
    void Compute(Point p) {
        known_ = true;
        y_ = p.y;
        inside_ = false;
        from_ = INT64_MIN;
        to_ = INT64_MAX;
        for (const image::SymbolNode* node = head_; node != nullptr; node = node->Next) {
            std::int64_t lo = INT64_MIN;
            std::int64_t hi = INT64_MAX;
            for (int i = 0; i < 4; ++i) {
                const int j = (i + 1) % 4;
                const std::int64_t cx = node->Corners[2 * i];
                const std::int64_t cy = node->Corners[2 * i + 1];
                const std::int64_t ex = node->Corners[2 * j] - cx;
                const std::int64_t ey = node->Corners[2 * j + 1] - cy;
                // Inside this edge: ex * (y - cy) - ey * (x - cx) >= 0.
                const std::int64_t bound = ex * (p.y - cy) + ey * cx;
                if (ey > 0) {
                    hi = std::min(hi, FloorDiv(bound, ey));
                } else if (ey < 0) {
                    lo = std::max(lo, -FloorDiv(-bound, ey));  // ceil(bound / ey)
                } else if (bound < 0) {
                    lo = INT64_MAX;  // no column is inside
                    hi = INT64_MIN;
                }
            }
            if (lo > hi) continue;
            if (lo <= p.x && p.x <= hi) {
                inside_ = true;
                from_ = lo;
                to_ = hi;
                return;
            }
            if (hi < p.x) from_ = std::max(from_, hi + 1);
            if (lo > p.x) to_ = std::min(to_, lo - 1);
        }
    }

    const image::SymbolNode* head_;
    bool known_ = false;
    bool inside_ = false;
    std::int32_t y_ = 0;
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
};

}  // namespace

std::int32_t FirstInView(const DmImage& image, std::int32_t y, std::int32_t x0, bool ink) {
    if (x0 >= image.Width) return ink ? image.Width : x0;
    if (!image.Mirrored) return FirstColumn(image, y, x0, ink);
    const std::int32_t c = LastColumn(image, y, image.Width - 1 - x0, ink);
    return c < 0 ? image.Width : image.Width - 1 - c;
}

std::int32_t LastInView(const DmImage& image, std::int32_t y, std::int32_t x0, bool ink) {
    if (x0 < 0) return -1;
    if (x0 >= image.Width) {
        if (!ink) return x0;
        x0 = image.Width - 1;
    }
    if (!image.Mirrored) return LastColumn(image, y, x0, ink);
    const std::int32_t c = FirstColumn(image, y, image.Width - 1 - x0, ink);
    return c >= image.Width ? -1 : image.Width - 1 - c;
}

bool InsideFoundSymbol(const image::SymbolNode* head, Point p) {
    for (const image::SymbolNode* node = head; node != nullptr; node = node->Next) {
        bool inside = true;
        for (int i = 0; i < 4 && inside; ++i) {
            const int j = (i + 1) % 4;
            const std::int64_t ex = static_cast<std::int64_t>(node->Corners[2 * j]) - node->Corners[2 * i];
            const std::int64_t ey = static_cast<std::int64_t>(node->Corners[2 * j + 1]) - node->Corners[2 * i + 1];
            const std::int64_t px = static_cast<std::int64_t>(p.x) - node->Corners[2 * i];
            const std::int64_t py = static_cast<std::int64_t>(p.y) - node->Corners[2 * i + 1];
            if (ex * py - ey * px < 0) inside = false;
        }
        if (inside) return true;
    }
    return false;
}

bool NextSeed(DmSearchState& state, Point& a, Point& b) {
    const DmImage& image = state.Image;
    const auto m = static_cast<std::int32_t>(state.MinimumLeg * 0.7071135624381276);
    const std::int32_t h = m / 2;
    if (h < 1) return false;  // a row step of 0 would never end
    std::int32_t& x = state.ScanX;
    FoundOnRow found(state.Head);
    for (;;) {
        const std::int32_t y = state.ScanY;
        if (y > image.Height - m) return false;
        const std::int32_t y2 = y + h;
        if (state.Forward) {
            RunCache nextInk(image, y, true, true);
            RunCache nextGap(image, y, false, true);
            RunCache nextGapBelow(image, y + 1, false, true);
            while (x <= image.Width - m) {
                if (!image.IsInk(x, y)) {
                    x = std::min(nextInk.At(x), image.Width - m + 1);
                    continue;
                }
                // Where the window is not clamped, every edge check from x
                // looks at a first-row column in [lowest, x]; with ink
                // there and two pixels to the left each check fails, and
                // the scan steps on by 2 whatever else holds at x.
                if (x >= h + 1) {
                    const std::int32_t lowest = FirstCheckColumn(x, x - h - 1, h) - 2;
                    if (lowest >= 0 && x < nextGap.At(x) && x < nextGapBelow.At(lowest)) {
                        // The lowest column only grows with x, so the scan
                        // steps by 2 up to the first gap in either row.
                        const std::int32_t end =
                            std::min({nextGap.At(x), nextGapBelow.At(lowest), image.Width - m + 1});
                        x += (end - x + 1) / 2 * 2;
                        continue;
                    }
                }
                if (!image.IsInk(x + 1, y) || found.Inside(Unmirror(image, x, y))) {
                    x += 2;
                    continue;
                }
                const std::int32_t start = std::max(0, x - h - 1);
                const std::int32_t stop = std::min(start + h + 1, image.Width - m);
                for (std::int32_t x2 = start; x2 <= stop;) {
                    if (!image.IsInk(x2, y2)) {
                        x2 += 1;
                    } else if (!image.IsInk(x2 + 1, y2)) {
                        x2 += 2;
                    } else if (LeftEdgeCheck(image, {x, y}, {x2, y2})) {
                        a = {x, y};
                        b = {x2, y2};
                        x += 2;
                        return true;
                    } else {
                        x2 += 2;
                    }
                }
                x += 2;
            }
            state.Forward = false;
        }
        RunCache lastInk(image, y, true, false);
        RunCache lastGap(image, y, false, false);
        RunCache lastGapBelow(image, y + 1, false, false);
        while (x >= m - 1) {
            if (!image.IsInk(x, y)) {
                x = std::max(lastInk.At(x), m - 2);
                continue;
            }
            // The mirror of the forward shortcut: with the window whole,
            // the first-row columns lie in [lowest(x), highest] and the
            // check fails where they and two pixels to the right are ink.
            if (x - h - 1 >= m && x + h + 1 <= image.Width - 1) {
                const std::int32_t highest = FirstCheckColumn(x, x + h + 1, h) + 2;
                if (highest <= image.Width - 1) {
                    const std::int32_t gap = lastGap.At(x);
                    const std::int32_t gapBelow = lastGapBelow.At(highest);
                    if (x > gap && FirstCheckColumn(x, x - h - 1, h) > gapBelow) {
                        // The highest column only shrinks as x falls; the
                        // scan steps by 2 while x stays at or above the
                        // least x that passes every test.
                        std::int32_t least = gapBelow + 1;
                        while (FirstCheckColumn(least - 1, least - 1 - h - 1, h) > gapBelow) --least;
                        while (FirstCheckColumn(least, least - h - 1, h) <= gapBelow) ++least;
                        least = std::max({least, gap + 1, m + h + 1});
                        x -= ((x - least) / 2 + 1) * 2;
                        continue;
                    }
                }
            }
            if (!image.IsInk(x + 1, y) || found.Inside(Unmirror(image, x, y))) {
                x -= 2;
                continue;
            }
            const std::int32_t stop = std::max(x - h - 1, m);
            for (std::int32_t x2 = std::min(x + h + 1, image.Width - 1); x2 >= stop;) {
                if (!image.IsInk(x2, y2)) {
                    x2 -= 1;
                } else if (!image.IsInk(x2 - 1, y2)) {
                    x2 -= 2;
                } else if (RightEdgeCheck(image, {x, y}, {x2, y2})) {
                    a = {x, y};
                    b = {x2, y2};
                    x -= 2;
                    return true;
                } else {
                    x2 -= 2;
                }
            }
            x -= 2;
        }
        state.ScanY += h;
        x = 0;
        state.Forward = true;
    }
}

}  // namespace talv::datamatrix
