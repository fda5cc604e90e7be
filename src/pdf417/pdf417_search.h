// The reader's context, the located symbol's geometry, and the pixel walks
// that the search, the geometry and the codeword reading share.
#pragma once

#include <cstdint>

#include "image/geometry.h"

namespace talv::pdf417 {

using image::Direction;
using image::Point;

struct Pdf417Geometry {
    Pdf417Geometry* Next;  // in the list of found symbols
    std::int32_t Columns;  // data columns
    std::int32_t Rows;
    std::int32_t Level;    // error-correction level 0..8
    double RowHeight;      // pixels
    double ModuleWidth;    // pixels
    // Upper-left (outer top end of the start pattern), upper-right,
    // lower-right, lower-left.
    Point Corners[4];
    // TL, TR, BR, BL around the corners, pushed outward.
    Point Outline[4];
    Direction RowDirection;  // from the start pattern towards the data
    Direction BarDirection;  // from the top row to the bottom row
    std::int32_t NoStop;     // 1: the right edge is blank space, not a stop pattern
    // 1: the rows run the other way round from the bar direction the
    // handedness names (a symbol seen from behind); the corners are those
    // of the rows as read.
    std::int32_t Flipped;
    // Rows the row indicators' row numbers show, when more than Rows: some
    // encoders count the rows wrongly in the indicators (0: none seen).
    std::int32_t SeenRows;
};

struct Pdf417Context {
    const std::uint8_t* Pixels;
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t BytesPerLine;
    std::int32_t BitsPerPixel;
    std::int32_t Mode;   // bit value 2 clear: ink is 1; bit value 1: handedness
    std::int32_t Found;  // symbols found so far
    Pdf417Geometry* Symbols;
    // Repeat counter of failed readings at identical corners, and the
    // geometry of the last failed reading.
    std::int32_t Repeats;
    std::int32_t FailedReadings;  // in this call, against the per-call budget
    std::int64_t FailedWork;      // what they cost, in the reader's units of work
    std::int32_t FailedLocates;   // seeds that located no symbol, in this call
    Pdf417Geometry LastFailed;
    // The margin of background the reader put round the image (pixels).
    std::int32_t Margin;
    // How far the image was moved on within the margin, to the right (pixels).
    std::int32_t Shift;
};

inline std::int32_t InkValue(const Pdf417Context& c) { return (c.Mode & 2) == 0 ? 1 : 0; }
inline bool Handedness(const Pdf417Context& c) { return (c.Mode & 1) != 0; }

// The bit of pixel (x, y); the point must lie inside the image.
inline std::int32_t PixelBit(const Pdf417Context& c, std::int32_t x, std::int32_t y) {
    return (c.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.BytesPerLine) +
                     static_cast<std::size_t>(x >> 3)] >> (7 - (x & 7))) & 1;
}

inline bool Inside(const Pdf417Context& c, Point p) {
    return p.x >= 0 && p.y >= 0 && p.x < c.Width && p.y < c.Height;
}
// The strict bounds of the codeword reads and edge walks: row and column 0
// count as outside.
inline bool InsideStrict(const Pdf417Context& c, Point p) {
    return p.x >= 1 && p.y >= 1 && p.x < c.Width && p.y < c.Height;
}
// The ink test of a pixel known to lie inside the image.
inline bool IsInkInside(const Pdf417Context& c, Point p) { return PixelBit(c, p.x, p.y) == InkValue(c); }
// Ink test; a pixel outside the image is background.
inline bool IsInk(const Pdf417Context& c, Point p) { return Inside(c, p) && PixelBit(c, p.x, p.y) == InkValue(c); }

// The digital line from a start point along a direction: the coordinate of
// the larger component moves by one per step.
struct DigitalLine {
    Point Start;
    Direction V;
    bool XMajor;
    double Slope;  // minor component / |major component|
    std::int32_t Sign;

    DigitalLine(Point start, Direction v);
    // Inline: the walks call it once a pixel.
    Point At(std::int32_t k) const {
        if (XMajor) {
            return {Start.x + k * Sign, static_cast<std::int32_t>(Start.y + 0.5 + k * Slope)};
        }
        return {static_cast<std::int32_t>(Start.x + 0.5 + k * Slope), Start.y + k * Sign};
    }
};

// Reads the codeword that starts at or after p along v (background skipped).
// On success p moves to the end of the codeword; when it is longer than
// maximumLength p moves on by about that length and the result is
// kNoCodeword (also when the image would have ended further on; when it ends
// first, p stays).  Returns a codeword result (pdf417_tables.h).
std::int32_t ReadCodewordAlong(const Pdf417Context& c, Point& p, Direction v, std::int32_t maximumLength);

// Reads the start pattern along v as ReadCodewordAlong does; its final space
// may run on into a blank left row indicator.  On success p moves to where
// the pattern's 17 modules end.
bool ReadStartPatternAlong(const Pdf417Context& c, Point& p, Direction v, std::int32_t maximumLength);

// Cuts a final space far wider than the start pattern's 3 modules down to
// them (the widths of a crossing, bar first).  True when it was cut.
bool ClampFinalSpace(std::int32_t widths[8]);

// Moves p to the leading edge of the ink it lies on, or to the next ink along
// v.  Returns 1, or 0 (p unchanged) when the walk leaves the image.
int SnapToInkEdge(const Pdf417Context& c, Point& p, Direction v);

// Moves p along v (or -v) to the first of four background pixels in a row.
void FindInkEnd(const Pdf417Context& c, Point& p, Direction v, bool backwards);

// True when the line from a to b has no more than three background pixels in
// a row (a not tested, b included).
int InkConnected(const Pdf417Context& c, Point a, Point b);

// The start pattern through the seed: p1 its outer edge, p2 the first pixel
// after it.  Returns 1 or 0.
int FindStartPattern(const Pdf417Context& c, Point seed, Point& p1, Point& p2);

// The same with the outcomes of the seed scan's earlier seeds remembered per
// line; a null cache computes everything afresh.
struct StartPatternCache;
StartPatternCache* CreateStartPatternCache(const Pdf417Context& c);
void FreeStartPatternCache(StartPatternCache* cache);
// Only the seed directions whose bits are set in directions are walked (bit
// d: {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}).
int FindStartPatternCached(const Pdf417Context& c, StartPatternCache* cache, Point seed, Point& p1, Point& p2,
                           unsigned directions = 0xFF);

// a0 = w0, ak = w(k-1) + wk of the eight runs of a crossing.
bool IsStartPattern(const std::int32_t a[8]);

// True when the point lies inside or on the outline of a found symbol.
int InsideFoundSymbol(const Pdf417Context& c, Point p);

// Builds the outline from the corners.
void ExpandOutline(Pdf417Geometry& g);

}  // namespace talv::pdf417
