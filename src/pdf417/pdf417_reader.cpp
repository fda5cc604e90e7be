#include "pdf417/pdf417_reader.h"

#include <cmath>
#include <cstring>

#include "pdf417/pdf417_codewords.h"
#include "pdf417/pdf417_geometry.h"
#include "pdf417/pdf417_search.h"
#include "runtime/shared_constants.h"
#include "runtime/tracked_alloc.h"

namespace talv::pdf417 {

using image::SymbolNode;
using runtime::TrackedAlloc;
using runtime::TrackedAllocArray;
using runtime::TrackedFree;

namespace {

// Reports after this many failed readings at identical corners.
constexpr std::int32_t kRepeatsBeforeReport = 11;

void ReleaseNodeContents(SymbolNode& node) {
    if (node.Text != nullptr) TrackedFree(node.Text);
    if (node.Auxiliary != nullptr) TrackedFree(node.Auxiliary);
    node.Text = nullptr;
    node.Auxiliary = nullptr;
}

// An 8-bit image as a 1-bit copy: bit 1 where the sample is brighter than
// the midpoint of the darkest and brightest samples.
std::uint8_t* Binarise(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                       std::int32_t bytesPerLine, std::int32_t& copyBytesPerLine) {
    copyBytesPerLine = (width + 7) / 8;
    int darkest = 255;
    int brightest = 0;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
        for (std::int32_t x = 0; x < width; ++x) {
            if (row[x] < darkest) darkest = row[x];
            if (row[x] > brightest) brightest = row[x];
        }
    }
    const int midpoint = (darkest + brightest) / 2;
    auto* copy = TrackedAllocArray<std::uint8_t>(static_cast<std::size_t>(copyBytesPerLine) *
                                                 static_cast<std::size_t>(height));
    if (copy == nullptr) return nullptr;
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
        std::uint8_t* out = copy + static_cast<std::size_t>(y) * static_cast<std::size_t>(copyBytesPerLine);
        for (std::int32_t x = 0; x < width; ++x) {
            if (row[x] > midpoint) out[x / 8] = static_cast<std::uint8_t>(out[x / 8] | (0x80 >> (x % 8)));
        }
    }
    return copy;
}

bool SameCorners(const Point a[4], const Point b[4]) {
    for (int i = 0; i < 4; ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

// Reads the symbol crossed at p1, p2.  Returns 1 when a node was appended,
// 0 when the seed leads nowhere, -1 when memory ran out.
int TrySeed(Pdf417Context& c, Point p1, Point p2, SymbolNode**& tail) {
    Pdf417Geometry g{};
    if (!LocateSymbol(c, p1, p2, g)) return 0;
    SymbolNode node{};
    const int r1 = ReadGrid(c, g, &node);
    if (r1 == 0) {
        node.Status = 0;
    } else {
        const int r2 = ReadScanRows(c, g, &node, r1);
        if (c.Repeats > 0 && SameCorners(g.Corners, c.RepeatCorners)) {
            ++c.Repeats;
        } else {
            c.Repeats = 1;
            std::memcpy(c.RepeatCorners, g.Corners, sizeof c.RepeatCorners);
        }
        if (r2 == -1 && c.Repeats < kRepeatsBeforeReport) {
            ReleaseNodeContents(node);  // a later seed in the symbol tries again
            return 0;
        }
        if (r2 >= 0 && (r1 == -1 || r2 < r1)) {
            node.Status = r2;
        } else if (r2 == -1) {
            node.Status = -1;
        } else {
            node.Status = r1;
        }
    }
    ++c.Found;
    for (int i = 0; i < 4; ++i) {
        node.Corners[2 * i] = g.Corners[i].x;
        node.Corners[2 * i + 1] = g.Corners[i].y;
    }
    node.Angle = static_cast<float>(std::atan2(static_cast<double>(g.RowDirection.y), g.RowDirection.x) *
                                    runtime::kDegreesPerRadian);
    auto* heapNode = static_cast<SymbolNode*>(TrackedAlloc(sizeof(SymbolNode)));
    auto* copy = static_cast<Pdf417Geometry*>(TrackedAlloc(sizeof(Pdf417Geometry)));
    if (heapNode == nullptr || copy == nullptr) {
        if (heapNode != nullptr) TrackedFree(heapNode);
        if (copy != nullptr) TrackedFree(copy);
        ReleaseNodeContents(node);
        return -1;
    }
    *copy = g;
    copy->Next = c.Symbols;
    c.Symbols = copy;
    *heapNode = node;
    heapNode->Next = nullptr;
    *tail = heapNode;
    tail = &heapNode->Next;
    return 1;
}

int SeedScan(Pdf417Context& c, SymbolNode** out) {
    if (c.Height - 8 <= 8) return 0;
    const std::uint8_t inkByte = InkValue(c) == 1 ? 0xFF : 0x00;
    SymbolNode** tail = out;
    StartPatternCache* cache = CreateStartPatternCache(c);
    int result = 0;
    for (std::int32_t y = 8; y < c.Height - 8; y += 8) {
        for (std::int32_t x = y % 16 == 8 ? 8 : 16; x < c.Width - 8; x += 8) {
            const std::uint8_t* block = c.Pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(c.BytesPerLine) +
                                        static_cast<std::size_t>(x / 8);
            bool solid = true;
            for (int i = 0; i < 8 && solid; ++i) {
                solid = block[static_cast<std::size_t>(i) * static_cast<std::size_t>(c.BytesPerLine)] == inkByte;
            }
            if (!solid) continue;
            const Point seed{x + 3, y + 3};
            if (InsideFoundSymbol(c, seed)) continue;
            Point p1{};
            Point p2{};
            if (!FindStartPatternCached(c, cache, seed, p1, p2)) continue;
            if (TrySeed(c, p1, p2, tail) < 0) {
                result = -1;
                y = c.Height;
                break;
            }
        }
    }
    FreeStartPatternCache(cache);
    return result;
}

void ReleaseNodes(SymbolNode* list) {
    while (list != nullptr) {
        SymbolNode* next = list->Next;
        ReleaseNodeContents(*list);
        TrackedFree(list);
        list = next;
    }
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
    std::uint8_t* copy = nullptr;
    if (bitsPerPixel == 8) {
        copy = Binarise(pixels, width, height, bytesPerLine, c.BytesPerLine);
        if (copy == nullptr) return -1;
        c.Pixels = copy;
    }
    const int result = SeedScan(c, out);
    while (c.Symbols != nullptr) {
        Pdf417Geometry* next = c.Symbols->Next;
        TrackedFree(c.Symbols);
        c.Symbols = next;
    }
    if (copy != nullptr) TrackedFree(copy);
    if (result < 0) {
        ReleaseNodes(*out);
        *out = nullptr;
        return -1;
    }
    return c.Found;
}

}  // namespace talv::pdf417
