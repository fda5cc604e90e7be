#include "pdf417/pdf417_reader.h"

#include <cmath>
#include <cstring>

#include "image/binarise.h"
#include "pdf417/pdf417_background_map.h"
#include "pdf417/pdf417_codewords.h"
#include "pdf417/pdf417_geometry.h"
#include "pdf417/pdf417_search.h"
#include "pdf417/pdf417_solid_runs.h"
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

// The work one call may spend on symbols it locates but cannot read.  A
// unit is about what sampling one codeword on the grid or on the scan rows
// costs; sampling it on several lines across its row costs kLineWeight
// units, a correction of n codewords with t checks n t / kCorrectionScale
// more, and locating the symbol kLocateWork.  A page of sound symbols
// spends a small part of it; a page tiled with damaged symbols of hundreds
// of codewords would otherwise spend seconds.  Once it is spent, only the
// readings that fit in what is left are made.  A large symbol whose rows
// are refitted after failed readings may spend 6000 before it reads.
constexpr std::int64_t kFailedWorkPerCall = 8000;
constexpr std::int64_t kLineWeight = 6;
constexpr std::int64_t kCorrectionScale = 700;
constexpr std::int64_t kLocateWork = 50;

// The seeds that may locate no symbol in one call: twice as many as the
// busiest test pages need.  Texture that looks like start patterns would
// otherwise be followed all over the page.
constexpr std::int32_t kFailedLocatesPerCall = 96;

// True when the call may fail no more readings or locates, or has no work
// left: no seed from then on could lead to a symbol.
bool BudgetSpent(const Pdf417Context& c) {
    return c.FailedReadings >= kFailedReadingsPerCall || c.FailedWork >= kFailedWorkPerCall ||
           c.FailedLocates >= kFailedLocatesPerCall;
}

// The work of one reading, charged to the call when the reading fails.
struct ReadingWork {
    const Pdf417Context& Context;
    std::int64_t Spent = 0;

    // Takes the cost of sampling every codeword of g at weight units each
    // and correcting them, when the call's budget has room for it.
    bool Afford(const Pdf417Geometry& g, std::int64_t weight) {
        const std::int64_t n = static_cast<std::int64_t>(g.Rows) * g.Columns;
        const std::int64_t t = std::int64_t{2} << (g.Level < 0 || g.Level > 8 ? 8 : g.Level);
        const std::int64_t cost = n * weight + n * t / kCorrectionScale;
        if (Context.FailedWork + Spent + cost > kFailedWorkPerCall) return false;
        Spent += cost;
        return true;
    }
};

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
int ReadSymbol(const Pdf417Context& c, const Pdf417Geometry& g, SymbolNode& node, ReadingWork& work) {
    if (!work.Afford(g, 1)) return -1;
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
    if (!work.Afford(g, kLineWeight)) return -1;
    CodewordReading lines;
    if (SampleLines(c, g, gridVote, nullptr, lines)) {
        const int r = FinishReading(lines, g.Level, &node);
        if (r >= 0) return r;
    }
    if (!work.Afford(g, 1)) return -1;
    CodewordReading rows;
    if (!SampleScanRows(c, g, rows)) return -1;
    const int r = FinishReading(rows, g.Level, &node);
    if (r >= 0) return r;
    // Scan rows that read nothing add no vote: the line reading again would
    // read as before.
    if (rows.Unknown >= rows.Count || !work.Afford(g, kLineWeight)) return -1;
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
    if (!(fromStop ? LocateSymbolFromStop(c, p1, p2, g) : LocateSymbol(c, p1, p2, g))) {
        ++c.FailedLocates;
        return 0;
    }
    // A geometry that failed just before fails again: the readings depend
    // on nothing else.
    const bool again = c.Repeats > 0 && SameReading(g, c.LastFailed);
    SymbolNode node{};
    ReadingWork work{c};
    int status = again ? -1 : ReadSymbol(c, g, node, work);
    if (status < 0 && !again) {
        // Ink over a bar's end, or rows too damaged to see, moved a corner:
        // the row indicators that read tell where the rows lie.  The second
        // reading is charged to the same work account.
        Pdf417Geometry refit = g;
        if (RefitRowsFromIndicators(c, refit)) {
            status = ReadSymbol(c, refit, node, work);
            if (status >= 0) g = refit;
        }
    }
    if (status < 0 && !again && g.SeenRows > g.Rows) {
        // More rows printed than the indicators count: read them all.
        Pdf417Geometry more = g;
        more.RowHeight = g.RowHeight * g.Rows / g.SeenRows;
        more.Rows = g.SeenRows;
        status = ReadSymbol(c, more, node, work);
        if (status >= 0) g = more;
    }
    if (status < 0 && !again) {
        // Seen from behind, the rows run the other way.
        Pdf417Geometry flipped = FlippedGeometry(g);
        status = ReadSymbol(c, flipped, node, work);
        if (status >= 0) g = flipped;
    }
    if (status < 0) {
        ReleaseNodeContents(node);
        if (!again) ++c.FailedReadings;
        c.FailedWork += work.Spent + kLocateWork;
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

// Start bars up to this many blocks wide (8 modules of up to 14 pixels).
constexpr std::uint8_t kMaximumBarBlocks = 16;
constexpr std::int32_t kBarLengthRatio = 64;

// How far from a start bar as wide as the given blocks a symbol's dense
// background must lie (blocks): its quiet zone, the narrow elements after
// the bar, or the row indicator and data beyond them.
constexpr std::int32_t BarReach(std::int32_t barBlocks) { return 2 * barBlocks + 4; }

// The seed directions (bits as FindStartPatternCached takes them) along
// which the solid run through the block is at most about twice its
// shortest: a start bar crossed along a longer run is crossed so steeply
// that its 17 modules run out of the symbol, and the shorter run crosses it.
// The stop pattern's seeds, a fallback, keep only the directions within a
// block of the shortest run, which still cross its bar nearly square.
unsigned CrossingDirections(const SolidRuns::Runs& runs, std::int32_t shortest, bool nearest = false) {
    const std::int32_t most = nearest ? shortest + 1 : 2 * shortest + 2;
    // The axis of each seed direction: +x, +y, -x, -y, then the diagonals.
    static constexpr int kAxisOf[8] = {0, 1, 0, 1, 2, 3, 2, 3};
    unsigned directions = 0;
    for (int d = 0; d < 8; ++d) {
        if (runs.Along[kAxisOf[d]] <= most) directions |= 1u << d;
    }
    return directions;
}

int SeedScan(Pdf417Context& c, SymbolNode** out) {
    if (c.Height - 8 <= 8) return 0;
    const std::uint8_t inkByte = InkValue(c) == 1 ? 0xFF : 0x00;
    SymbolNode** tail = out;
    SolidRuns solidRuns(c, inkByte);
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
    const std::size_t solidBlocks = solidRuns.SolidBlocks();
    const int passes = solidBlocks * 2 > solidRuns.Blocks() ? 1 : 2;
    // Where a quarter of the image or more counts as ink, seeds are tried
    // only near background dense enough to be a symbol's.
    const bool sparse = solidBlocks * 4 > solidRuns.Blocks();
    const BackgroundMap background = sparse ? BackgroundMap(c) : BackgroundMap();
    if (sparse && !background) result = -1;
    for (int pass = 0; pass < passes && result == 0; ++pass) {
        const bool fromStop = pass == 1;
        for (std::int32_t y = 8; y < c.Height - 8 && !BudgetSpent(c); y += 8) {
            // The blocks from x = 8 or 16 while x < width - 8.
            const std::int32_t band = y / 8;
            const std::int32_t end = (c.Width - 1) / 8;
            std::int32_t group = -1;
            bool near = true;
            for (std::int32_t k = solidRuns.NextSolid(band, y % 16 == 8 ? 1 : 2, end); k < end;
                 k = solidRuns.NextSolid(band, k + 1, end)) {
                if (BudgetSpent(c)) break;
                const std::int32_t x = 8 * k;
                // Far from any dense background there is no bar of any
                // width: asked for eight blocks at a time.
                if (sparse && k / 8 != group) {
                    group = k / 8;
                    near = background.DenseNear(band, 8 * group, 8 * group + 7, BarReach(kMaximumBarBlocks));
                }
                if (!near) {
                    k = 8 * group + 7;  // on to the next eight
                    continue;
                }
                const SolidRuns::Runs runs = solidRuns.Through(band, k);
                const std::int32_t run = runs.Shortest();
                if (run > kMaximumBarBlocks) continue;
                // Ink 64 times longer one way than across is no start bar
                // (the tallest symbol, ninety rows of five modules, is 56
                // times its width): the white between lines of text read as
                // ink.
                if (runs.Longest() >= kBarLengthRatio * (run + 1)) continue;
                if (sparse && !background.DenseNear(band, k, k, BarReach(run))) continue;
                const Point seed{x + 3, y + 3};
                if (InsideFoundSymbol(c, seed)) continue;
                Point p1{};
                Point p2{};
                const unsigned directions = CrossingDirections(runs, run, fromStop);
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
        // The failed readings are counted over all searches; the work and
        // locate limits are each search's own, as a shifted search runs
        // only on images small enough for a few searches to stay cheap.
        c.FailedReadings = failed;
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
