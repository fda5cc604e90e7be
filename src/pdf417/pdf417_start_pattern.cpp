// The start-pattern search through a seed: the eight walking directions,
// the test of the measured runs, and the outcomes the seed scan remembers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "pdf417/pdf417_search.h"
#include "runtime/tracked_alloc.h"
#include "runtime/tracked_buffer.h"

namespace talv::pdf417 {

bool IsStartPattern(const std::int32_t a[8]) {
    const std::int64_t s = static_cast<std::int64_t>(a[1]) + a[3] + a[5] + a[7];
    auto within = [s](std::int64_t value, int low, int high) {
        return low * s <= 34 * value && 34 * value < high * s;
    };
    // The wide bar alone (a0) is no edge-to-similar-edge distance: ink
    // spread or erosion moves it by up to a module either way.
    bool first = within(a[0], 13, 19) && within(a[1], 17, 19) && within(a[7], 7, 9);
    for (int k = 2; k <= 6 && first; ++k) first = within(a[k], 3, 5);
    if (first) return true;
    std::int64_t w = a[0];
    for (int k = 1; k <= 7; ++k) {
        w = a[k] - w;
        if (!(k < 7 ? within(w, 1, 3) : within(w, 5, 7))) return false;
    }
    return true;
}

namespace {

constexpr Direction kSeedDirections[8] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};

// The outcome of one walking direction through a seed.  Low..High: the
// major coordinates of the seed's ink run, whose every pixel gives the same
// outcome (filled only when asked for).
struct DirectionResult {
    bool Ok = false;
    Point P1{};
    Point P2{};
    std::int32_t Low = 0;
    std::int32_t High = -1;
    // With the run: it reaches the border behind the seed, and ahead of it.
    bool BorderBehind = false;
    bool BorderAhead = false;
};

std::int32_t Major(Point p, Direction v) { return std::abs(v.x) >= std::abs(v.y) ? p.x : p.y; }

// Step k of the digital line from start along a seed direction, in integers.
// The minor coordinate of a diagonal is truncated like the general line's
// (start + 0.5 + k * slope), so one step above row 0 still lands on row 0.
Point UnitAt(Point start, Direction v, std::int32_t k) {
    const std::int32_t x = start.x + k * v.x;
    const std::int32_t n = start.y + k * v.y;
    return {x, v.x != 0 && n < 0 ? n + 1 : n};
}

// What the 8 x 8 blocks of the image hold, byte column by byte column in
// bands of eight rows, each worked out when a walk first comes there: 0 not
// yet known, 1 mixed, 2 all bits 0, 3 all bits 1.  A column or
// diagonal walk crosses eight rows of a uniform block in one step.
struct SolidBlocks {
    std::uint8_t* Kinds;
    std::int32_t Columns;
    std::int32_t Bands;

    std::uint8_t Kind(const Pdf417Context& c, std::int32_t band, std::int32_t column) {
        std::uint8_t& kind = Kinds[static_cast<std::size_t>(band) * static_cast<std::size_t>(Columns) +
                                   static_cast<std::size_t>(column)];
        if (kind == 0) {
            const std::size_t stride = static_cast<std::size_t>(c.BytesPerLine);
            const std::uint8_t* top =
                c.Pixels + static_cast<std::size_t>(band) * 8 * stride + static_cast<std::size_t>(column);
            std::uint8_t all = 0xFF;
            std::uint8_t any = 0x00;
            for (std::size_t r = 0; r < 8; ++r) {
                all = static_cast<std::uint8_t>(all & top[r * stride]);
                any = static_cast<std::uint8_t>(any | top[r * stride]);
            }
            kind = all == 0xFF ? 3 : any == 0x00 ? 2 : 1;
        }
        return kind;
    }
};

// The number of steps from step k on whose pixels are ink (or background,
// as asked) along a seed direction; left tells whether the walk stopped at
// the edge of the image rather than at a pixel of the other kind.  The walk
// may stop once it has counted maximum steps (up to seven more).
// Made once for each direction, so that the steps are constants.
template <std::int32_t Dx, std::int32_t Dy>
std::int32_t UnitRunAlong(const Pdf417Context& c, SolidBlocks* blocks, Point start, std::int32_t k, bool ink,
                          bool& left, std::int32_t maximum) {
    constexpr Direction v{Dx, Dy};
    const std::int32_t bit = ink ? InkValue(c) : 1 - InkValue(c);
    const std::uint8_t solid = bit == 1 ? 0xFF : 0x00;
    const std::uint8_t solidKind = bit == 1 ? 3 : 2;
    const bool diagonal = v.x != 0 && v.y != 0;
    const std::size_t stride = static_cast<std::size_t>(c.BytesPerLine);
    std::int32_t x = start.x + k * v.x;
    std::int32_t n = start.y + k * v.y;
    std::int32_t count = 0;
    for (;;) {
        if (count >= maximum) {
            left = false;
            return count;
        }
        const std::int32_t y = diagonal && n < 0 ? n + 1 : n;
        if (x < 0 || y < 0 || x >= c.Width || y >= c.Height) {
            left = true;
            return count;
        }
        const std::uint8_t* row = c.Pixels + static_cast<std::size_t>(y) * stride;
        const std::uint8_t byte = row[x >> 3];
        // Along a row, a whole byte of the same kind inside the image is
        // eight steps.
        if (v.y == 0 && byte == solid) {
            if (v.x > 0 && (x & 7) == 0 && x + 7 < c.Width) {
                x += 8;
                count += 8;
                continue;
            }
            if (v.x < 0 && (x & 7) == 7) {
                x -= 8;
                count += 8;
                continue;
            }
        }
        // Down from the top row of a band, or up from its bottom row: the
        // next eight pixels lie in at most two blocks of that band.
        if (blocks != nullptr && v.y != 0 && (y & 7) == (v.y > 0 ? 0 : 7)) {
            const std::int32_t band = y >> 3;
            const std::int32_t xEnd = x + 7 * v.x;
            if (band < blocks->Bands && xEnd >= 0 && xEnd < c.Width && blocks->Kind(c, band, x >> 3) == solidKind &&
                blocks->Kind(c, band, xEnd >> 3) == solidKind) {
                x += 8 * v.x;
                n += 8 * v.y;
                count += 8;
                continue;
            }
        }
        if (((byte >> (7 - (x & 7))) & 1) != bit) {
            left = false;
            return count;
        }
        ++count;
        x += v.x;
        n += v.y;
    }
}

// Whether the first runs 0..n (1 <= n <= 6) of a crossing may still begin a
// start pattern: some total width satisfies every bound IsStartPattern puts
// on them, in one of its two tests.  The later runs are a pixel at least.
bool MayBeginStartPattern(const std::int32_t widths[8], int n) {
    double sum = 0;
    for (int i = 0; i <= n; ++i) sum += widths[i];
    // 34 * value within [low, high) times the total: the total within
    // (34 * value / high, 34 * value / low].
    auto bound = [](double& least, double& most, double value, int low, int high) {
        least = std::max(least, 34 * value / high);
        most = std::min(most, 34 * value / low);
    };
    const double atLeast = sum + (7 - n);
    constexpr double kSlack = 1.001;
    double least = atLeast;
    double most = 1e300;
    bound(least, most, widths[0], 13, 19);
    bound(least, most, widths[0] + widths[1], 17, 19);
    for (int j = 2; j <= n; ++j) bound(least, most, widths[j - 1] + widths[j], 3, 5);
    if (least <= most * kSlack) return true;
    least = atLeast;
    most = 1e300;
    for (int j = 1; j <= n; ++j) bound(least, most, widths[j], 1, 3);
    return least <= most * kSlack;
}

// The seven runs after a wide bar of widths[0] pixels that ends at step k
// along a seed direction (plain bounds); k moves to their end.  A first
// space of space pixels is known already (-1: not known).
template <std::int32_t Dx, std::int32_t Dy>
bool UnitMeasureRuns(const Pdf417Context& c, SolidBlocks* blocks, Point start, std::int32_t& k,
                     std::int32_t widths[8], std::int32_t space) {
    if (space >= 0) {
        widths[1] = space;
        k += space;
    }
    for (int run = space >= 0 ? 2 : 1; run < 8; ++run) {
        bool left = false;
        // The six narrow elements after the wide bar are a module each: one
        // over a third of the bar is no start pattern, and the walk need go
        // no further (on a white page read as ink, through line gaps).
        const std::int32_t maximum = run < 7 ? widths[0] / 3 + 1 : INT32_MAX;
        const std::int32_t count = UnitRunAlong<Dx, Dy>(c, blocks, start, k, run % 2 == 0, left, maximum);
        if (left) return false;
        widths[run] = count;
        k += count;
        if (run < 7 && 3 * count > widths[0]) return false;
        if ((run == 2 || run == 4 || run == 6) && !MayBeginStartPattern(widths, run)) return false;
    }
    return true;
}

// The walks about the wide bar through a seed, as the opposite direction
// along the same line sees them: its ink behind the seed and ahead of it,
// and the background after the bar and before it, up to a tenth of the bar.
struct BarWalks {
    bool Known = false;
    std::int32_t Behind = 0;
    std::int32_t Ahead = 0;
    std::int32_t Beyond = 0;
    bool BorderBeyond = false;
    std::int32_t Quiet = 0;
    bool BorderQuiet = false;
};

// The crossing along v through the seed.  hopeless tells whether the
// opposite direction, along the same line, fails for want of a quiet zone
// (when it can be told without walking further).  With walks given, their
// known values stand for the walks, and unknown ones receive the
// opposite direction's view.
// Made once for each direction, so that its walks are made for it.
template <std::int32_t Dx, std::int32_t Dy>
DirectionResult TryDirectionAlong(const Pdf417Context& c, SolidBlocks* blocks, Point seed, bool wantRun,
                                  bool& hopeless, BarWalks* walks) {
    constexpr Direction v{Dx, Dy};
    constexpr Direction back{-Dx, -Dy};
    DirectionResult result;
    hopeless = false;
    const bool known = walks != nullptr && walks->Known;
    bool outside = false;
    const std::int32_t behind = known ? walks->Behind : UnitRunAlong<-Dx, -Dy>(c, blocks, seed, 1, true, outside, INT32_MAX);
    const Point start = UnitAt(seed, back, behind);
    if (outside) {
        if (wantRun) {
            // The run reaches the border: find its other end.
            bool left = false;
            const std::int32_t j = UnitRunAlong<Dx, Dy>(c, blocks, seed, 1, true, left, INT32_MAX);
            const std::int32_t a = Major(start, v);
            const std::int32_t b = Major(UnitAt(seed, v, j), v);
            result.Low = a < b ? a : b;
            result.High = a < b ? b : a;
            result.BorderBehind = true;
            result.BorderAhead = left;
        }
        return result;
    }
    bool borderAhead = false;
    const std::int32_t ahead = known ? walks->Ahead : UnitRunAlong<Dx, Dy>(c, blocks, seed, 1, true, borderAhead, INT32_MAX);
    std::int32_t widths[8];
    widths[0] = behind + 1 + ahead;
    if (wantRun) {
        const std::int32_t a = Major(start, v);
        const std::int32_t b = Major(UnitAt(start, v, widths[0] - 1), v);
        result.Low = a < b ? a : b;
        result.High = a < b ? b : a;
    }
    if (borderAhead) return result;
    // Background before the wide bar, a module at least (the quiet zone is
    // two, less what ink spread takes): on a page read as ink that spares
    // the white between lines of text, bordered by thin strokes.  The
    // opposite direction's quiet zone lies after the bar.
    const std::int32_t needed = widths[0] / 10 + 1;
    bool borderBeyond = known && walks->BorderBeyond;
    const std::int32_t beyond =
        known ? walks->Beyond : UnitRunAlong<Dx, Dy>(c, blocks, start, widths[0], false, borderBeyond, needed);
    hopeless = !borderBeyond && 10 * beyond < widths[0];
    bool borderBehind = known && walks->BorderQuiet;
    const std::int32_t quiet = known ? walks->Quiet : UnitRunAlong<-Dx, -Dy>(c, blocks, start, 1, false, borderBehind, needed);
    if (walks != nullptr && !known) *walks = {true, ahead, behind, quiet, borderBehind, beyond, borderBeyond};
    if (!borderBehind && 10 * quiet < widths[0]) return result;
    std::int32_t end = widths[0];
    // The walk after the bar that stopped short of its limit measured the
    // first space.
    const bool spaceKnown = !borderBeyond && beyond < needed;
    const bool measured = UnitMeasureRuns<Dx, Dy>(c, blocks, start, end, widths, spaceKnown ? beyond : -1);
    if (!measured) return result;
    std::int32_t a[8];
    a[0] = widths[0];
    for (int i = 1; i < 8; ++i) a[i] = widths[i - 1] + widths[i];
    bool ok = IsStartPattern(a);
    // A blank left row indicator lengthens the final space.
    const std::int32_t finalSpace = widths[7];
    if (!ok && ClampFinalSpace(widths)) {
        a[7] = widths[6] + widths[7];
        ok = IsStartPattern(a);
        end -= finalSpace - widths[7];
    }
    if (ok) {
        result.Ok = true;
        result.P1 = start;
        result.P2 = UnitAt(start, v, end);
    }
    return result;
}

DirectionResult TryDirection(const Pdf417Context& c, SolidBlocks* blocks, Point seed, Direction v, bool wantRun,
                             bool& hopeless, BarWalks* walks = nullptr) {
    switch ((v.x + 1) * 3 + (v.y + 1)) {
        case 0: return TryDirectionAlong<-1, -1>(c, blocks, seed, wantRun, hopeless, walks);
        case 1: return TryDirectionAlong<-1, 0>(c, blocks, seed, wantRun, hopeless, walks);
        case 2: return TryDirectionAlong<-1, 1>(c, blocks, seed, wantRun, hopeless, walks);
        case 3: return TryDirectionAlong<0, -1>(c, blocks, seed, wantRun, hopeless, walks);
        case 5: return TryDirectionAlong<0, 1>(c, blocks, seed, wantRun, hopeless, walks);
        case 6: return TryDirectionAlong<1, -1>(c, blocks, seed, wantRun, hopeless, walks);
        case 7: return TryDirectionAlong<1, 0>(c, blocks, seed, wantRun, hopeless, walks);
        case 8: return TryDirectionAlong<1, 1>(c, blocks, seed, wantRun, hopeless, walks);
        default: hopeless = false; return DirectionResult{};  // not a seed direction
    }
}

}  // namespace

int FindStartPattern(const Pdf417Context& c, Point seed, Point& p1, Point& p2) {
    if (!IsInk(c, seed)) return 0;
    for (const Direction& v : kSeedDirections) {
        bool hopeless = false;
        const DirectionResult r = TryDirection(c, nullptr, seed, v, false, hopeless);
        if (r.Ok) {
            p1 = r.P1;
            p2 = r.P2;
            return 1;
        }
    }
    return 0;
}

// Seeds of one ink run along one line share their outcome; on a page whose
// background counts as ink (the other bar colour's pass) that saves walking
// the same long runs from every seed.
//
// The opposite direction walks the same line: a run that reaches the border
// behind the seed in the opposite direction's sense fails there too, with
// the same extent, so the two share what is known of such runs.  (Along a
// diagonal, the walk upwards may end on a pixel of row 0 beside the line;
// both directions see that same end.)
struct StartPatternCache {
    struct Entry {
        bool Valid;
        std::int32_t Key;
        DirectionResult Result;
    };
    // A run that reaches the border at one end at least, in the sense of the
    // first direction of the pair (+x, +y, (1, 1), (-1, 1)).
    struct Run {
        bool Valid;
        std::int32_t Key;
        std::int32_t Low;
        std::int32_t High;
        bool BorderBehind;
        bool BorderAhead;
    };
    runtime::TrackedArray<Entry> Lines[8];
    runtime::TrackedArray<Run> Runs[4];
    std::int32_t Sizes[8] = {};
    runtime::TrackedArray<std::uint8_t> Kinds;
    SolidBlocks Blocks{};
};

StartPatternCache* CreateStartPatternCache(const Pdf417Context& c) {
    void* block = runtime::TrackedAlloc(sizeof(StartPatternCache));
    if (block == nullptr) return nullptr;
    auto* cache = new (block) StartPatternCache();
    // The seed grid's diagonals lie 8 apart; others share a slot (the key
    // tells them apart), and the slots of neighbouring seeds lie together.
    const std::int32_t diagonals = (c.Width + c.Height) / 8 + 1;
    const std::int32_t sizes[8] = {1, c.Width / 8 + 1, 1, c.Width / 8 + 1, diagonals, diagonals, diagonals, diagonals};
    bool ok = true;
    for (int d = 0; d < 8; ++d) {
        cache->Sizes[d] = sizes[d];
        cache->Lines[d] = runtime::TrackedArray<StartPatternCache::Entry>(static_cast<std::size_t>(sizes[d]));
        ok = ok && cache->Lines[d];
    }
    cache->Blocks.Columns = (c.Width + 7) / 8;
    cache->Blocks.Bands = c.Height / 8;
    cache->Kinds = runtime::TrackedArray<std::uint8_t>(
        static_cast<std::size_t>(cache->Blocks.Columns) * static_cast<std::size_t>(cache->Blocks.Bands) + 1);
    cache->Blocks.Kinds = cache->Kinds.get();
    ok = ok && cache->Kinds;
    for (int pair = 0; pair < 4; ++pair) {
        cache->Runs[pair] =
            runtime::TrackedArray<StartPatternCache::Run>(static_cast<std::size_t>(sizes[pair < 2 ? pair : pair + 2]));
        ok = ok && cache->Runs[pair];
    }
    if (!ok) {
        FreeStartPatternCache(cache);
        return nullptr;
    }
    return cache;
}

void FreeStartPatternCache(StartPatternCache* cache) {
    if (cache == nullptr) return;
    cache->~StartPatternCache();  // its arrays go with it
    runtime::TrackedFree(cache);
}

int FindStartPatternCached(const Pdf417Context& c, StartPatternCache* cache, Point seed, Point& p1, Point& p2,
                           unsigned directions) {
    if (cache == nullptr) return FindStartPattern(c, seed, p1, p2);
    if (!IsInk(c, seed)) return 0;
    // The line through the seed in each direction (a row, a column or a
    // diagonal), its slot and the seed's position along it; worked out
    // before the loop, which then runs without branching on the direction.
    const std::int32_t difference = seed.x - seed.y;
    const std::int32_t sum = seed.x + seed.y;
    const std::int32_t keys[8] = {seed.y, seed.x, seed.y, seed.x, difference, sum, difference, sum};
    const std::int32_t indices[8] = {0, seed.x / 8, 0, seed.x / 8, (difference + c.Height) / 8, sum / 8,
                                     (difference + c.Height) / 8, sum / 8};
    const std::int32_t majors[8] = {seed.x, seed.y, seed.x, seed.y, seed.x, seed.x, seed.x, seed.x};
    // What a direction's walks found, for the opposite one (same line).
    BarWalks walks[4];
    for (int d = 0; d < 8; ++d) {
        if (((directions >> d) & 1u) == 0) continue;
        const Direction v = kSeedDirections[d];
        const std::int32_t key = keys[d];
        const std::int32_t index = indices[d];
        if (index < 0 || index >= cache->Sizes[d]) return FindStartPattern(c, seed, p1, p2);
        StartPatternCache::Entry& e = cache->Lines[d][index];
        const std::int32_t major = majors[d];
        if (!e.Valid || e.Key != key || major < e.Result.Low || major > e.Result.High) {
            e.Valid = true;
            e.Key = key;
            const bool first = d < 2 || d == 4 || d == 5;
            StartPatternCache::Run& run = cache->Runs[(d < 4 ? 0 : 2) + d % 2][index];
            if (run.Valid && run.Key == key && major >= run.Low && major <= run.High &&
                (first ? run.BorderBehind : run.BorderAhead)) {
                e.Result = DirectionResult{};
                e.Result.Low = run.Low;
                e.Result.High = run.High;
            } else {
                bool hopeless = false;
                e.Result = TryDirection(c, &cache->Blocks, seed, v, true, hopeless, &walks[(d & 4) / 2 + (d & 1)]);
                if (e.Result.BorderBehind) {
                    run = {true, key, e.Result.Low, e.Result.High, first || e.Result.BorderAhead,
                           !first || e.Result.BorderAhead};
                }
                // The opposite direction walks the same run the other way.
                const int opposite = (d & 4) | ((d + 2) & 3);
                if (hopeless && opposite > d) {
                    StartPatternCache::Entry& o = cache->Lines[opposite][index];
                    o.Valid = true;
                    o.Key = key;
                    o.Result = DirectionResult{};
                    o.Result.Low = e.Result.Low;
                    o.Result.High = e.Result.High;
                }
            }
        }
        if (e.Result.Ok) {
            p1 = e.Result.P1;
            p2 = e.Result.P2;
            return 1;
        }
    }
    return 0;
}

}  // namespace talv::pdf417
