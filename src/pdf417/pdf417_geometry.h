// Locating a symbol from one crossing of its start pattern: directions,
// corners, module width, row height, and the counts of the row indicators.
#pragma once

#include <cstdint>

#include "pdf417/pdf417_search.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

// The turns tried, one after another, to find a second crossing of a
// pattern's wide bar through the first crossing's outer point: square to it
// first, then ever closer to the first crossing's own direction.
inline constexpr Direction kSecondCrossingTurns[14] = {{0, 64},  {0, -64}, {16, 32}, {16, -32}, {16, 16},
                                                       {16, -16}, {16, 8},  {16, -8},  {16, 4},   {16, -4},
                                                       {16, 2},   {16, -2}, {16, 1},   {16, -1}};

// p1: outer edge of the start pattern's wide bar; p2: first pixel after the
// start pattern, both on the seed's crossing.  Returns 1 (geometry filled)
// or 0.
int LocateSymbol(const Pdf417Context& c, Point p1, Point p2, Pdf417Geometry& out);

// Walks from p along a looking for the stop pattern's wide bar or for 6.5
// modules of blank.  On success p lies in the stop pattern's final bar or
// half a module inside the last ink, and noStop tells which.
// Where the right edge was found: a point in the middle of the stop
// pattern's wide bar (or on the blank edge) and the module width there.
struct RightEdge {
    Point Bar;
    double Module;
};
int FindRightEdge(const Pdf417Context& c, Point& p, Direction a, double m, std::int32_t& noStop,
                  RightEdge* edge = nullptr);

// The right edge of a located symbol: its upper and lower ends, the module
// width there, and whether it is blank instead of a stop pattern.
struct RightSide {
    Point Top;
    Point Bottom;
    double Module;
    bool NoStop;
};

// The right row indicator read leftwards (along left) from beyond the right
// edge at p: background skipped, the stop pattern passed over (none when
// noStop), then the indicator's elements, last first.  Returns a codeword
// result.
std::int32_t ReadRightIndicator(const Pdf417Context& c, Point p, Direction left, double m, bool noStop);

// Moves the top and bottom corners of a located symbol to where its row
// indicators put them: every line across an indicator column that reads
// tells which row it crossed, and a line fitted through those positions
// gives where the first row begins and the last one ends on each side.  For
// ink over the end of a bar, or top or bottom rows too damaged to see, that
// moved a corner.  True when a corner moved by a third of a row or more.
bool RefitRowsFromIndicators(const Pdf417Context& c, Pdf417Geometry& g);

// Reads the left row indicators below ul, and the right ones along the
// right side when given, and derives rows, data columns and
// error-correction level from the values of both voted together, so that
// either indicator column alone is enough.  seenRows, when given, receives
// one more than the last row number read at least twice.  Returns 1 or 0.
int ReadRowIndicators(const Pdf417Context& c, Point ul, Direction b, Direction a, std::int32_t maximumLength,
                      double height, double rowHeight, std::int32_t& rows, std::int32_t& columns,
                      std::int32_t& level, const RightSide* right = nullptr, std::int32_t* seenRows = nullptr);

// The ink runs along each line and seed direction that were found to hold
// no stop pattern: every seed of one run walks to the same wide bar, so the
// scan's later seeds in it are skipped.  Lines are rows, columns and the two
// diagonals of the image.
class StopPatternMemo {
public:
    explicit StopPatternMemo(const Pdf417Context& c);
    explicit operator bool() const;
    // Whether the run of the seed along direction d is known to fail.
    bool Failed(int d, Point seed) const;
    // Records the run from a to b (inclusive, along direction d) as failed.
    void Fail(int d, Point a, Point b);

private:
    std::size_t Slot(int d, Point p) const;
    std::int32_t height_;
    std::size_t lines_;  // per direction
    // The major coordinates of the failed run on each line: low, and high + 1.
    runtime::TrackedArray<std::int32_t> low_;
    runtime::TrackedArray<std::int32_t> end_;
};

// The stop pattern through the seed, walked along the seed directions whose
// bits are set (as FindStartPatternCached takes them), with a wide bar of at
// most maximumBar pixels: p1 the first pixel of its wide bar, p2 the first
// pixel after its final bar.  Returns 1 or 0.
int FindStopPattern(const Pdf417Context& c, StopPatternMemo& memo, Point seed, std::int32_t maximumBar, Point& p1,
                    Point& p2, unsigned directions = 0xFF);

// Locates a symbol from one crossing of its stop pattern (p1, p2 as
// FindStopPattern gives them) and its right row indicators, for when the
// start pattern is cut off or damaged.  Returns 1 (geometry filled) or 0.
int LocateSymbolFromStop(const Pdf417Context& c, Point p1, Point p2, Pdf417Geometry& out);

// The most frequent value mod 30 (see the .cpp); sorts values in place.
std::int32_t MajorityByValue(std::int32_t count, std::int32_t* values);

}  // namespace talv::pdf417
