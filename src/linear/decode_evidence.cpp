#include "linear/decode_evidence.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "linear/pixel_walk.h"
#include "symbologies/symbology_table.h"

namespace talv::linear {

namespace {

namespace sym = symbologies;

constexpr std::uint32_t kUnchecked = sym::kBitIndustry25 | sym::kBitInterleaved25 | sym::kBitIata25 |
                                     sym::kBitDatalogic25 | sym::kBitInverted25 | sym::kBitBcdMatrix |
                                     sym::kBitMatrix25 | sym::kBitCode32 | sym::kBitCodabar | sym::kBitAddOn5 |
                                     sym::kBitAddOn2;
constexpr std::uint32_t kAddOns = sym::kBitAddOn5 | sym::kBitAddOn2;
constexpr std::uint32_t kMainSymbols = sym::kBitEan13 | sym::kBitUpcA | sym::kBitUpcE | sym::kBitEan8;

// The nearest pixel coordinate, halves away from zero as std::lround has
// it, without the library call per pixel (coordinates are far below 2^63;
// v less its truncation is exact).
int NearestPixel(double v) {
    const long long t = static_cast<long long>(v);
    const double f = v - static_cast<double>(t);
    return static_cast<int>(t + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0));
}

double AddOnModules(std::uint32_t type) { return type == sym::kBitAddOn5 ? 47.0 : 20.0; }

// Quiet zones in narrow widths: the usual ten, somewhat less for reads of
// ordinary length, since the narrow width is itself an estimate.
constexpr double kQuietModules = 7.0;
constexpr double kShortQuietModules = 10.0;

// Codabar and Code 39 start and stop with characters no data character
// matches, so a piece of such a code cut off at the image border cannot
// pass for a whole one.
bool SelfDelimiting(const CodeEntry& entry) {
    return (entry.SymbologyType & (sym::kBitCodabar | sym::kBitCode39 | sym::kBitCode32)) != 0;
}

std::size_t TextLength(const CodeEntry& entry) {
    return entry.Text == nullptr ? 0 : std::strlen(entry.Text);
}

// The value a quarter of the way up the sorted widths of one colour.
double LowerQuartile(const ScanLine& line, std::size_t first) {
    std::vector<std::uint16_t> widths;
    for (std::size_t i = first; i < line.RunCount; i += 2) widths.push_back(line.Runs[i]);
    if (widths.empty()) return 0.0;
    std::sort(widths.begin(), widths.end());
    return widths[widths.size() / 4];
}

// Walks `length` pixels from (x, y) along (dx, dy) (a unit vector), the
// first step included; false when it meets more than isolated bar pixels.
// A code cut tightly out of a page may lose its quiet zone at the border:
// when borderCounts (reads whose start and stop characters mark both ends),
// the border stands for white, however little white lies before it, as
// long as the walk so far was nearly clear; a code cut through its bars
// loses the character that marks its end and is not read.
// The walk never crosses the box of a code read before (`erased`): its bars
// were erased from the working image, and what is left of it is no quiet
// zone.
bool ClearAlong(const Raster& r, double x, double y, double dx, double dy, int length, int longestNoise,
                bool borderCounts, const std::vector<const CodeEntry*>& erased) {
    int run = 0;
    int bars = 0;
    for (int k = 1; k <= length; ++k) {
        const double fx = x + dx * k, fy = y + dy * k;
        for (const CodeEntry* e : erased) {
            if (InEntryBox(*e, fx, fy)) return false;
        }
        const int px = NearestPixel(fx);
        const int py = NearestPixel(fy);
        if (!r.Inside(px, py)) return borderCounts && 8 * bars <= k;
        if (r.IsBar(px, py)) {
            ++bars;
            if (++run > longestNoise) return false;
        } else {
            run = 0;
        }
    }
    return 8 * bars <= length;
}

// The codes committed before `self` whose boxes may hold a point of the
// segment from (x0, y0) to (x1, y1) (their corners' bounds with a pixel
// of slack).
std::vector<const CodeEntry*> ErasedNear(const RecognitionState& state, const CodeEntry& self, double x0, double y0,
                                         double x1, double y1) {
    std::vector<const CodeEntry*> near;
    if (state.Entries == nullptr) return near;
    const double left = std::min(x0, x1) - 1.0, right = std::max(x0, x1) + 1.0;
    const double top = std::min(y0, y1) - 1.0, bottom = std::max(y0, y1) + 1.0;
    for (std::uint16_t i = 0; i < state.EntryCount; ++i) {
        const CodeEntry& e = state.Entries[i];
        if (&e == &self) continue;
        const std::uint16_t* c = e.WhiteBars != 0 ? e.CornersWhite : e.CornersBlack;
        const int minX = std::min({c[0], c[2], c[4], c[6]}), maxX = std::max({c[0], c[2], c[4], c[6]});
        const int minY = std::min({c[1], c[3], c[5], c[7]}), maxY = std::max({c[1], c[3], c[5], c[7]});
        if (maxX < left || minX > right || maxY < top || minY > bottom) continue;
        near.push_back(&e);
    }
    return near;
}

}  // namespace

bool InEntryBox(const CodeEntry& e, double x, double y) {
    const std::uint16_t* c = e.WhiteBars != 0 ? e.CornersWhite : e.CornersBlack;
    // Inside the convex quadrilateral: on one side of all four edges.
    int positive = 0, negative = 0;
    for (int k = 0; k < 4; ++k) {
        const double ax = c[2 * k], ay = c[2 * k + 1];
        const double bx = c[(2 * k + 2) % 8], by = c[(2 * k + 3) % 8];
        const double cross = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
        positive += cross > 0 ? 1 : 0;
        negative += cross < 0 ? 1 : 0;
        if (positive != 0 && negative != 0) return false;  // outside already
    }
    return true;
}

bool BesideReadMainSymbol(const RecognitionState& state, const CodeEntry& addOn) {
    if (state.Entries == nullptr) return false;
    const std::uint16_t* c = addOn.WhiteBars != 0 ? addOn.CornersWhite : addOn.CornersBlack;
    const double a = addOn.AngleDeg * 3.14159265358979323846 / 180.0;
    const double ux = std::cos(a), uy = -std::sin(a);
    double cx = 0.0, cy = 0.0, low = 1e9, high = -1e9;
    for (int k = 0; k < 4; ++k) {
        cx += c[2 * k] / 4.0;
        cy += c[2 * k + 1] / 4.0;
    }
    for (int k = 0; k < 4; ++k) {
        const double along = (c[2 * k] - cx) * ux + (c[2 * k + 1] - cy) * uy;
        low = std::min(low, along);
        high = std::max(high, along);
    }
    const double module = (high - low) / AddOnModules(addOn.SymbologyType);
    if (module <= 0.0) return false;
    for (std::uint16_t i = 0; i < state.EntryCount; ++i) {
        const CodeEntry& e = state.Entries[i];
        if ((e.SymbologyType & kMainSymbols) == 0) continue;
        // Either side: the reading direction of a turned add-on is not
        // needed to find its neighbour.
        for (double g = 6.0; g <= 13.0; g += 0.5) {
            const double before = low - g * module, after = high + g * module;
            if (InEntryBox(e, cx + ux * before, cy + uy * before) || InEntryBox(e, cx + ux * after, cy + uy * after)) {
                return true;
            }
        }
    }
    return false;
}

bool NeedsConfirmation(const CodeEntry& entry) {
    if ((entry.SymbologyType & kUnchecked) != 0) return true;
    return entry.SymbologyType == sym::kBitCode39 && entry.CheckOk == 0;
}

bool CheckDigitAlone(const CodeEntry& entry) {
    // Over no data the check digit is always 0: any stray 0 pattern
    // between two frames passes it.
    constexpr std::uint32_t kDigitChecked =
        sym::kBitIndustry25 | sym::kBitInverted25 | sym::kBitIata25 | sym::kBitMatrix25 | sym::kBitBcdMatrix;
    return (entry.SymbologyType & kDigitChecked) != 0 && TextLength(entry) < 2;
}

bool WeakCheck(const CodeEntry& entry) {
    return entry.SymbologyType == sym::kBitUpcE || entry.SymbologyType == sym::kBitEan8;
}

int RequiredLines(const CodeEntry& entry, bool anySound) {
    if (!anySound) return std::max(3, RequiredLines(entry, true));
    // UPC E and EAN 8 have one check digit over few digits (UPC E's in the
    // parity of its digits): a line misread in two digits that compensate
    // passes it one time in ten, so a second line must agree.
    if (WeakCheck(entry)) return 2;
    if (!NeedsConfirmation(entry)) return 1;
    // An add-on's frame is its guard and the gap to its main symbol.
    if ((entry.SymbologyType & kAddOns) != 0) return 2;
    return TextLength(entry) < kShortRead ? 3 : 2;
}

bool NeedsMajority(const CodeEntry& entry, bool anySound) {
    return !anySound || NeedsConfirmation(entry) || WeakCheck(entry);
}

double NarrowWidth(const ScanLine& line) {
    if (line.Runs == nullptr || line.RunCount < 2) return 0.0;
    return (LowerQuartile(line, 0) + LowerQuartile(line, 1)) / 2.0;
}

bool HasTwoSpaceWidths(const ScanLine& line) {
    if (line.Runs == nullptr) return false;
    std::vector<std::uint16_t> spaces;
    for (std::size_t i = 1; i < line.RunCount; i += 2) spaces.push_back(line.Runs[i]);
    if (spaces.size() < 3) return false;
    std::sort(spaces.begin(), spaces.end());
    const double narrow = spaces[spaces.size() / 4];
    return spaces.back() > 1.8 * narrow + 1.0;
}

bool QuietBeyondEnds(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                     const ScanLine& line, double modules, bool borderCounts) {
    const double narrow = NarrowWidth(line);
    const double dx = static_cast<double>(line.X1) - line.X0;
    const double dy = static_cast<double>(line.Y1) - line.Y0;
    const double length = std::hypot(dx, dy);
    if (narrow <= 0.0 || length < 1.0) return false;
    // The quiet zone is judged on the page, not within the region searched:
    // a pass over a box that ends inside a symbol would otherwise take the
    // box's edge for the page border and a piece of the symbol for a whole.
    // The page's outermost pixels stay outside, as in the whole-page search.
    Raster r = MakeRaster(image, state, entry.WhiteBars != 0);
    int width = 0, height = 0;
    UsableSize(image, width, height);
    r.Left = std::min(r.Left, 1);
    r.Top = std::min(r.Top, 1);
    r.Right = std::max(r.Right, width - 2);
    r.Bottom = std::max(r.Bottom, height - 2);
    const int reach = static_cast<int>(std::ceil(modules * narrow));
    // Noise pixels are tolerated in the quiet zone, but never a run as wide
    // as the code's own narrow bars: the one-module bars of a neighbouring
    // symbol printed at the same size are no noise.
    const int noise = std::max(1, std::min(std::max(2, static_cast<int>(std::lround(0.6 * narrow))),
                                           static_cast<int>(std::ceil(narrow)) - 1));
    const double ux = dx / length, uy = dy / length;
    // X0 is the first bar pixel and X1 the first pixel after the last bar
    // (or the last bar pixel where the border cut that bar): the walk beyond
    // the end counts a space pixel at X1, so that a line read either way
    // judges the same quiet zone.
    const bool endsOnSpace = r.Inside(line.X1, line.Y1) && !r.IsBar(line.X1, line.Y1);
    const double endX = endsOnSpace ? line.X1 - ux : line.X1, endY = endsOnSpace ? line.Y1 - uy : line.Y1;
    const auto erased = [&](double x, double y, double sx, double sy) {
        return ErasedNear(state, entry, x, y, x + sx * reach, y + sy * reach);
    };
    return ClearAlong(r, line.X0, line.Y0, -ux, -uy, reach, noise, borderCounts, erased(line.X0, line.Y0, -ux, -uy)) &&
           ClearAlong(r, endX, endY, ux, uy, reach, noise, borderCounts, erased(endX, endY, ux, uy));
}

namespace {


// Whether (x, y) lies in the box of a main retail symbol (or of a code
// left unknown, as a main symbol is when only add-ons are requested)
// committed in this call: committed codes are erased from the working
// image, so the bars of an add-on's main symbol may be gone from it.
bool CountsAsMain(const CodeEntry& e) { return e.SymbologyType == 0 || (e.SymbologyType & kMainSymbols) != 0; }

bool InReadMainSymbol(const RecognitionState& state, double x, double y) {
    if (state.Entries == nullptr) return false;
    for (std::uint16_t i = 0; i < state.EntryCount; ++i) {
        const CodeEntry& e = state.Entries[i];
        if (CountsAsMain(e) && InEntryBox(e, x, y)) return true;
    }
    return false;
}

// The boxes of InReadMainSymbol that points between (x0, y0) and (x1, y1)
// can lie in: a box of some area holds no point beyond its corners' bounds
// (a pixel of slack covers the rounding of the edge tests), a box of none
// is always kept.  Full, when there are more than it holds.
struct NearBoxes {
    static constexpr int kCapacity = 32;
    const CodeEntry* Boxes[kCapacity];
    int Count = 0;
    bool Full = false;

    NearBoxes(const RecognitionState& state, double x0, double y0, double x1, double y1) {
        if (state.Entries == nullptr) return;
        const double left = std::min(x0, x1) - 1.0, right = std::max(x0, x1) + 1.0;
        const double top = std::min(y0, y1) - 1.0, bottom = std::max(y0, y1) + 1.0;
        for (std::uint16_t i = 0; i < state.EntryCount && !Full; ++i) {
            const CodeEntry& e = state.Entries[i];
            if (!CountsAsMain(e)) continue;
            const std::uint16_t* c = e.WhiteBars != 0 ? e.CornersWhite : e.CornersBlack;
            long long area = 0;
            for (int k = 0; k < 4; ++k) {
                area += static_cast<long long>(c[2 * k]) * c[(2 * k + 3) % 8] -
                        static_cast<long long>(c[(2 * k + 2) % 8]) * c[2 * k + 1];
            }
            const int minX = std::min({c[0], c[2], c[4], c[6]}), maxX = std::max({c[0], c[2], c[4], c[6]});
            const int minY = std::min({c[1], c[3], c[5], c[7]}), maxY = std::max({c[1], c[3], c[5], c[7]});
            if (area != 0 && (maxX < left || minX > right || maxY < top || minY > bottom)) continue;
            if (Count == kCapacity) Full = true;
            else Boxes[Count++] = &e;
        }
    }
    bool Hold(const RecognitionState& state, double x, double y) const {
        if (Full) return InReadMainSymbol(state, x, y);
        for (int i = 0; i < Count; ++i) {
            if (InEntryBox(*Boxes[i], x, y)) return true;
        }
        return false;
    }
};

// The first pixel beyond the end of the line along (dx, dy) at which a bar
// of at least minBar pixels, or a main symbol already read, begins, counted
// from that end; reach + 1 when there is none within reach, -1 when the
// walk leaves the region first.
int BarWithin(const Raster& r, const RecognitionState& state, double x, double y, double dx, double dy, int reach,
              int minBar) {
    int run = 0;
    const NearBoxes near(state, x + dx, y + dy, x + dx * (reach + minBar), y + dy * (reach + minBar));
    for (int k = 1; k <= reach + minBar; ++k) {
        const double fx = x + dx * k, fy = y + dy * k;
        const int px = NearestPixel(fx);
        const int py = NearestPixel(fy);
        if (!r.Inside(px, py)) return -1;
        if (near.Hold(state, fx, fy)) return k <= reach ? k : reach + 1;
        run = r.IsBar(px, py) ? run + 1 : 0;
        if (run >= minBar) return k - minBar + 1 <= reach ? k - minBar + 1 : reach + 1;
    }
    return reach + 1;
}

// Whether the bar that begins at (x, y), the walk having come along
// (dx, dy), runs on for `reach` pixels both ways across the walk, as the
// guard bar of a main symbol does beside its add-on (a module of slack
// sideways for skew); a blob or a glyph of text does not.
bool TallBarAt(const Raster& r, double x, double y, double dx, double dy, double module, int reach) {
    if (reach < 2) return true;
    const double bx = -dy, by = dx;
    const int across = std::max(1, static_cast<int>(std::ceil(module)));
    int hits = 0, samples = 0;
    for (int t = -reach; t <= reach; ++t) {
        ++samples;
        for (int j = -1; j <= across; ++j) {
            const int px = NearestPixel(x + bx * t + dx * j);
            const int py = NearestPixel(y + by * t + dy * j);
            if (r.Inside(px, py) && r.IsBar(px, py)) {
                ++hits;
                break;
            }
        }
    }
    return 5 * hits >= 4 * samples;
}

// The add-on rule along one line: `modules` in the add-on, its guard at the
// line's start or end.
bool AddOnGapAlong(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                   const ScanLine& line, double modules, bool guardAtStart) {
    const double dx = static_cast<double>(line.X1) - line.X0;
    const double dy = static_cast<double>(line.Y1) - line.Y0;
    const double length = std::hypot(dx, dy);
    if (length < modules) return false;
    const double module = length / modules;
    const double ux = dx / length, uy = dy / length;
    const double gx = guardAtStart ? line.X0 : line.X1, gy = guardAtStart ? line.Y0 : line.Y1;
    const double ex = guardAtStart ? line.X1 : line.X0, ey = guardAtStart ? line.Y1 : line.Y0;
    const double sx = guardAtStart ? -ux : ux, sy = guardAtStart ? -uy : uy;
    const Raster r = MakeRaster(image, state, entry.WhiteBars != 0);
    const int minBar = std::max(2, static_cast<int>(std::lround(0.6 * module)));
    // Seven to twelve modules of gap to the main symbol, with a module of
    // slack each way; the main symbol's bars beyond it.
    const int gap = BarWithin(r, state, gx, gy, sx, sy, static_cast<int>(std::ceil(13.0 * module)), minBar);
    if (gap < 6.0 * module || gap > 13.0 * module) return false;
    if (!InReadMainSymbol(state, gx + sx * gap, gy + sy * gap) &&
        !TallBarAt(r, gx + sx * gap, gy + sy * gap, sx, sy, module, entry.Height / 4)) {
        return false;
    }
    // And a quiet zone behind the add-on.
    return ClearAlong(r, ex, ey, -sx, -sy, static_cast<int>(std::ceil(5.0 * module)), minBar, false, {});
}


}  // namespace

bool AddOnGapHolds(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                   const ScanLine& line) {
    // The decode of the line as scanned has its guard at the line's start;
    // of the reversed line, at its end.
    return AddOnGapAlong(image, entry, state, line, AddOnModules(entry.SymbologyType),
                         entry.ReadBackwards == entry.Direction);
}

bool PlausibleRead(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                   const ScanLine& line) {
    // IATA prints every space narrow; two space widths are another code,
    // Interleaved 2/5 most often.
    if (entry.SymbologyType == sym::kBitIata25 && HasTwoSpaceWidths(line)) return false;
    if (CheckDigitAlone(entry)) return false;
    if ((entry.SymbologyType & kAddOns) != 0) return AddOnGapHolds(image, entry, state, line);
    if (!NeedsConfirmation(entry)) return true;
    const bool isShort = TextLength(entry) < kShortRead;
    return QuietBeyondEnds(image, entry, state, line, isShort ? kShortQuietModules : kQuietModules,
                           !isShort && SelfDelimiting(entry));
}

void LineEvidence::Add(const image::ImgHnd& image, const CodeEntry& entry, const RecognitionState& state,
                       const ScanLine& line) {
    if ((state.SymbologyMask & sym::kBitIata25) != 0 && HasTwoSpaceWidths(line)) TwoSpaceRuns.push_back(line.RunCount);
    Seen seen;
    seen.RunCount = line.RunCount;
    for (int k = 0; k < 2; ++k) {
        const std::uint32_t bit = k == 0 ? sym::kBitAddOn5 : sym::kBitAddOn2;
        if ((state.SymbologyMask & bit) == 0) continue;
        const double modules = AddOnModules(bit);
        seen.AddOnGap[k] = AddOnGapAlong(image, entry, state, line, modules, true) ||
                           AddOnGapAlong(image, entry, state, line, modules, false);
    }
    if ((state.SymbologyMask & (kUnchecked | sym::kBitCode39)) != 0) {
        seen.Usual = QuietBeyondEnds(image, entry, state, line, kQuietModules, true);
        seen.Inside = seen.Usual && QuietBeyondEnds(image, entry, state, line, kQuietModules, false);
        seen.Full = seen.Inside && QuietBeyondEnds(image, entry, state, line, kShortQuietModules, false);
    }
    Lines.push_back(seen);
}

bool LineEvidence::QuietEnough(const CodeEntry& entry, int lines, std::uint16_t runCount) const {
    int count = 0;
    for (const Seen& s : Lines) {
        if (s.RunCount != runCount) continue;
        bool shows = false;
        if (entry.SymbologyType == sym::kBitAddOn5) shows = s.AddOnGap[0];
        else if (entry.SymbologyType == sym::kBitAddOn2) shows = s.AddOnGap[1];
        else if (TextLength(entry) < kShortRead) shows = s.Full;
        else shows = SelfDelimiting(entry) ? s.Usual : s.Inside;
        count += shows ? 1 : 0;
    }
    return count >= lines;
}

int LineEvidence::LinesOf(std::uint16_t runCount) const {
    int count = 0;
    for (const Seen& s : Lines) count += s.RunCount == runCount ? 1 : 0;
    return count;
}

bool LineEvidence::ContradictsIata() const { return !TwoSpaceRuns.empty(); }

void HeldDecode::Take(const CodeEntry& e, const ScanLine& line, std::size_t textCapacity) {
    Held = true;
    SymbologyType = e.SymbologyType;
    std::memcpy(SymbologyName, e.SymbologyName, sizeof SymbologyName);
    Text.clear();
    if (e.Text != nullptr && textCapacity > 0) Text.assign(e.Text, e.Text + textCapacity);
    Confidence = e.Confidence;
    ReadBackwards = e.ReadBackwards;
    LineCounter = e.LineCounter;
    CheckOk = e.CheckOk;
    BarCount = e.BarCount;
    SpaceCount = e.SpaceCount;
    X0 = line.X0;
    Y0 = line.Y0;
    X1 = line.X1;
    Y1 = line.Y1;
    Length = line.Length;
    RunCount = line.RunCount;
}

void HeldDecode::RestoreInto(CodeEntry& e, ScanLine& line) const {
    e.SymbologyType = SymbologyType;
    std::memcpy(e.SymbologyName, SymbologyName, sizeof SymbologyName);
    if (e.Text != nullptr && !Text.empty()) std::memcpy(e.Text, Text.data(), Text.size());
    e.Confidence = Confidence;
    e.ReadBackwards = ReadBackwards;
    e.LineCounter = LineCounter;
    e.CheckOk = CheckOk;
    e.BarCount = BarCount;
    e.SpaceCount = SpaceCount;
    line.X0 = X0;
    line.Y0 = Y0;
    line.X1 = X1;
    line.Y1 = Y1;
    line.Length = Length;
}

bool HeldDecode::SameRead(const CodeEntry& e) const {
    if (!Held || e.SymbologyType != SymbologyType || e.Text == nullptr || Text.empty()) return false;
    return strncmp(e.Text, Text.data(), Text.size()) == 0;
}

int ReadTally::Add(const CodeEntry& entry, const ScanLine& line, bool sound) {
    for (Read& r : reads_) {
        if (!r.Decode.SameRead(entry)) continue;
        // The first sound line stands for the read.
        if (sound && r.Sound == 0) r.Decode.Take(entry, line, textCapacity_);
        r.Sound += sound ? 1 : 0;
        return ++r.Lines;
    }
    Read fresh;
    fresh.Decode.Take(entry, line, textCapacity_);
    fresh.Lines = 1;
    fresh.Sound = sound ? 1 : 0;
    reads_.push_back(std::move(fresh));
    return 1;
}

int ReadTally::CountOf(const CodeEntry& entry) const {
    for (const Read& r : reads_) {
        if (r.Decode.SameRead(entry)) return r.Lines;
    }
    return 0;
}

int ReadTally::SoundOf(const CodeEntry& entry) const {
    for (const Read& r : reads_) {
        if (r.Decode.SameRead(entry)) return r.Sound;
    }
    return 0;
}

const HeldDecode* ReadTally::Best(int* lines, int* rival, int* sound) const {
    const Read* best = nullptr;
    for (const Read& r : reads_) {
        if (best == nullptr || r.Lines > best->Lines) best = &r;
    }
    if (lines != nullptr) *lines = best == nullptr ? 0 : best->Lines;
    if (sound != nullptr) *sound = best == nullptr ? 0 : best->Sound;
    if (rival != nullptr) {
        *rival = 0;
        for (const Read& r : reads_) {
            if (&r != best) *rival = std::max(*rival, r.Lines);
        }
    }
    return best == nullptr ? nullptr : &best->Decode;
}

std::uint16_t EvidenceConfidence(std::uint16_t decoderConfidence, int lines, bool repaired) {
    unsigned c = std::min<unsigned>(decoderConfidence, 100);
    if (lines < 2) c = c * 3 / 4;
    if (repaired) c = c * 4 / 5;
    return static_cast<std::uint16_t>(c);
}

}  // namespace talv::linear
