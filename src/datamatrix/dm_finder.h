// Finding ECC 200 symbols at any angle: straight edges traced from a seed,
// the solid L of the finder fitted as two lines, the dashed timing sides
// fitted from them, and the four outer corners that result.
#pragma once

#include <cstdint>

#include "datamatrix/dm_image.h"

namespace talv::datamatrix {

// Real image coordinates: pixel (x, y) covers [x, x + 1) x [y, y + 1).
struct Vec2 {
    double x = 0.0;
    double y = 0.0;
};

inline Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
inline Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
inline Vec2 operator*(Vec2 a, double t) { return {a.x * t, a.y * t}; }
inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
double Length(Vec2 a);
Vec2 Unit(Vec2 a);  // the zero vector stays

// A line through Origin along the unit vector Along.
struct DmLine {
    Vec2 Origin;
    Vec2 Along;
};

// The unit normal of the line on the side of hint.
Vec2 NormalTowards(const DmLine& line, Vec2 hint);

// False for (nearly) parallel lines.
bool Intersect(const DmLine& a, const DmLine& b, Vec2& out);

// One traced edge: its fitted line and the extent of the points on it, as
// distances along the line from the line's origin.
struct DmEdge {
    DmLine Line;
    double First = 0.0;
    double Last = 0.0;
    int Hits = 0;      // points found on the edge
    int Steps = 0;     // positions tried
    double Extent() const { return Last - First; }
    Vec2 At(double t) const { return Line.Origin + Line.Along * t; }
};

// How an edge is followed: along `along` (and against it as well when Both
// is set), every Stride pixels up to MaxLength pixels each way, until more
// than Gap positions in a row show no edge within Window pixels (at most
// 2.5) of the fitted line; the edge may turn from `along` by a slope of at
// most MaxSlope.
struct DmTrace {
    bool Both = false;
    int MaxLength = 0;
    int Gap = 2;
    double Window = 2.5;
    double MaxSlope = 0.4;
    int Stride = 1;
};

// Follows the edge through start between ink (against outward) and
// background (along outward).
DmEdge TraceEdge(const DmImage& image, Vec2 start, Vec2 along, Vec2 outward, const DmTrace& how);

// The outer outline of a candidate symbol.  Corners in the symbol's frame:
// BL where the finder legs meet, TL and BR at their far ends, TR where the
// timing sides meet.  Thickness is the measured finder leg thickness.
struct DmOutline {
    Vec2 TL, TR, BR, BL;
    double Thickness = 0.0;
};

// The edge taken on past gaps of up to a third of its length, or of across
// (the length a coarser trace found over the gaps) when that is longer,
// where the same straight edge goes on solid (a finder leg broken by damage:
// a seed near one end of the leg finds little of it before the gap).
DmEdge PastGaps(const DmImage& image, const DmEdge& edge, Vec2 outward, double across);

// Cheap test on a coarse trace: does a second straight edge, long enough
// for a finder leg, leave one of its ends inwards at a right angle, with
// both dark and light between the two?
bool LegAtAnEnd(const DmImage& image, const DmEdge& leg, Vec2 outward, std::int32_t minimumLeg);

// The two legs of a finder whose one leg's outer side is the traced edge
// (Outward: the leg's normal towards its background): the second leg
// leaves one of its ends inwards at about a right angle (down to 59
// degrees where the traced leg is at least twice minimumLeg long: a symbol
// seen at a slant).  Finder is false when there is no such leg.
struct DmLegs {
    DmEdge Leg;
    DmEdge Other;
    Vec2 Outward;
    Vec2 Corner, FarA, FarB;  // where the legs meet, the far ends of Leg and Other
    bool Finder = false;
};
DmLegs TraceLegs(const DmImage& image, const DmEdge& leg, Vec2 outward, std::int32_t minimumLeg);

// Builds the outlines of the symbol with the finder legs: the upright
// reading first, then the reading of a symbol seen in a mirror (printed on
// the back of a film, say), each when two timing sides fit it.  With
// pastDamage the legs are first taken on past a gap (a damaged finder); no
// outline when there is none.  Returns how many were built, or kNoFinder
// when the legs are no finder at all (no second leg at right angles, or
// legs that end on paper).
inline constexpr int kNoFinder = -1;
int FindOutlines(const DmImage& image, const DmLegs& legs, std::int32_t minimumLeg, bool pastDamage,
                 DmOutline (&outlines)[2]);

// The outlines of a finder whose corner and leg directions are known (an
// outline whose sides show its finder at another of its corners): each leg
// traced from the corner along its outer side, then the timing sides
// fitted from their far ends; the count built, as FindOutlines.
int OutlinesAtCorner(const DmImage& image, Vec2 corner, Vec2 alongA, Vec2 alongB, DmOutline (&outlines)[2]);

}  // namespace talv::datamatrix
