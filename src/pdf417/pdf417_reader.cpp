#include "pdf417/pdf417_reader.h"

#include <cmath>
#include <cstring>

#include "image/binarise.h"
#include "pdf417/pdf417_codewords.h"
#include "pdf417/pdf417_geometry.h"
#include "pdf417/pdf417_search.h"
#include "runtime/shared_constants.h"
#include "runtime/tracked_alloc.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

using image::SymbolNode;
using runtime::TrackedAlloc;
using runtime::TrackedAllocArray;
using runtime::TrackedArray;
using runtime::TrackedFree;

namespace {

// Sets a symbol aside after this many failed readings at identical corners.
constexpr std::int32_t kRepeatsBeforeReport = 11;

// The readings that may fail in one call.  A reading costs several samplings
// and error corrections of a whole symbol; a page that is all damaged or
// symbol-like texture would otherwise cost seconds, while a page of sound
// symbols fails a handful at most.
constexpr std::int32_t kFailedReadingsPerCall = 24;

void ReleaseNodeContents(SymbolNode& node) {
    if (node.Text != nullptr) TrackedFree(node.Text);
    if (node.Auxiliary != nullptr) TrackedFree(node.Auxiliary);
    node.Text = nullptr;
    node.Auxiliary = nullptr;
}

constexpr std::int32_t kMargin = 32;  // pixels, a whole number of bytes

// An image up to this many pixels (a crop of a symbol or a few) that shows
// no symbol is searched again moved half a byte on: a start bar under two
// bytes wide (modules under about 1.9 pixels) covers a whole byte of the
// seed scan only at some positions, and half a byte on it covers one where
// it did not.  Images up to the smaller size (a symbol's own crop) are
// searched at every pixel of a byte, for bars of a byte (modules of one
// pixel).  A page would cost the searches too much.
constexpr std::int64_t kShiftedSearchPixels = std::int64_t{1} << 19;
constexpr std::int64_t kEveryShiftPixels = std::int64_t{1} << 16;
constexpr int kShifts[8] = {0, 4, 2, 6, 1, 3, 5, 7};

// The image inside a margin of background; the bits past the last pixel
// of each row are background too.  shift (0 to 7): how many pixels the image
// is moved on to the right within the margin.
TrackedArray<std::uint8_t> Padded(const Pdf417Context& c, int shift = 0) {
    const std::uint8_t background = InkValue(c) == 1 ? 0x00 : 0xFF;
    const std::int32_t rowBytes = (c.Width + 7) / 8;
    const std::int32_t bytesPerLine = rowBytes + 2 * kMargin / 8;
    const std::int32_t rows = c.Height + 2 * kMargin;
    TrackedArray<std::uint8_t> out(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(rows));
    if (!out) return out;
    std::memset(out.get(), background, out.size());
    const std::int32_t tailBits = c.Width % 8;
    const auto keep = static_cast<std::uint8_t>(tailBits == 0 ? 0xFF : 0xFF << (8 - tailBits));
    for (std::int32_t y = 0; y < c.Height; ++y) {
        const std::uint8_t* from = c.Pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.BytesPerLine);
        std::uint8_t* to = out.get() + static_cast<std::size_t>(y + kMargin) * static_cast<std::size_t>(bytesPerLine) +
                           static_cast<std::size_t>(kMargin / 8);
        std::memcpy(to, from, static_cast<std::size_t>(rowBytes));
        to[rowBytes - 1] = static_cast<std::uint8_t>((to[rowBytes - 1] & keep) | (background & ~keep));
        if (shift <= 0 || shift > 7) continue;
        // Moved on from the end: the margin takes the last bits.
        const unsigned k = static_cast<unsigned>(shift);
        to[rowBytes] = static_cast<std::uint8_t>((to[rowBytes - 1] << (8 - k)) | (background & (0xFF >> k)));
        for (std::int32_t j = rowBytes - 1; j > 0; --j) {
            to[j] = static_cast<std::uint8_t>((to[j - 1] << (8 - k)) | (to[j] >> k));
        }
        to[0] = static_cast<std::uint8_t>((background & ~(0xFF >> k)) | (to[0] >> k));
    }
    return out;
}

bool SameCorners(const Point a[4], const Point b[4]) {
    for (int i = 0; i < 4; ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

bool SameReading(const Pdf417Geometry& a, const Pdf417Geometry& b) {
    return SameCorners(a.Corners, b.Corners) && a.Rows == b.Rows && a.Columns == b.Columns && a.Level == b.Level &&
           a.NoStop == b.NoStop && a.ModuleWidth == b.ModuleWidth && a.RowHeight == b.RowHeight &&
           a.RowDirection.x == b.RowDirection.x && a.RowDirection.y == b.RowDirection.y &&
           a.BarDirection.x == b.BarDirection.x && a.BarDirection.y == b.BarDirection.y;
}

// Adds a copy of the geometry to the found symbols, whose outlines the
// seed scan skips.  False when memory ran out.
bool RememberSymbol(Pdf417Context& c, const Pdf417Geometry& g) {
    TrackedArray<Pdf417Geometry> copy(1);
    if (!copy) return false;
    copy[0] = g;
    copy[0].Next = c.Symbols;
    c.Symbols = copy.release();  // released with the list, by FoundSymbols
    return true;
}

// Owns the context's list of found symbols for the call.
struct FoundSymbols {
    Pdf417Context& Context;
    ~FoundSymbols() {
        while (Context.Symbols != nullptr) {
            Pdf417Geometry* next = Context.Symbols->Next;
            TrackedFree(Context.Symbols);
            Context.Symbols = next;
        }
    }
};

// The same symbol with its rows read from the other end.
Pdf417Geometry FlippedGeometry(const Pdf417Geometry& g) {
    Pdf417Geometry f = g;
    f.Corners[0] = g.Corners[3];
    f.Corners[1] = g.Corners[2];
    f.Corners[2] = g.Corners[1];
    f.Corners[3] = g.Corners[0];
    f.BarDirection = {-g.BarDirection.x, -g.BarDirection.y};
    f.Flipped = 1 - g.Flipped;
    return f;
}

// The grid reading, then the line reader with the grid's vote, then the
// scan rows, then all three together.  Returns the number of codewords
// corrected, or -1.
int ReadSymbol(const Pdf417Context& c, const Pdf417Geometry& g, SymbolNode& node) {
    CodewordReading grid;
    const bool sampled = SampleGrid(c, g, grid);
    if (sampled) {
        const int r = FinishReading(grid, g.Level, &node);
        if (r >= 0) return r;
    }
    // Where the grid recognised hardly any codeword of its rows' clusters
    // there is no symbol to read more closely.
    if (!sampled || grid.Unknown * 4 > grid.Count * 3) return -1;
    const CodewordReading* gridVote = &grid;
    CodewordReading lines;
    if (SampleLines(c, g, gridVote, nullptr, lines)) {
        const int r = FinishReading(lines, g.Level, &node);
        if (r >= 0) return r;
    }
    CodewordReading rows;
    if (!SampleScanRows(c, g, rows)) return -1;
    const int r = FinishReading(rows, g.Level, &node);
    if (r >= 0) return r;
    CodewordReading all;
    if (!SampleLines(c, g, gridVote, &rows, all)) return -1;
    return FinishReading(all, g.Level, &node);
}

// Reads the symbol crossed at p1, p2.  Returns 1 when a node was appended,
// 0 when the seed leads nowhere, -1 when memory ran out.  Only a symbol whose
// correction and decoding succeeded becomes a node; one that keeps failing
// at identical corners is set aside after a number of attempts, so that
// later seeds inside it are skipped, but never reported.
// fromStop: p1, p2 cross the stop pattern instead.
int TrySeed(Pdf417Context& c, Point p1, Point p2, SymbolNode**& tail, bool fromStop = false) {
    Pdf417Geometry g{};
    if (!(fromStop ? LocateSymbolFromStop(c, p1, p2, g) : LocateSymbol(c, p1, p2, g))) return 0;
    // A geometry that failed just before fails again: the readings depend
    // on nothing else.
    if (c.FailedReadings >= kFailedReadingsPerCall) return 0;
    const bool again = c.Repeats > 0 && SameReading(g, c.LastFailed);
    SymbolNode node{};
    int status = again ? -1 : ReadSymbol(c, g, node);
    if (status < 0 && !again) {
        // Ink over a bar's end, or rows too damaged to see, moved a corner:
        // the row indicators that read tell where the rows lie.
        Pdf417Geometry refit = g;
        if (RefitRowsFromIndicators(c, refit)) {
            status = ReadSymbol(c, refit, node);
            // A second reading that failed counts against the budget too.
            if (status >= 0) {
                g = refit;
            } else {
                ++c.FailedReadings;
            }
        }
    }
    if (status < 0 && !again && g.SeenRows > g.Rows) {
        // More rows printed than the indicators count: read them all.
        Pdf417Geometry more = g;
        more.RowHeight = g.RowHeight * g.Rows / g.SeenRows;
        more.Rows = g.SeenRows;
        status = ReadSymbol(c, more, node);
        if (status >= 0) g = more;
    }
    if (status < 0 && !again) {
        // Seen from behind, the rows run the other way.
        Pdf417Geometry flipped = FlippedGeometry(g);
        status = ReadSymbol(c, flipped, node);
        if (status >= 0) g = flipped;
    }
    if (status < 0) {
        ReleaseNodeContents(node);
        if (!again) ++c.FailedReadings;
        if (c.Repeats > 0 && SameCorners(g.Corners, c.LastFailed.Corners)) {
            ++c.Repeats;
        } else {
            c.Repeats = 1;
        }
        c.LastFailed = g;
        if (c.Repeats < kRepeatsBeforeReport) return 0;  // a later seed in the symbol tries again
        if (!RememberSymbol(c, g)) return -1;
        c.Repeats = 0;
        return 0;
    }
    // A seed outside a found symbol's outline may still read that symbol,
    // once its corners are refitted: it is reported once.
    const Point centre{(g.Corners[0].x + g.Corners[1].x + g.Corners[2].x + g.Corners[3].x) / 4,
                       (g.Corners[0].y + g.Corners[1].y + g.Corners[2].y + g.Corners[3].y) / 4};
    if (InsideFoundSymbol(c, centre)) {
        ReleaseNodeContents(node);
        return 0;
    }
    node.Status = 0;
    ++c.Found;
    for (int i = 0; i < 4; ++i) {
        node.Corners[2 * i] = g.Corners[i].x;
        node.Corners[2 * i + 1] = g.Corners[i].y;
    }
    node.Angle = static_cast<float>(std::atan2(static_cast<double>(g.RowDirection.y), g.RowDirection.x) *
                                    runtime::kDegreesPerRadian);
    TrackedArray<SymbolNode> heapNode(1);
    if (!heapNode || !RememberSymbol(c, g)) {
        ReleaseNodeContents(node);
        return -1;
    }
    heapNode[0] = node;
    heapNode[0].Next = nullptr;
    SymbolNode* appended = heapNode.release();  // the caller's now
    *tail = appended;
    tail = &appended->Next;
    return 1;
}

// The 8 x 8 blocks of solid ink, and for each the shortest run of solid
// blocks through it along a row, a column and the two diagonals.  A start
// pattern's wide bar is crossed by one of these four within 1.1 times its
// width, so a block deep inside ink in all four is no part of one: on the
// pass that reads a white page as ink that spares nearly every seed.
class SolidRuns {
public:
    SolidRuns(const Pdf417Context& c, std::uint8_t inkByte)
        : columns_(c.Width / 8), bands_(c.Height / 8),
          runs_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(bands_)),
          longest_(runs_.size()), axisRuns_(4 * runs_.size()) {
        if (!runs_ || !longest_ || !axisRuns_) return;
        // Eight byte columns at a time through the eight rows of a band, so
        // that the image is read in order: a block is solid when no row of
        // it has a bit of background.
        const std::size_t stride = static_cast<std::size_t>(c.BytesPerLine);
        const std::uint64_t flip = inkByte == 0xFF ? ~std::uint64_t{0} : 0;  // ink bits to 0
        for (std::int32_t b = 0; b < bands_; ++b) {
            const std::uint8_t* top = c.Pixels + static_cast<std::size_t>(b) * 8 * stride;
            std::uint8_t* band = &runs_[Index(b, 0)];
            std::int32_t k = 0;
            for (; k + 8 <= columns_; k += 8) {
                std::uint64_t background = 0;
                for (std::size_t i = 0; i < 8; ++i) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, top + i * stride + static_cast<std::size_t>(k), sizeof word);
                    background |= word ^ flip;
                }
                std::uint8_t bytes[8];
                std::memcpy(bytes, &background, sizeof bytes);
                for (int j = 0; j < 8; ++j) band[k + j] = bytes[j] == 0 ? kLong : 0;
            }
            for (; k < columns_; ++k) {
                bool solid = true;
                for (std::size_t i = 0; i < 8; ++i) solid = solid && top[i * stride + static_cast<std::size_t>(k)] == inkByte;
                band[k] = solid ? kLong : 0;
            }
        }
        static constexpr Direction kAxes[4] = {{1, 0}, {0, 1}, {1, 1}, {-1, 1}};
        for (int i = 0; i < 4; ++i) Shorten(kAxes[i], i);
    }

    // Blocks in all, and solid ones.
    std::size_t Blocks() const { return runs_.size(); }
    std::size_t SolidBlocks() const {
        std::size_t solid = 0;
        for (std::size_t i = 0; i < runs_.size(); ++i) solid += runs_[i] != 0 ? 1 : 0;
        return solid;
    }

    explicit operator bool() const {
        return static_cast<bool>(runs_) && static_cast<bool>(longest_) && static_cast<bool>(axisRuns_);
    }

    // The shortest run through the block, in blocks (kLong: longer).
    std::uint8_t At(std::int32_t band, std::int32_t column) const {
        if (band < 0 || band >= bands_ || column < 0 || column >= columns_) return 0;
        return runs_[Index(band, column)];
    }
    // The longest of the four runs through a solid block, in blocks.
    std::uint16_t Longest(std::int32_t band, std::int32_t column) const { return longest_[Index(band, column)]; }
    // The run through a solid block along a row, a column, the diagonal down
    // to the right and the one down to the left (axis 0..3; kLong: longer).
    std::uint8_t AxisRun(std::int32_t band, std::int32_t column, int axis) const {
        return axisRuns_[4 * Index(band, column) + static_cast<std::size_t>(axis)];
    }

    static constexpr std::uint8_t kLong = 255;

private:
    std::size_t Index(std::int32_t b, std::int32_t k) const {
        return static_cast<std::size_t>(b) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(k);
    }
    // Each line of blocks along the axis, from the edge it enters by, walked
    // once: each block of a run of solid blocks keeps the smaller of its
    // value and the run's length.
    void Shorten(Direction axis, int axisIndex) {
        // A row enters at column 0; the others at band 0, and the diagonals
        // also at the side they run away from.
        if (axis.y == 0) {
            for (std::int32_t b = 0; b < bands_; ++b) ShortenLine(b, 0, axis, axisIndex);
            return;
        }
        for (std::int32_t k = 0; k < columns_; ++k) ShortenLine(0, k, axis, axisIndex);
        if (axis.x == 0) return;
        const std::int32_t side = axis.x > 0 ? 0 : columns_ - 1;
        for (std::int32_t b = 1; b < bands_; ++b) ShortenLine(b, side, axis, axisIndex);
    }
    void ShortenLine(std::int32_t b, std::int32_t k, Direction axis, int axisIndex) {
        std::int32_t length = 0;
        for (;; b += axis.y, k += axis.x) {
            const bool inside = b >= 0 && b < bands_ && k >= 0 && k < columns_;
            if (inside && runs_[Index(b, k)] != 0) {
                ++length;
                continue;
            }
            if (length > 0) Fill(b - axis.y, k - axis.x, axis, length, axisIndex);
            length = 0;
            if (!inside) return;
        }
    }
    // The run of the given length that ends at block (b, k).
    void Fill(std::int32_t b, std::int32_t k, Direction axis, std::int32_t length, int axisIndex) {
        const auto value = static_cast<std::uint8_t>(length < kLong ? length : kLong);
        const auto whole = static_cast<std::uint16_t>(length < 0xFFFF ? length : 0xFFFF);
        for (std::int32_t i = 0; i < length; ++i) {
            const std::size_t at = Index(b - i * axis.y, k - i * axis.x);
            if (value < runs_[at]) runs_[at] = value;
            if (whole > longest_[at]) longest_[at] = whole;
            axisRuns_[4 * at + static_cast<std::size_t>(axisIndex)] = value;
        }
    }

    std::int32_t columns_;
    std::int32_t bands_;
    TrackedArray<std::uint8_t> runs_;
    TrackedArray<std::uint16_t> longest_;
    TrackedArray<std::uint8_t> axisRuns_;
};

// Start bars up to this many blocks wide (8 modules of up to 14 pixels).
constexpr std::uint8_t kMaximumBarBlocks = 16;
constexpr std::int32_t kBarLengthRatio = 64;

// The seed directions (bits as FindStartPatternCached takes them) along
// which the solid run through the block is at most about twice its
// shortest: a start bar crossed along a longer run is crossed so steeply
// that its 17 modules run out of the symbol, and the shorter run crosses it.
// The stop pattern's seeds, a fallback, keep only the directions within a
// block of the shortest run, which still cross its bar nearly square.
unsigned CrossingDirections(const SolidRuns& runs, std::int32_t band, std::int32_t column, std::int32_t shortest,
                            bool nearest = false) {
    const std::int32_t most = nearest ? shortest + 1 : 2 * shortest + 2;
    // The axis of each seed direction: +x, +y, -x, -y, then the diagonals.
    static constexpr int kAxisOf[8] = {0, 1, 0, 1, 2, 3, 2, 3};
    unsigned directions = 0;
    for (int d = 0; d < 8; ++d) {
        if (runs.AxisRun(band, column, kAxisOf[d]) <= most) directions |= 1u << d;
    }
    return directions;
}

int SeedScan(Pdf417Context& c, SymbolNode** out) {
    if (c.Height - 8 <= 8) return 0;
    const std::uint8_t inkByte = InkValue(c) == 1 ? 0xFF : 0x00;
    SymbolNode** tail = out;
    const SolidRuns solidRuns(c, inkByte);
    if (!solidRuns) return -1;
    StartPatternCache* cache = CreateStartPatternCache(c);
    StopPatternMemo stopMemo(c);
    int result = stopMemo ? 0 : -1;
    // The start patterns first; then, for symbols whose start pattern is
    // cut off or damaged, the stop patterns outside the symbols found.  The
    // fallback is left out where most of the image counts as ink: that is
    // the page's background taken as ink, whose countless runs would cost
    // far more than the rare symbol printed light on dark with its start
    // pattern lost.
    const int passes = solidRuns.SolidBlocks() * 2 > solidRuns.Blocks() ? 1 : 2;
    for (int pass = 0; pass < passes && result == 0; ++pass) {
        const bool fromStop = pass == 1;
        for (std::int32_t y = 8; y < c.Height - 8; y += 8) {
            for (std::int32_t x = y % 16 == 8 ? 8 : 16; x < c.Width - 8; x += 8) {
                const std::uint8_t run = solidRuns.At(y / 8, x / 8);
                if (run == 0 || run > kMaximumBarBlocks) continue;
                // Ink 64 times longer one way than across is no start bar
                // (the tallest symbol, ninety rows of five modules, is 56
                // times its width): the white between lines of text read as
                // ink.
                if (solidRuns.Longest(y / 8, x / 8) >= kBarLengthRatio * (run + 1)) continue;
                const Point seed{x + 3, y + 3};
                if (InsideFoundSymbol(c, seed)) continue;
                Point p1{};
                Point p2{};
                const unsigned directions = CrossingDirections(solidRuns, y / 8, x / 8, run, fromStop);
                const bool found = fromStop ? FindStopPattern(c, stopMemo, seed, 8 * (2 * run + 4), p1, p2, directions)
                                            : FindStartPatternCached(c, cache, seed, p1, p2, directions);
                if (!found) continue;
                if (TrySeed(c, p1, p2, tail, fromStop) < 0) {
                    result = -1;
                    y = c.Height;
                    break;
                }
            }
        }
    }
    FreeStartPatternCache(cache);
    return result;
}

}  // namespace

int ReadPdf417(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
               std::int32_t bitsPerPixel, std::int32_t mode, SymbolNode** out) {
    if (out == nullptr) return -1;
    *out = nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 8) return -1;
    if (pixels == nullptr || width <= 0 || height <= 0) return 0;
    if (static_cast<std::int64_t>(bytesPerLine) * 8 / bitsPerPixel < width) return 0;
    Pdf417Context c{};
    c.Width = width;
    c.Height = height;
    c.BitsPerPixel = 1;
    c.Mode = mode;
    c.Pixels = pixels;
    c.BytesPerLine = bytesPerLine;
    if (height - 8 <= 8) return 0;
    TrackedArray<std::uint8_t> copy;
    if (bitsPerPixel == 8) {
        copy = image::Binarise(pixels, width, height, bytesPerLine, 1, c.BytesPerLine);
        if (!copy) return -1;
        c.Pixels = copy.get();
    }
    const Pdf417Context image = c;
    int result = 0;
    const std::int64_t pixelCount = static_cast<std::int64_t>(width) * height;
    const int searches = pixelCount <= kEveryShiftPixels ? 8 : pixelCount <= kShiftedSearchPixels ? 2 : 1;
    std::int32_t shift = 0;
    for (int search = 0; search < searches && result == 0 && c.Found == 0; ++search) {
        shift = kShifts[search];
        // A margin of background all round, so that symbols printed up to
        // the image's edge, or cut by it, keep a quiet zone to be found by.
        TrackedArray<std::uint8_t> padded = Padded(image, shift);
        if (!padded) return -1;
        const std::int32_t failed = c.FailedReadings;
        c = image;
        c.Pixels = padded.get();
        c.Width = width + 2 * kMargin;
        c.Height = height + 2 * kMargin;
        c.BytesPerLine = (width + 7) / 8 + 2 * kMargin / 8;
        c.Margin = kMargin;
        c.Shift = shift;
        c.FailedReadings = failed;  // one budget for all searches
        const FoundSymbols found{c};
        result = SeedScan(c, out);
    }
    for (SymbolNode* node = *out; node != nullptr; node = node->Next) {
        for (int i = 0; i < 8; ++i) {
            const std::int32_t limit = (i % 2 == 0 ? width : height) - 1;
            const std::int32_t v = node->Corners[i] - kMargin - (i % 2 == 0 ? shift : 0);
            node->Corners[i] = v < 0 ? 0 : (v > limit ? limit : v);
        }
    }
    if (result < 0) {
        image::FreeSymbolList(*out);
        *out = nullptr;
        return -1;
    }
    return c.Found;
}

}  // namespace talv::pdf417
