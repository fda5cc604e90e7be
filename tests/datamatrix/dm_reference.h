// The DataMatrix search and reader entry as they were before they were made
// faster: a frozen copy that the identity test compares the library against.
// Decoding (sampling, correction, data) is the library's own.
#pragma once

#include <cstdint>

#include "datamatrix/datamatrix_reader.h"
#include "datamatrix/dm_image.h"
#include "datamatrix/dm_placement.h"
#include "datamatrix/dm_sampling.h"
#include "datamatrix/dm_symbol_sizes.h"
#include "image/symbol_node.h"

namespace talv::testing::dm_reference {

using datamatrix::BuildPlacement;
using datamatrix::DmGeometry;
using datamatrix::FindSymbolSize;
using datamatrix::kReadFailed;
using datamatrix::PlacementEntries;
using image::Direction;
using image::Point;

// The image view of the original reader.
struct DmImage {
    // The pixels are borrowed: the view neither copies nor frees them, so they must outlive it.
    const std::uint8_t* Pixels = nullptr;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BytesPerLine = 0;
    // The bit value that counts as ink, 0 or 1.
    std::int32_t InkValue = 1;
    bool Mirrored = false;

    bool Inside(std::int32_t x, std::int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
    bool Inside(Point p) const { return Inside(p.x, p.y); }
    bool IsInk(std::int32_t x, std::int32_t y) const {
        // Outside the image nothing is ink, whatever InkValue is, so walks may step past the
        // border. The test must come before the pixel access.
        if (!Inside(x, y)) return false;
        // Flipping after the bounds test keeps x in range: with Width 10, column 3 reads column 6.
        if (Mirrored) x = Width - 1 - x;
        // The row offset is computed in 64 bits so that a large image cannot overflow it. The
        // leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 5.
        const int bit = (Pixels[static_cast<std::int64_t>(y) * BytesPerLine + (x >> 3)] >> (7 - (x & 7))) & 1;
        return bit == InkValue;
    }
    bool IsInk(Point p) const { return IsInk(p.x, p.y); }
};

struct DmSearchState {
    DmImage Image;
    std::int32_t MinimumLeg = 16;
    std::int32_t Found = 0;
    // A list of symbols already found, which seeds are checked against. The state does not free
    // it.
    image::SymbolNode* Head = nullptr;
    // The scan position lives in the state, so the same object has to be passed to each NextSeed
    // call for the scan to go on.
    std::int32_t ScanX = 0;
    std::int32_t ScanY = 0;
    bool Forward = false;
};

// Call it until it returns false; a and b hold a seed only after true.
bool NextSeed(DmSearchState& state, Point& a, Point& b);
bool LocateSymbol(const DmImage& image, std::int32_t minimumLeg, Point a, Point b, DmGeometry& geometry);
void ReportOutline(const DmGeometry& geometry, image::SymbolNode* node);
bool InsideFoundSymbol(const image::SymbolNode* head, Point p);
Point GapWalk(const DmImage& image, Point p, Direction v, bool forward, int gap);
Point LineTrace(const DmImage& image, Point p, Direction v, bool forward, int gap);
bool EdgeSearch(const DmImage& image, Point& p, Direction v, bool ink);
int TimingCount(const DmImage& image, Point s, Direction v, bool forward, double d, double moduleEstimate,
                int noise);

// Decodes with the library's sampling, which takes the library's image view.
inline int SampleAndDecode(const DmImage& image, DmGeometry& geometry, image::SymbolNode* node) {
    // The two DmImage types are distinct, so the fields are copied one by one. Fields that only
    // the library's view has, such as Runs, keep their defaults.
    datamatrix::DmImage view;
    view.Pixels = image.Pixels;
    view.Width = image.Width;
    view.Height = image.Height;
    view.BytesPerLine = image.BytesPerLine;
    view.InkValue = image.InkValue;
    view.Mirrored = image.Mirrored;
    return datamatrix::SampleAndDecode(view, geometry, node);
}

// Takes the same arguments as the library's ReadDataMatrix, which lets ReadWith swap one for the
// other. The caller frees the nodes left in out.
int ReadDataMatrix(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                   std::int32_t bitsPerPixel, std::int32_t mode, std::int32_t minimumLeg, image::SymbolNode** out);

}  // namespace talv::testing::dm_reference
