#include "datamatrix/dm_grid.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "datamatrix/dm_data.h"
#include "datamatrix/dm_placement.h"
#include "datamatrix/dm_blocks.h"
#include "image/geometry.h"
#include "runtime/shared_constants.h"
#include "runtime/tracked_buffer.h"

namespace talv::datamatrix {

bool MakeHomography(const DmOutline& o, DmHomography& map) {
    const double x[4] = {o.TL.x, o.TR.x, o.BR.x, o.BL.x};
    const double y[4] = {o.TL.y, o.TR.y, o.BR.y, o.BL.y};
    image::SquareMap m;
    if (!image::MapUnitSquare(x, y, m)) return false;
    map.A = m.A;
    map.B = m.B;
    map.C = m.C;
    map.D = m.D;
    map.E = m.E;
    map.F = m.F;
    map.G = m.G;
    map.H = m.H;
    return true;
}

namespace {

bool InkAtModule(const DmImage& image, Vec2 p) {
    if (!(p.x >= 0.0 && p.y >= 0.0 && p.x < image.Width && p.y < image.Height)) return false;
    return image.IsInkInside(static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y));
}

bool ModuleInk(const DmImage& image, const DmHomography& map, int row, int column, int rows, int columns) {
    return InkAtModule(image, map.Map((column + 0.5) / columns, (row + 0.5) / rows));
}

// The longest side of a symbol in modules.
constexpr int kMostModules = 144;

// Where the modules of the timing side through the middle of row `row` (or
// of column `column`, when row < 0) lie, in unit-square coordinates along
// that side: each boundary between two of its alternating modules is put
// where the colours change, within half a module of where the outline puts
// it (a symbol on a bent page or seen through a lens: the pitch drifts
// along a side).  centres[i] is the middle of module i; firstDark tells the
// colour of module 0.
void TimingCentres(const DmImage& image, const DmHomography& map, int row, int column, int rows, int columns,
                   bool firstDark, double* centres) {
    constexpr int kPerModule = 8;  // samples per module
    const int count = row >= 0 ? columns : rows;
    // inkBefore[i]: ink samples among the first i, so that a window's
    // agreement costs two look-ups.
    std::array<std::int16_t, kMostModules * kPerModule + 1> inkBefore{};
    const int n = count * kPerModule;
    for (int i = 0; i < n; ++i) {
        const double t = (i + 0.5) / n;
        const Vec2 p = row >= 0 ? map.Map(t, (row + 0.5) / rows) : map.Map((column + 0.5) / columns, t);
        inkBefore[static_cast<std::size_t>(i) + 1] =
            static_cast<std::int16_t>(inkBefore[static_cast<std::size_t>(i)] + (InkAtModule(image, p) ? 1 : 0));
    }
    auto inkIn = [&](int from, int to) {
        return inkBefore[static_cast<std::size_t>(to)] - inkBefore[static_cast<std::size_t>(from)];
    };
    constexpr int kWindow = 6;  // samples either side of a boundary that must agree
    int previous = 0;
    for (int k = 1; k <= count; ++k) {
        // A module past the last boundary found (the drift adds up), but
        // within a module of the outline's place.
        const int nominal = k * kPerModule;
        const int expected = std::clamp(previous + kPerModule, nominal - kPerModule, nominal + kPerModule);
        int boundary = n;
        if (k < count) {
            // Module k - 1 has the colour darkBefore, module k the other.
            const bool darkBefore = ((k - 1) % 2 == 0) == firstDark;
            int best = -1;
            for (int d = 0; d <= kPerModule / 2; ++d) {
                for (const int b : {expected - d, expected + d}) {
                    if (b <= previous || b >= n) continue;
                    const int low = std::max(0, b - kWindow), high = std::min(n, b + kWindow);
                    const int inkLow = inkIn(low, b), inkHigh = inkIn(b, high);
                    const int agree = darkBefore ? inkLow + (high - b - inkHigh) : (b - low - inkLow) + inkHigh;
                    if (agree > best) {
                        best = agree;
                        boundary = b;
                    }
                }
            }
            // A side too damaged to tell keeps the outline's place.
            if (best < kWindow * 3 / 2) boundary = std::min(expected, n - 1);
        }
        centres[k - 1] = 0.5 * (previous + boundary) / n;
        previous = boundary;
    }
}

// The outline with every side moved inward by e pixels (outward when e < 0).
DmOutline Inset(const DmOutline& o, double e) {
    DmOutline r = o;
    r.TL = o.TL + (Unit(o.TR - o.TL) + Unit(o.BL - o.TL)) * e;
    r.TR = o.TR + (Unit(o.TL - o.TR) + Unit(o.BR - o.TR)) * e;
    r.BR = o.BR + (Unit(o.BL - o.BR) + Unit(o.TR - o.BR)) * e;
    r.BL = o.BL + (Unit(o.BR - o.BL) + Unit(o.TL - o.BL)) * e;
    return r;
}

// Samples, corrects and decodes one size under one map: the node status.
// With columnCentres and rowCentres (unit-square coordinates of every
// column's and row's middle) the modules are sampled there, else at the
// outline's even spacing.
int SampleAndCorrect(const DmImage& image, const DmHomography& map, const DmSizeRow& size,
                     image::SymbolNode* node, const double* columnCentres = nullptr,
                     const double* rowCentres = nullptr) {
    const std::size_t entries = static_cast<std::size_t>(PlacementEntries(size));
    const std::int32_t total = TotalCodewords(size);
    runtime::TrackedArray<std::int32_t> placement(entries);
    runtime::TrackedArray<std::uint8_t> codewords(static_cast<std::size_t>(total) + 1);
    if (!placement || !codewords) return -1;
    BuildPlacement(size, placement.get());
    const int rows = size.SymbolRows, columns = size.SymbolColumns;
    std::size_t entry = 0;
    for (int r = 1; r <= rows - 2; ++r) {
        for (int c = 1; c <= columns - 2; ++c, ++entry) {
            const std::int32_t value = placement[entry];
            const std::int32_t index = value >> 8;
            if (value == 0 || index < 0 || index >= total) continue;
            const bool ink = columnCentres != nullptr ? InkAtModule(image, map.Map(columnCentres[c], rowCentres[r]))
                                                      : ModuleInk(image, map, r, c, rows, columns);
            if (ink) {
                codewords[index] |= static_cast<std::uint8_t>(value & 0xFF);
            }
        }
    }
    const int status = CorrectBlocks(size, codewords.get());
    if (status != 0) return status;
    return DecodeData(codewords.get(), DataCodewords(size), node) == kDataComplete ? 0 : -1;
}

void SetOutline(const DmOutline& o, image::SymbolNode* node) {
    // Each corner pushed 3 pixels outward along both of the symbol's axes.
    const Vec2 ex = Unit((o.TR - o.TL) + (o.BR - o.BL));
    const Vec2 ey = Unit((o.BL - o.TL) + (o.BR - o.TR));
    const Vec2 pushed[4] = {o.TL - (ex + ey) * 3.0, o.TR + (ex - ey) * 3.0, o.BR + (ex + ey) * 3.0,
                            o.BL - (ex - ey) * 3.0};
    // Clockwise on the page (a mirrored symbol's run the other way), from
    // the upper-left one.
    const bool clockwise = Cross(o.TR - o.TL, o.BL - o.TL) > 0;
    const Vec2 corners[4] = {pushed[0], clockwise ? pushed[1] : pushed[3], pushed[2], clockwise ? pushed[3] : pushed[1]};
    int first = 0;
    for (int j = 1; j < 4; ++j) {
        const double key = corners[j].x + corners[j].y, best = corners[first].x + corners[first].y;
        if (key < best - 1e-9 || (std::fabs(key - best) <= 1e-9 && corners[j].y < corners[first].y)) first = j;
    }
    for (int i = 0; i < 4; ++i) {
        const Vec2 p = corners[(first + i) % 4];
        node->Corners[2 * i] = static_cast<std::int32_t>(std::lround(p.x));
        node->Corners[2 * i + 1] = static_cast<std::int32_t>(std::lround(p.y));
    }
    const Vec2 axis = (o.TR + o.BR) - (o.TL + o.BL);
    node->Angle = static_cast<float>(std::atan2(axis.y, axis.x) * runtime::kDegreesPerRadian);
}

// Fits the outer line of one timing side through the edge points of its
// dark modules, whose places the size now tells: module index i of count
// along the side from `from` to `to` (unit square coordinates), dark where
// darkParity matches.  False when too few dark modules show an edge.
bool FitTimingSide(const DmImage& image, const DmHomography& map, Vec2 from, Vec2 to, Vec2 inward, int count,
                   int darkParity, double module, DmLine& line) {
    const Vec2 p0 = map.Map(from.x, from.y);
    const Vec2 along = Unit(map.Map(to.x, to.y) - p0);
    const Vec2 normal{-along.y, along.x};
    double n = 0, ss = 0, so = 0, sss = 0, sso = 0;
    for (int i = 0; i < count; ++i) {
        if (i % 2 != darkParity) continue;
        for (const double shift : {-0.25, 0.0, 0.25}) {
            const double f = (i + 0.5 + shift) / count;
            const Vec2 edge = map.Map(from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f);
            const Vec2 in = Unit(map.Map(from.x + (to.x - from.x) * f + inward.x, from.y + (to.y - from.y) * f +
                                                                                    inward.y) - edge);
            // From outside inwards to the first ink, within half a module.
            for (double t = -0.5 * module - 1.5; t <= 0.5 * module; t += 0.5) {
                const Vec2 q = edge + in * t;
                if (!(q.x >= 0.0 && q.y >= 0.0 && q.x < image.Width && q.y < image.Height)) continue;
                if (!image.IsInkInside(static_cast<std::int32_t>(q.x), static_cast<std::int32_t>(q.y))) continue;
                // A speck of noise is not a module: the ink must go on inward.
                const Vec2 deeper = q + in * 1.0;
                if (!(deeper.x >= 0.0 && deeper.y >= 0.0 && deeper.x < image.Width && deeper.y < image.Height) ||
                    !image.IsInkInside(static_cast<std::int32_t>(deeper.x), static_cast<std::int32_t>(deeper.y))) {
                    continue;
                }
                const Vec2 hit = edge + in * (t - 0.25);
                const double sAlong = Dot(hit - p0, along), sOff = Dot(hit - p0, normal);
                n += 1;
                ss += sAlong;
                so += sOff;
                sss += sAlong * sAlong;
                sso += sAlong * sOff;
                break;
            }
        }
    }
    const double den = n * sss - ss * ss;
    if (n < 4 || std::fabs(den) < 1e-9) return false;
    const double b = (n * sso - ss * so) / den;
    const double a = (so - b * ss) / n;
    line = {p0 + normal * a, Unit(along + normal * b)};
    return true;
}

// The outline with its two timing sides fitted again on the dark modules of
// a rows x columns symbol; the finder legs stay.  The modules are placed by
// the outline inset by spread, the lines fitted to the ink's edge.
bool RefitOnTiming(const DmImage& image, const DmOutline& o, int rows, int columns, double spread, DmOutline& out) {
    DmHomography map;
    if (!MakeHomography(Inset(o, spread), map)) return false;
    const double module = 0.5 * (Length(o.TR - o.TL) / columns + Length(o.BR - o.TR) / rows);
    // Top side: columns left to right, dark at even ones.  Right side: rows
    // bottom to top, dark at even ones counted from the bottom.
    const double inRow = 1.0 / rows, inColumn = 1.0 / columns;
    DmLine top;
    DmLine right;
    if (!FitTimingSide(image, map, {0, 0}, {1, 0}, {0, inRow}, columns, 0, module, top) ||
        !FitTimingSide(image, map, {1, 1}, {1, 0}, {-inColumn, 0}, rows, 0, module, right)) {
        return false;
    }
    const DmLine left{o.BL, Unit(o.TL - o.BL)};
    const DmLine bottom{o.BL, Unit(o.BR - o.BL)};
    out = o;
    return Intersect(top, right, out.TR) && Intersect(left, top, out.TL) && Intersect(bottom, right, out.BR);
}

struct Candidate {
    const DmSizeRow* Size = nullptr;
    double Score = 0.0;
    double Spread = 0.0;
    bool Parallelogram = false;  // scored on the outline with TR from the other three corners
};

}  // namespace

double BorderScore(const DmImage& image, const DmHomography& map, int rows, int columns, double floor) {
    const int total = 2 * columns + 2 * rows - 4;
    // More misses than this and the score stays below floor.
    const int allowed = static_cast<int>(std::floor((1.0 - floor) * total + 1e-9));
    int misses = 0;
    auto look = [&](bool good) {
        misses += good ? 0 : 1;
        return misses <= allowed;
    };
    bool reachable = true;
    for (int c = 0; c < columns && reachable; ++c) {
        reachable = look(ModuleInk(image, map, 0, c, rows, columns) == (c % 2 == 0));
    }
    for (int r = 1; r < rows - 1 && reachable; ++r) {
        reachable = look(ModuleInk(image, map, r, columns - 1, rows, columns) == ((rows - 1 - r) % 2 == 0));
    }
    for (int c = 0; c < columns && reachable; ++c) {
        reachable = look(ModuleInk(image, map, rows - 1, c, rows, columns));
    }
    for (int r = 1; r < rows - 1 && reachable; ++r) reachable = look(ModuleInk(image, map, r, 0, rows, columns));
    return static_cast<double>(total - misses) / total;
}

namespace {

// BorderScore with the modules at the middles of TimingCentres.
double BorderScoreAt(const DmImage& image, const DmHomography& map, int rows, int columns,
                     const double* columnCentres, const double* rowCentres) {
    int good = 0;
    for (int c = 0; c < columns; ++c) {
        good += InkAtModule(image, map.Map(columnCentres[c], rowCentres[0])) == (c % 2 == 0);
        good += InkAtModule(image, map.Map(columnCentres[c], rowCentres[rows - 1]));
    }
    for (int r = 1; r < rows - 1; ++r) {
        good += InkAtModule(image, map.Map(columnCentres[0], rowCentres[r]));
        good += InkAtModule(image, map.Map(columnCentres[columns - 1], rowCentres[r])) == ((rows - 1 - r) % 2 == 0);
    }
    return static_cast<double>(good) / (2 * columns + 2 * rows - 4);
}

// The sides of an outline, clockwise from the top in the symbol's frame.
enum class Side { Top, Right, Bottom, Left };

// Whether a side of the shape changes colour a few times along the middle
// of its first module inward (as wide as the finder leg): a timing side
// does, a finder leg does not.
bool SideChanges(const DmImage& image, const DmHomography& map, const DmOutline& shape, Side side) {
    const bool row = side == Side::Top || side == Side::Bottom;
    const double length = row ? Length(side == Side::Top ? shape.TR - shape.TL : shape.BR - shape.BL)
                              : Length(side == Side::Right ? shape.BR - shape.TR : shape.BL - shape.TL);
    const double other = row ? Length(shape.BR - shape.TR) : Length(shape.TR - shape.TL);
    if (!(length > 1.0 && other > 1.0)) return false;
    constexpr int kChanges = 4;
    const double across = std::min(0.5, 0.5 * shape.Thickness / other);
    const double depth = side == Side::Top || side == Side::Left ? across : 1.0 - across;
    const int samples = static_cast<int>(std::min(2.0 * length, 4.0 * kMostModules * 8));
    int changes = 0;
    bool previous = false;
    for (int i = 0; i < samples && changes < kChanges; ++i) {
        const double t = (i + 0.5) / samples;
        const bool ink = InkAtModule(image, row ? map.Map(t, depth) : map.Map(depth, t));
        changes += i > 0 && ink != previous;
        previous = ink;
    }
    return changes >= kChanges;
}

// Whether both timing sides of the shape change colour: a side of one
// colour all along (a page's edge, a frame, a bar) is no timing pattern at
// any module spacing.
bool TimingSidesChange(const DmImage& image, const DmOutline& shape) {
    DmHomography map;
    if (!MakeHomography(shape, map)) return false;
    return SideChanges(image, map, shape, Side::Top) && SideChanges(image, map, shape, Side::Right);
}

// Ink spread that closes the light modules of the timing sides leaves the
// inside of the symbol mostly dark too (three quarters of it and more at
// the module sizes where it closes them); the inside of text that looked
// like a finder is mostly paper.
bool InsideMostlyDark(const DmImage& image, const DmHomography& map) {
    int ink = 0;
    for (const double u : {0.2, 0.35, 0.5, 0.65, 0.8}) {
        for (const double v : {0.2, 0.35, 0.5, 0.65, 0.8}) ink += InkAtModule(image, map.Map(u, v)) ? 1 : 0;
    }
    return ink >= 16;
}

// Ink spread closes the light modules of the timing sides to a pixel or
// so, and a finder may then be traced along a timing side: its corner lies
// elsewhere.  Where the two sides that keep one colour meet and the other
// two change, the outline with its corners renamed so that the finder
// meets there (the same turn, so a mirrored outline stays mirrored).
bool FinderAtAnotherCorner(const DmImage& image, const DmOutline& o, const DmHomography& map, DmOutline& turned) {
    const bool top = SideChanges(image, map, o, Side::Top), right = SideChanges(image, map, o, Side::Right);
    if (top && right) return false;
    const bool bottom = SideChanges(image, map, o, Side::Bottom), left = SideChanges(image, map, o, Side::Left);
    // The corners clockwise from TL; the finder at corner k has the sides
    // before and after it solid.
    const Vec2 corners[4] = {o.TL, o.TR, o.BR, o.BL};
    const bool changes[4] = {top, right, bottom, left};  // side k runs from corner k to corner k + 1
    for (int k = 0; k < 3; ++k) {
        const bool solid = !changes[k] && !changes[(k + 3) % 4];
        if (!solid || !changes[(k + 1) % 4] || !changes[(k + 2) % 4]) continue;
        turned = o;
        turned.BL = corners[k];
        turned.TL = corners[(k + 1) % 4];
        turned.TR = corners[(k + 2) % 4];
        turned.BR = corners[(k + 3) % 4];
        return true;
    }
    return false;
}

struct GridCentres {
    std::array<double, kMostModules> Columns{};
    std::array<double, kMostModules> Rows{};
};

// The modules where the timing sides of a rows x columns symbol under the
// map show them.
void FitGridCentres(const DmImage& image, const DmHomography& map, int rows, int columns, GridCentres& grid) {
    TimingCentres(image, map, 0, 0, rows, columns, true, grid.Columns.data());
    TimingCentres(image, map, -1, columns - 1, rows, columns, rows % 2 == 1, grid.Rows.data());
}

// Reads one candidate size: at the outline's even module spacing under the
// outline refitted on the timing sides and as scored, grown or shrunk for
// ink spread, then with the modules where the timing sides show them.
// status keeps the result of the last try.
bool ReadCandidate(const DmImage& image, const Candidate& candidate, const DmOutline& outline,
                   const DmOutline& parallelogram, image::SymbolNode* node, int& status) {
    const DmOutline& scored = candidate.Parallelogram ? parallelogram : outline;
    const DmSizeRow& size = *candidate.Size;
    DmOutline refitted;
    const bool refit =
        RefitOnTiming(image, scored, size.SymbolRows, size.SymbolColumns, candidate.Spread, refitted);
    const DmOutline* first = nullptr;
    DmHomography firstMap;
    for (const DmOutline* shape : {static_cast<const DmOutline*>(&refitted), &scored}) {
        if (shape == &refitted && !refit) continue;
        for (const double e : {candidate.Spread, 0.0}) {
            if (e != candidate.Spread && std::fabs(candidate.Spread) < 0.3) break;
            DmHomography inset;
            if (!MakeHomography(Inset(*shape, e), inset)) continue;
            if (first == nullptr) {
                first = shape;
                firstMap = inset;
            }
            status = SampleAndCorrect(image, inset, size, node);
            if (status == 0) {
                SetOutline(*shape, node);
                node->Status = 0;
                return true;
            }
        }
    }
    if (first == nullptr) return false;
    // Last, the modules where the timing sides show them: under the first
    // of those maps, and under the outline as scored (a pitch that drifts
    // bends the timing sides' refit).
    DmHomography scoredMap;
    const bool again = first != &scored && MakeHomography(Inset(scored, candidate.Spread), scoredMap);
    for (const DmHomography* map : {&firstMap, &scoredMap}) {
        if (map == &scoredMap && !again) break;
        GridCentres grid;
        FitGridCentres(image, *map, size.SymbolRows, size.SymbolColumns, grid);
        status = SampleAndCorrect(image, *map, size, node, grid.Columns.data(), grid.Rows.data());
        if (status == 0) {
            SetOutline(map == &firstMap ? *first : scored, node);
            node->Status = 0;
            return true;
        }
    }
    return false;
}

}  // namespace

namespace {

DmRead ReadFramed(const DmImage& image, const DmOutline& outline, image::SymbolNode* node, int& fittedScores) {
    DmHomography map;
    if (!MakeHomography(outline, map)) return DmRead::NotASymbol;
    const double height = 0.5 * (Length(outline.TL - outline.BL) + Length(outline.TR - outline.BR));
    const double width = 0.5 * (Length(outline.BR - outline.BL) + Length(outline.TR - outline.TL));
    // Ink spread moves every edge outward by the same amount and thickens
    // the legs by twice that: each size takes it off the outline first.
    // A long thin symbol turns a fraction of a pixel of error across its
    // short sides into a strong perspective along the long one: each size is
    // scored on the parallelogram of three corners as well.
    DmOutline parallelogram = outline;
    parallelogram.TR = outline.TL + outline.BR - outline.BL;
    const bool skewed = Length(parallelogram.TR - outline.TR) > 0.3;
    std::array<Candidate, kSymbolSizeCount> candidates{};
    int count = 0;
    std::array<Candidate, kSymbolSizeCount> nearest{};
    int near = 0;
    // Whether the timing sides change colour: only then are the sizes that
    // came near scored again below, and without that a size's border
    // matters only as far as it can reach a candidate's score.
    int timingSides = -1;
    for (const DmSizeRow& size : kSymbolSizes) {
        const double moduleY = height / size.SymbolRows;
        const double moduleX = width / size.SymbolColumns;
        if (moduleX < 1.4 || moduleY < 1.4 || moduleX > 1.45 * moduleY || moduleY > 1.45 * moduleX) continue;
        if (timingSides < 0) {
            timingSides = TimingSidesChange(image, outline) || (skewed && TimingSidesChange(image, parallelogram)) ? 1 : 0;
        }
        const double floor = timingSides == 1 ? 0.0 : 0.88;
        const double spread = std::clamp(0.5 * (outline.Thickness - 0.5 * (moduleX + moduleY)), -1.5, 1.5);
        Candidate best{&size, 0.0, spread, false};
        for (const bool affine : {false, true}) {
            if (affine && !skewed) break;
            DmHomography inset;
            if (!MakeHomography(Inset(affine ? parallelogram : outline, spread), inset)) continue;
            const double score = BorderScore(image, inset, size.SymbolRows, size.SymbolColumns, floor);
            if (score > best.Score) {
                best.Score = score;
                best.Parallelogram = affine;
            }
        }
        if (best.Score >= 0.88) candidates[static_cast<std::size_t>(count++)] = best;
        if (best.Score >= 0.5) nearest[static_cast<std::size_t>(near++)] = best;
    }
    std::sort(candidates.begin(), candidates.begin() + count,
              [](const Candidate& a, const Candidate& b) { return a.Score > b.Score; });
    SetOutline(outline, node);
    int status = -1;
    const int tried = std::min(count, 2);
    for (int i = 0; i < tried; ++i) {
        if (ReadCandidate(image, candidates[static_cast<std::size_t>(i)], outline, parallelogram, node, status)) {
            return DmRead::Read;
        }
    }
    // A symbol whose module pitch drifts along a side (printed with uneven
    // columns, on a bent page) misses the border at the outline's even
    // spacing, or fits a wrong size there by chance: the other sizes that
    // came near are scored again with their modules where their timing
    // sides show them, and the best is read.
    double bestTimed = 0.92;
    Candidate timed;
    const bool timing = near > 0 && timingSides == 1;
    for (int i = 0; i < near && timing; ++i) {
        const Candidate& candidate = nearest[static_cast<std::size_t>(i)];
        bool done = false;
        for (int j = 0; j < tried; ++j) done = done || candidates[static_cast<std::size_t>(j)].Size == candidate.Size;
        if (done) continue;
        const DmSizeRow& size = *candidate.Size;
        // Both outlines: the parallelogram that fitted better at even
        // spacing may be the wrong one under perspective.
        for (const bool affine : {false, true}) {
            DmHomography inset;
            if ((affine && !skewed) || fittedScores <= 0) break;
            --fittedScores;
            if (!MakeHomography(Inset(affine ? parallelogram : outline, candidate.Spread), inset)) continue;
            GridCentres grid;
            FitGridCentres(image, inset, size.SymbolRows, size.SymbolColumns, grid);
            const double score = BorderScoreAt(image, inset, size.SymbolRows, size.SymbolColumns,
                                               grid.Columns.data(), grid.Rows.data());
            if (score >= bestTimed) {
                bestTimed = score;
                timed = candidate;
                timed.Parallelogram = affine;
            }
        }
    }
    if (count == 0 && timed.Size == nullptr) return DmRead::NotASymbol;
    if (timed.Size != nullptr && ReadCandidate(image, timed, outline, parallelogram, node, status)) return DmRead::Read;
    node->Status = status == 0 ? -1 : status;
    node->TextLength = 0;
    return DmRead::Located;
}

}  // namespace

DmRead ReadOutline(const DmImage& image, const DmOutline& outline, image::SymbolNode* node, int& fittedScores) {
    const DmRead read = ReadFramed(image, outline, node, fittedScores);
    DmOutline turned;
    DmHomography map;
    if (read != DmRead::NotASymbol || !MakeHomography(outline, map) || !InsideMostlyDark(image, map) ||
        !FinderAtAnotherCorner(image, outline, map, turned)) {
        return read;
    }
    // The legs traced again from that corner, and the outline of the same
    // turn read.
    DmOutline outlines[2];
    const int count = OutlinesAtCorner(image, turned.BL, turned.TL - turned.BL, turned.BR - turned.BL, outlines);
    const bool clockwise = Cross(turned.BR - turned.BL, turned.TL - turned.BL) > 0;
    for (int i = 0; i < count; ++i) {
        const DmOutline& o = outlines[i];
        if ((Cross(o.BR - o.BL, o.TL - o.BL) > 0) != clockwise) continue;
        return ReadFramed(image, o, node, fittedScores);
    }
    return read;
}

}  // namespace talv::datamatrix
