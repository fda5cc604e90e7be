#include "datamatrix/datamatrix_reader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "datamatrix/dm_finder.h"
#include "datamatrix/dm_grid.h"
#include "datamatrix/dm_search.h"
#include "image/binarise.h"
#include "runtime/tracked_buffer.h"

namespace talv::datamatrix {

namespace {

// Cells of 4 x 4 pixels, one bit per edge polarity, where an edge has been
// traced: a seed on an edge already followed is not followed again.
class Visited {
public:
    Visited(std::int32_t width, std::int32_t height)
        : columns_((width + 3) / 4), cells_(static_cast<std::size_t>(columns_) * ((height + 3) / 4)),
          rows_((height + 3) / 4) {}
    bool Usable() const { return static_cast<bool>(cells_); }
    bool Seen(Vec2 p, int bit) const {
        const std::size_t i = Index(p);
        return i < cells_.size() && (cells_[i] & bit) != 0;
    }
    // The cells of a symbol read: those whose middle lies inside it are
    // done for both polarities, the others of its bounding box are marked
    // near it, where a seed needs the exact test.
    void MarkSymbol(const image::SymbolNode& node) {
        std::int32_t x0 = node.Corners[0], x1 = x0, y0 = node.Corners[1], y1 = y0;
        for (int i = 1; i < 4; ++i) {
            x0 = std::min(x0, node.Corners[2 * i]);
            x1 = std::max(x1, node.Corners[2 * i]);
            y0 = std::min(y0, node.Corners[2 * i + 1]);
            y1 = std::max(y1, node.Corners[2 * i + 1]);
        }
        const std::int32_t cx0 = std::max(0, x0 / 4), cx1 = std::min(columns_ - 1, x1 / 4);
        const std::int32_t cy0 = std::max(0, y0 / 4), cy1 = std::min(rows_ - 1, y1 / 4);
        for (std::int32_t cy = cy0; cy <= cy1; ++cy) {
            for (std::int32_t cx = cx0; cx <= cx1; ++cx) {
                const bool inside = InsideFoundSymbol(&node, Point{4 * cx + 2, 4 * cy + 2});
                std::uint8_t& cell = cells_[static_cast<std::size_t>(cy) * columns_ + cx];
                cell = static_cast<std::uint8_t>(cell | (inside ? 3 : kNearSymbol));
            }
        }
    }
    static constexpr int kNearSymbol = 4;

    // Every two pixels along the edge, in fixed point (16 fractional bits):
    // no cell is skipped, and a cell costs a few integer steps.
    void Mark(const DmEdge& edge, int bit) {
        const Vec2 from = edge.At(edge.First);
        const double extent = edge.Extent();
        if (!(extent >= 0.0 && extent < 1e6) || !(std::fabs(from.x) < 1e6 && std::fabs(from.y) < 1e6)) return;
        const int steps = static_cast<int>(extent / 2.0) + 1;
        std::int64_t px = static_cast<std::int64_t>(from.x * 65536.0);
        std::int64_t py = static_cast<std::int64_t>(from.y * 65536.0);
        const std::int64_t dx = static_cast<std::int64_t>(edge.Line.Along.x * 131072.0);
        const std::int64_t dy = static_cast<std::int64_t>(edge.Line.Along.y * 131072.0);
        for (int k = 0; k < steps; ++k, px += dx, py += dy) {
            if (px < 0 || py < 0) continue;
            const std::int64_t cx = px >> 18;
            const std::int64_t cy = py >> 18;
            if (cx >= columns_ || cy >= rows_) continue;
            std::uint8_t& cell = cells_[static_cast<std::size_t>(cy * columns_ + cx)];
            cell = static_cast<std::uint8_t>(cell | bit);
        }
    }

private:
    std::size_t Index(Vec2 p) const {
        if (!(p.x >= 0.0 && p.y >= 0.0)) return cells_.size();
        const auto cx = static_cast<std::int64_t>(p.x * 0.25);
        const auto cy = static_cast<std::int64_t>(p.y * 0.25);
        if (cx >= columns_ || cy >= rows_) return cells_.size();
        return static_cast<std::size_t>(cy * columns_ + cx);
    }
    std::int32_t columns_;
    runtime::TrackedArray<std::uint8_t> cells_;
    std::int32_t rows_;
};

// Of the seven columns x - 3 .. x + 3 (bits 14 .. 8 of a window from x - 4,
// column x + dx in bit 11 - dx), the set one nearest x within reach, the
// left one first: its dx, or kNoColumn.
constexpr int kNoColumn = 99;

constexpr std::array<std::int8_t, 128> MakeNearestColumn() {
    std::array<std::int8_t, 128> table{};
    for (int bits = 0; bits < 128; ++bits) {
        table[static_cast<std::size_t>(bits)] = kNoColumn;
        for (const int dx : {0, -1, 1, -2, 2, -3, 3}) {
            if ((bits >> (3 - dx)) & 1) {
                table[static_cast<std::size_t>(bits)] = static_cast<std::int8_t>(dx);
                break;
            }
        }
    }
    return table;
}
constexpr std::array<std::int8_t, 128> kNearestColumn = MakeNearestColumn();

int NearestColumn(std::uint32_t window, int reach) {
    constexpr std::uint32_t kReach[4] = {0x08, 0x1C, 0x3E, 0x7F};
    return kNearestColumn[(window >> 8) & kReach[reach]];
}

// The ink pixel of an edge of the polarity (ink on the side away from
// outwardX) nearest to column x of row y, within three pixels; false when
// there is none.
bool EdgeNear(const DmImage& image, std::int32_t x, std::int32_t y, int outwardX, std::int32_t& found) {
    // A bit set where ink has background on its outer side.
    const std::uint32_t w = image.InkWindow(x - 4, y);
    const int dx = NearestColumn(w & ~(outwardX > 0 ? w << 1 : w >> 1), 3);
    if (dx == kNoColumn) return false;
    found = x + dx;
    return true;
}

// A coarse trace of a near-vertical edge through the boundary at column x
// of row y, every fourth row, from the integer pixels alone: the edge of the
// polarity near its predicted column; it ends after a few rows in a row
// without one.  The slope (columns per row) starts
// from the rows above and below and follows the points found.
struct CoarseTrace {
    DmEdge Edge;
    // The same edge ended at the first gap it bridged on either side: a leg
    // whose trace ran on across its quiet zone into other ink has its
    // corner there.  Equal to Edge when no gap was bridged.
    DmEdge Solid;
    bool Bridged = false;
};

// One instance per polarity: the boundary test is a few constant shifts.
template <int outwardX>
CoarseTrace CoarseEdgeOf(const DmImage& image, std::int32_t x, std::int32_t y, double slope) {
    constexpr int kStride = 4;
    const std::int32_t inkOffset = outwardX < 0 ? 0 : -1;  // ink pixel of a boundary
    // Per side: the end, and the end before the first bridged gap.
    std::int32_t ends[2] = {y, y}, solidEnds[2] = {y, y};
    double slopes[2] = {slope, slope}, solidSlopes[2] = {slope, slope};
    // The boundary of the polarity nearest the column predicted for a row,
    // with two pixels of background outside (a leg's quiet side; noise
    // seldom has it).  Once the slope is measured, a pixel either way.
    auto near = [&](std::int32_t row, double rowSlope, bool measured, std::int32_t& boundary) {
        if (row < 0 || row >= image.Height) return false;
        const double column = x + rowSlope * (row - y);
        const auto centre = static_cast<std::int32_t>(column >= 0.0 ? column + 0.5 : column - 0.5);
        // Ink column centre + inkOffset + dx in bit 11 - dx.
        const std::uint32_t w = image.InkWindowInRow(centre + inkOffset - 4, row);
        const std::uint32_t edges = outwardX > 0 ? w & ~(w << 1) & ~(w << 2) : w & ~(w >> 1) & ~(w >> 2);
        const int dx = NearestColumn(edges, measured ? 1 : 2);
        if (dx == kNoColumn) return false;
        boundary = centre + dx;
        return true;
    };
    // The end to the row, so that a corner there is found close by.
    auto toTheRow = [&](std::int32_t end, int sign, double endSlope) {
        std::int32_t boundary = 0;
        for (int extra = 1; extra < kStride && near(end + sign, endSlope, end != y, boundary); ++extra) end += sign;
        return end;
    };
    // Where the first side ran a few strides, the second is also looked
    // for along the line from the first's far end (a chord of a few rows
    // from the seed is too rough for a steep stepped edge).
    double farColumn = x;
    std::int32_t farRow = y;
    for (const int sign : {1, -1}) {
        const int side = sign > 0 ? 1 : 0;
        double currentSlope = slope;
        double farSlope = slope;
        std::int32_t end = y;
        std::int32_t solidEnd = y;
        double solidSlope = slope;
        bool bridged = false;
        int misses = 0;
        bool afterGap = false;  // the last hit came after misses
        // Two rows in a row without the edge end it, more along a long
        // stretch already found (a finder broken by damage goes on); past
        // such a gap two rows in a row must show it (not a speck).
        int allowed = 2;
        for (int step = 1; misses < allowed; ++step) {
            const std::int32_t row = y + sign * step * kStride;
            if (row < 0 || row >= image.Height) break;
            std::int32_t boundary = 0;
            bool hit = near(row, currentSlope, step > 1, boundary);
            if (!hit && farRow != y) hit = near(row, farSlope, step > 1, boundary);
            if (hit) {
                const bool confirmed = misses == 0 && !afterGap;
                afterGap = misses > 0;
                misses = 0;
                if (!confirmed && afterGap) continue;
                if (!confirmed && !bridged) {
                    bridged = true;
                    solidEnd = end;
                    solidSlope = currentSlope;
                }
                currentSlope = static_cast<double>(boundary - x) / (row - y);
                if (farRow != y) farSlope = (boundary - farColumn) / (row - farRow);
                end = row;
                allowed = 2 + (sign * (end - y)) / (3 * kStride);
            } else {
                ++misses;
                afterGap = false;
            }
        }
        if (!bridged) {
            solidEnd = end;
            solidSlope = currentSlope;
        }
        if (sign * (end - y) >= 4 * kStride) {
            farRow = end;
            farColumn = x + currentSlope * (end - y);
        }
        ends[side] = toTheRow(end, sign, currentSlope);
        slopes[side] = currentSlope;
        solidEnds[side] = bridged ? toTheRow(solidEnd, sign, solidSlope) : ends[side];
        solidSlopes[side] = solidSlope;
    }
    // The line through the two farthest points found.
    const Vec2 start{static_cast<double>(x), y + 0.5};
    auto edgeThrough = [&](std::int32_t low, double lowSlope, std::int32_t high, double highSlope) {
        const Vec2 top{x + lowSlope * (low - y), low + 0.5};
        const Vec2 bottom{x + highSlope * (high - y), high + 0.5};
        DmEdge edge;
        edge.Line = {start, high > low ? Unit(bottom - top) : Unit(Vec2{slope, 1.0})};
        edge.First = Dot(top - start, edge.Line.Along);
        edge.Last = Dot(bottom - start, edge.Line.Along);
        edge.Hits = 1;
        return edge;
    };
    CoarseTrace trace;
    trace.Edge = edgeThrough(ends[0], slopes[0], ends[1], slopes[1]);
    trace.Bridged = solidEnds[0] != ends[0] || solidEnds[1] != ends[1];
    trace.Solid = trace.Bridged ? edgeThrough(solidEnds[0], solidSlopes[0], solidEnds[1], solidSlopes[1]) : trace.Edge;
    return trace;
}

CoarseTrace CoarseEdge(const DmImage& image, std::int32_t x, std::int32_t y, int outwardX, double slope) {
    return outwardX > 0 ? CoarseEdgeOf<1>(image, x, y, slope) : CoarseEdgeOf<-1>(image, x, y, slope);
}

// Outlines that were read and did not give a symbol: the seeds along the
// same edges (and the other polarity's edges of the same ink) find them
// again and again, and each read of one that fails costs every size's
// border scored at the timing-fitted modules.
class TriedOutlines {
public:
    bool Contains(const DmOutline& o) const {
        for (std::size_t i = 0; i < count_; ++i) {
            if (Same(outlines_[i], o)) return true;
        }
        return false;
    }
    void Add(const DmOutline& o) {
        outlines_[next_] = o;
        next_ = (next_ + 1) % outlines_.size();
        count_ = std::min(count_ + 1, outlines_.size());
    }

private:
    // Within half a pixel at every corner, in the same frame (the mirrored
    // reading of the same ink samples other modules), and the same leg
    // thickness within half a pixel.
    static bool Same(const DmOutline& a, const DmOutline& b) {
        auto near = [](Vec2 p, Vec2 q) { return std::fabs(p.x - q.x) <= 0.5 && std::fabs(p.y - q.y) <= 0.5; };
        return near(a.TL, b.TL) && near(a.TR, b.TR) && near(a.BR, b.BR) && near(a.BL, b.BL) &&
               std::fabs(a.Thickness - b.Thickness) <= 0.5;
    }
    std::array<DmOutline, 32> outlines_{};
    std::size_t count_ = 0;
    std::size_t next_ = 0;
};

struct Scan {
    const DmImage& Image;
    std::int32_t MinimumLeg;
    Visited& Seen;
    image::SymbolNode* Head = nullptr;
    image::SymbolNode* Tail = nullptr;
    image::SymbolNode* Unread = nullptr;
    image::SymbolNode* UnreadTail = nullptr;
    int Found = 0;
    bool OutOfMemory = false;
    TriedOutlines Failed{};
    // Clutter that looks like finders by the thousand (a fuzzed page) would
    // have every near size of every outline scored at timing-fitted
    // modules; real pages need a few hundred at most.
    int FittedScores = 2048;

    // A seed: the boundary at column x of row y, ink on the side away from
    // outwardX (-1: ink to the right).
    void Try(std::int32_t x, std::int32_t y, int outwardX) {
        const std::int32_t inkX = outwardX < 0 ? x : x - 1;
        const int bit = outwardX < 0 ? 1 : 2;
        const Vec2 start{static_cast<double>(x), y + 0.5};
        if (Seen.Seen(start, bit)) return;
        // A finder leg has a clean quiet side and runs on straight.
        if (Image.IsInk(inkX + 2 * outwardX, y)) return;
        std::int32_t above = 0;
        std::int32_t below = 0;
        if (!EdgeNear(Image, inkX, y - 2, outwardX, above) || !EdgeNear(Image, inkX, y + 2, outwardX, below)) return;
        if (Seen.Seen(start, Visited::kNearSymbol) && InsideFoundSymbol(Head, Point{x, y})) return;
        // A coarse trace first, every fourth pixel, along the direction the
        // two rows show: text strokes end here.
        const int longest = std::max(Image.Width, Image.Height);
        const CoarseTrace trace = CoarseEdge(Image, x, y, outwardX, (below - above) / 4.0);
        DmEdge coarse = trace.Edge;
        Vec2 outward = NormalTowards(coarse.Line, Vec2{static_cast<double>(outwardX), 0.0});
        Seen.Mark(coarse, bit);
        if (coarse.Extent() < 0.6 * MinimumLeg) return;
        if (!LegAtAnEnd(Image, coarse, outward, MinimumLeg)) {
            // A trace that ran on past a gap may have left its leg's corner
            // behind: the leg as far as it was solid.
            if (!trace.Bridged || trace.Solid.Extent() < 0.6 * MinimumLeg) return;
            coarse = trace.Solid;
            outward = NormalTowards(coarse.Line, Vec2{static_cast<double>(outwardX), 0.0});
            if (!LegAtAnEnd(Image, coarse, outward, MinimumLeg)) return;
        }
        const DmEdge edge = TraceEdge(Image, start, coarse.Line.Along, NormalTowards(coarse.Line, outward),
                                      {true, longest, 2, 2.5, 0.3, 1});
        Seen.Mark(edge, bit);
        if (edge.Extent() < 0.6 * MinimumLeg) return;
        // A symbol seen in a mirror fits the upright reading's border as
        // well, but does not decode: the mirrored reading is tried unless
        // the upright one read.  A finder broken by damage: its legs taken
        // on past the gap are tried when the legs as traced do not read.
        // A located symbol that reads in none of these ways is kept.
        image::SymbolNode* located = nullptr;
        DmOutline locatedOutline;
        bool read = false;
        // The legs are traced once for the edge and once for it bridged.
        DmLegs legs = TraceLegs(Image, edge, outward, MinimumLeg);
        for (int attempt = 0; attempt < 4 && !read && !OutOfMemory; ++attempt) {
            // A gap the coarse trace bridged and the fine one did not.
            if (attempt == 2) {
                if (coarse.Extent() < edge.Extent() + 4.0) break;
                const DmEdge bridged = PastGaps(Image, edge, outward, coarse.Extent());
                if (bridged.First >= edge.First - 1.0 && bridged.Last <= edge.Last + 1.0) break;
                legs = TraceLegs(Image, bridged, outward, MinimumLeg);
            }
            DmOutline outlines[2];
            const int count = FindOutlines(Image, legs, MinimumLeg, attempt % 2 == 1, outlines);
            // Without a second leg damage does not matter.
            if (count == kNoFinder) attempt |= 1;
            for (int i = 0; i < count && !read; ++i) {
                if (Failed.Contains(outlines[i])) continue;
                runtime::TrackedArray<image::SymbolNode> node(1);
                if (!node) {
                    OutOfMemory = true;
                    break;
                }
                const DmRead result = ReadOutline(Image, outlines[i], node.get(), FittedScores);
                if (result == DmRead::Read) {
                    Append(Head, Tail, node.release());
                    Seen.MarkSymbol(*Tail);
                    read = true;
                } else if (result == DmRead::Located && located == nullptr) {
                    located = node.release();
                    locatedOutline = outlines[i];
                } else {
                    // A located symbol is remembered only once it is kept.
                    if (result == DmRead::NotASymbol) Failed.Add(outlines[i]);
                    if (node[0].Text != nullptr) runtime::TrackedFree(node[0].Text);
                }
            }
        }
        if (located == nullptr) return;
        if (read) {
            image::FreeSymbolList(SingleNode(located));
        } else {
            Append(Unread, UnreadTail, located);
            Failed.Add(locatedOutline);
        }
    }

    static Point MiddleOf(const image::SymbolNode& node) {
        return {(node.Corners[0] + node.Corners[4]) / 2, (node.Corners[1] + node.Corners[5]) / 2};
    }

    static void Append(image::SymbolNode*& head, image::SymbolNode*& tail, image::SymbolNode* node) {
        node->Next = nullptr;
        if (tail == nullptr) {
            head = node;
        } else {
            tail->Next = node;
        }
        tail = node;
    }

    // The symbols that were located but did not read join the list after
    // the read ones, once per place: another seed may still have read them.
    void Finish() {
        image::SymbolNode* node = Unread;
        Unread = UnreadTail = nullptr;
        while (node != nullptr) {
            image::SymbolNode* next = node->Next;
            if (InsideFoundSymbol(Head, MiddleOf(*node))) {
                image::FreeSymbolList(SingleNode(node));
            } else {
                Append(Head, Tail, node);
            }
            node = next;
        }
        Found = 0;
        for (const image::SymbolNode* n = Head; n != nullptr; n = n->Next) ++Found;
    }

    static image::SymbolNode* SingleNode(image::SymbolNode* node) {
        node->Next = nullptr;
        return node;
    }
};

}  // namespace

int ReadDataMatrix(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                   std::int32_t bitsPerPixel, std::int32_t mode, std::int32_t minimumLeg, image::SymbolNode** out) {
    if (out == nullptr) return kReadFailed;
    *out = nullptr;
    if (bitsPerPixel != 1 && bitsPerPixel != 8 && bitsPerPixel != 24) return kReadFailed;
    if (width <= 0 || height <= 0) return 0;
    const int bytesPerPixel = bitsPerPixel / 8;
    const std::int64_t needed = bitsPerPixel == 1 ? (static_cast<std::int64_t>(width) + 7) / 8
                                                  : static_cast<std::int64_t>(width) * bytesPerPixel;
    // Rows shorter than the width would be read past their end.
    if (pixels == nullptr || bytesPerLine < needed) return kReadFailed;
    minimumLeg = std::max<std::int32_t>(minimumLeg, 8);

    DmImage view;
    view.Width = width;
    view.Height = height;
    view.InkValue = (mode & 2) != 0 ? 0 : 1;
    runtime::TrackedArray<std::uint8_t> copy;
    if (bitsPerPixel == 1) {
        view.Pixels = pixels;
        view.BytesPerLine = bytesPerLine;
    } else {
        std::int32_t rowBytes = 0;
        copy = image::Binarise(pixels, width, height, bytesPerLine, bytesPerPixel, rowBytes);
        if (!copy) return kReadFailed;
        view.Pixels = copy.get();
        view.BytesPerLine = rowBytes;
    }

    Visited visited(width, height);
    if (!visited.Usable()) return kReadFailed;
    Scan scan{view, minimumLeg, visited};
    // Rows close enough that a leg of the minimum length, turned by 45
    // degrees, is crossed at least once two rows from its ends.
    const std::int32_t step = std::max<std::int32_t>(4, minimumLeg / 2);
    for (std::int32_t y = step; y < height && !scan.OutOfMemory; y += step) {
        std::int32_t x = 0;
        while (x < width && !scan.OutOfMemory) {
            const std::int32_t inkStart = FirstInView(view, y, x, true);
            if (inkStart >= width) break;
            scan.Try(inkStart, y, -1);
            const std::int32_t inkEnd = FirstInView(view, y, inkStart, false);
            scan.Try(inkEnd, y, 1);
            x = inkEnd;
        }
    }
    if (scan.OutOfMemory) {
        image::FreeSymbolList(scan.Head);
        image::FreeSymbolList(scan.Unread);
        return kReadFailed;
    }
    scan.Finish();
    *out = scan.Head;
    return scan.Found;
}

}  // namespace talv::datamatrix
