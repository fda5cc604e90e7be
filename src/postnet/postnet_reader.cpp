/*
 * Finds PostNet symbols in a one-bit image and hands them back as a linked list of records.
 * ReadPostNet checks the arguments and wraps Run, which turns ink blobs into line regions and
 * passes each long region to SearchBand. There every suitable peak across the region's axis
 * becomes a box of four corners, ReadCandidate reads its bars, Decode turns them into digits, and
 * ResultList drops repeats before appending. One BarArray is reused for all candidates, so its
 * bars must be decoded before the next read. A failure ends the search, but records appended
 * earlier stay in the caller's list.
 */
#include "postnet/postnet_reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "postnet/bar_reading.h"
#include "postnet/bar_rows.h"
#include "postnet/ink_blobs.h"
#include "postnet/line_regions.h"
#include "postnet/profile.h"
#include "runtime/shared_constants.h"
#include "runtime/tracked_alloc.h"

namespace talv::postnet {

namespace {

constexpr int kRefused = -1;
constexpr int kNoMemoryForRegion = 20;
// Two full bars of five give each sum from 1 to 9 just once, and 7 + 4 = 11, which Decode turns
// into 0.
constexpr int kWeights[5] = {7, 4, 2, 1, 0};

std::int64_t Abs(std::int64_t value) { return value < 0 ? -value : value; }

// Corners are counted from 1, so corner 3 is the pair at indices 4 and 5. The distance is the sum
// of both axis differences, widened first so that subtracting cannot overflow.
std::int64_t CornerDistance(const PostNetCandidate& a, const PostNetCandidate& b, int corner) {
    const int i = 2 * (corner - 1);
    return Abs(static_cast<std::int64_t>(a.Corners[i]) - b.Corners[i]) +
           Abs(static_cast<std::int64_t>(a.Corners[i + 1]) - b.Corners[i + 1]);
}

// Builds the list directly in the caller's pointer, which must be null at the start because
// HasDuplicate walks from it. The records are never released here; they pass to the caller.
class ResultList {
public:
    explicit ResultList(PostNetCandidate** out) : out_(out) {}

    bool HasDuplicate(const PostNetCandidate& reading) const {
        for (const PostNetCandidate* r = *out_; r != nullptr; r = r->Next) {
            if (std::strcmp(r->Text, reading.Text) != 0) continue;
            // The smaller band depth is the tolerance, and two opposite corners must both lie
            // within it. The same text printed elsewhere in the image is therefore kept as a
            // second result.
            const std::int64_t limit = std::min(r->BandDepth, reading.BandDepth);
            if (CornerDistance(*r, reading, 1) < limit && CornerDistance(*r, reading, 3) < limit) return true;
        }
        return false;
    }

    // A record that cannot be had is lost; the call goes on.
    void Append(const PostNetCandidate& reading) {
        auto* record = static_cast<PostNetCandidate*>(runtime::TrackedAlloc(sizeof(PostNetCandidate)));
        if (record == nullptr) return;
        *record = reading;
        // The copy brings along the Next of the reading, which must not end up in the list.
        record->Next = nullptr;
        if (tail_ == nullptr) {
            *out_ = record;
        } else {
            tail_->Next = record;
        }
        tail_ = record;
    }

private:
    PostNetCandidate** out_;
    PostNetCandidate* tail_ = nullptr;
};

// Decodes the digits of the bars into the candidate; false when they are
// not a PostNet symbol.
bool Decode(const BarArray& bars, std::int32_t count, PostNetCandidate& k) {
    if (count < 32 || count > kMaxBars) return false;
    if (bars[0].Type != 1 || bars[static_cast<std::size_t>(count - 1)].Type != 1) return false;
    // The first and last bars frame the groups of five. 32 bars give 6 groups, that is 5 digits
    // and a check digit; 52 and 62 bars give 9 and 11 digits.
    const std::int32_t groups = (count - 2) / 5;
    const std::int32_t digits = groups - 1;
    if (digits != 5 && digits != 9 && digits != 11) return false;
    char text[sizeof k.Text] = {};
    int sum = 0;
    for (std::int32_t g = 0; g < groups; ++g) {
        int full = 0;
        int value = 0;
        for (int b = 0; b < 5; ++b) {
            if (bars[static_cast<std::size_t>(1 + 5 * g + b)].Type == 1) {
                ++full;
                value += kWeights[b];
            }
        }
        if (full != 2) return false;
        if (value == 11) value = 0;
        sum += value;
        if (g < digits) text[g] = static_cast<char>('0' + value);
    }
    // The sum includes the check digit: 12345 adds up to 15, so only a check digit of 5 passes.
    // The candidate is written only after this last test, so a rejected one keeps its old text.
    if (sum % 10 != 0) return false;
    std::memcpy(k.Text, text, sizeof text);
    k.TextLength = digits;
    // Direction from corner 4 to corner 3, the long side that runs the same way as the region's
    // axis.
    k.Angle = static_cast<float>(
        std::atan2(static_cast<double>(k.Corners[5] - k.Corners[7]), static_cast<double>(k.Corners[4] - k.Corners[6])) *
        runtime::kDegreesPerRadian);
    k.Decoded = 1;
    return true;
}

// Reads one candidate and every part split from it.  Returns 0, or a
// negative value when a profile ran out of memory.
int ReadCandidate(const ProfileImage& image, const PostNetCandidate& initial, BarArray& bars, ResultList& results) {
    std::deque<PostNetCandidate> queue;
    PostNetCandidate current = initial;
    for (;;) {
        const int n = ReadBars(image, current, bars, queue);
        if (n < 0) return n;
        // Decode must come first, since it fills in the text that HasDuplicate compares. A
        // candidate without a symbol does not end the loop, as parts may still be queued.
        if (n > 0 && Decode(bars, n, current) && !results.HasDuplicate(current)) results.Append(current);
        if (queue.empty()) return 0;
        current = queue.front();
        queue.pop_front();
    }
}

// Searches the band along the region's fitted axis for symbols.  Returns the
// number of cross-section peaks, or a negative value without memory.
int SearchBand(const ProfileImage& image, const LineRegion& region, BarArray& bars, ResultList& results) {
    const std::int64_t x1 = region.X1, y1 = region.Y1, x2 = region.X2, y2 = region.Y2;
    const std::int64_t dx = x2 - x1;
    const std::int64_t dy = y2 - y1;
    const std::int64_t length = Abs(dx) + Abs(dy);
    const std::int64_t t = region.Thickness;
    // The length divides below, so zero must be turned away here; the upper limit keeps the later
    // casts to 32 bits exact.
    if (length < 1 || length > 0x7FFFFFFF) return 0;
    // A band four thicknesses deep, laid at right angles to the axis and centred on it. With dx =
    // 100, dy = 0 and t = 10, a is 0 and b is 40, so the profile starts 20 above the axis and has
    // n = 40 positions.
    const std::int64_t a = 4 * t * dy / length;
    const std::int64_t b = 4 * t * dx / length;
    const std::int64_t n = std::max(Abs(a), Abs(b));
    if (n < 1 || n > 0x7FFFFFFF) return 0;
    Profile across;
    if (across.ProjectAcross(&image, static_cast<std::int32_t>(x1 + a / 2), static_cast<std::int32_t>(y1 - b / 2),
                             static_cast<std::int32_t>(-dy), static_cast<std::int32_t>(dx),
                             static_cast<std::int32_t>(n), static_cast<std::int32_t>(length)) != 0) {
        return kProfileFailed;
    }
    const int peaks = across.FindPeaks(0, across.Max() / 4);
    if (peaks < 0) return peaks;
    const std::int64_t m = n / 2;
    const std::int64_t q = t / 4;
    for (std::int32_t i = 0; i < across.PeakCount(); ++i) {
        const ProfilePeak peak = *across.PeakAt(i);
        // Only peaks that reach into the middle half of the band belong to this axis; with n = 40
        // that means a left edge below 30 and a right edge above 10.
        if (!(peak.LeftEdge < 3 * n / 4 && peak.RightEdge > n / 4)) continue;
        const std::int32_t threshold = peak.Height / 4;
        // Both walks start at the peak's left edge and go outwards until the profile falls below a
        // quarter of the peak's height or the band ends.
        std::int64_t lo = peak.LeftEdge;
        while (lo > 0 && across.ValueAt(static_cast<std::int32_t>(lo)) >= threshold) --lo;
        std::int64_t hi = peak.LeftEdge;
        while (hi < n && across.ValueAt(static_cast<std::int32_t>(hi)) >= threshold) ++hi;
        // Turns profile positions into signed offsets from the axis, widened by a quarter
        // thickness on either side. With m = 20, q = 2, lo = 12 and hi = 28, the offsets are 10
        // and -10.
        const std::int64_t o1 = m - lo + q;
        const std::int64_t o4 = m - hi - q;
        PostNetCandidate candidate{};
        // Corners 1 and 4 lie at the first axis end, 2 and 3 at the second, so 1 and 3 are
        // opposite, as HasDuplicate needs.
        const std::int64_t c1x = x1 + o1 * dy / length, c1y = y1 - o1 * dx / length;
        const std::int64_t c4x = x1 + o4 * dy / length, c4y = y1 - o4 * dx / length;
        candidate.Corners[0] = static_cast<std::int32_t>(c1x);
        candidate.Corners[1] = static_cast<std::int32_t>(c1y);
        candidate.Corners[2] = static_cast<std::int32_t>(x2 + o1 * dy / length);
        candidate.Corners[3] = static_cast<std::int32_t>(y2 - o1 * dx / length);
        candidate.Corners[4] = static_cast<std::int32_t>(x2 + o4 * dy / length);
        candidate.Corners[5] = static_cast<std::int32_t>(y2 - o4 * dx / length);
        candidate.Corners[6] = static_cast<std::int32_t>(c4x);
        candidate.Corners[7] = static_cast<std::int32_t>(c4y);
        candidate.LineLength = static_cast<std::int32_t>(length);
        candidate.BandDepth = static_cast<std::int32_t>(Abs(c1x - c4x) + Abs(c1y - c4y));
        const int code = ReadCandidate(image, candidate, bars, results);
        if (code < 0) return code;
    }
    return peaks;
}

int Run(const ProfileImage& image, ResultList& results, CallContext& context) {
    std::vector<InkBlob> blobs;
    ExtractBlobs(image.Pixels, image.Width, image.Height, image.BytesPerLine, blobs, context);
    // Only blobs in rows of small, evenly pitched bars are linked.
    std::vector<std::uint8_t> inRow;
    MarkBarRows(blobs, inRow);
    ClusterBuilder builder(context);
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        const InkBlob& blob = blobs[i];
        // Width plus height is measured, so upright and lying bars pass the same test.
        if (inRow[i] == 0 || (blob.Right - blob.Left) + (blob.Bottom - blob.Top) < kMinBarSize) continue;
        std::unique_ptr<LineRegion> region = MakeRegion(blob, context);
        if (region == nullptr) return kNoMemoryForRegion;
        if (builder.Insert(std::move(region)) != 0) return kRegionNoMemory;
    }
    ClusterList clusters = builder.Take();
    // Analysis has to precede Split, which leaves one region per cluster and so nothing to link or
    // merge.
    for (const auto& cluster : clusters) {
        if (Analyse(*cluster, context) != 0) return kRegionNoMemory;
    }
    if (Split(clusters) != 0) return kRegionNoMemory;

    BarArray bars{};
    int result = 0;
    for (const auto& cluster : clusters) {
        if (cluster->Regions.empty()) continue;
        LineRegion& region = *cluster->Regions.front();
        const std::int64_t length = Abs(static_cast<std::int64_t>(region.X2) - region.X1) +
                                    Abs(static_cast<std::int64_t>(region.Y2) - region.Y1);
        // Decided on the axis ends as Analyse left them, before the fit below is spent on the
        // region.
        if (region.BlobCount() < 2 || !IsLong(length, region.Thickness)) continue;
        Fit(region, 0, 0);
        result = SearchBand(image, region, bars, results);
        if (result < 0) return result;
    }
    // The peak count of the last band searched, or 0 if there was none. It does not tell how many
    // symbols were found; the list does.
    return result;
}

}  // namespace

int ReadPostNet(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                std::int32_t bitsPerPixel, std::int32_t mode, PostNetCandidate** out) {
    return ReadPostNet(pixels, width, height, bytesPerLine, bitsPerPixel, mode, out, nullptr);
}

int ReadPostNet(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                std::int32_t bitsPerPixel, std::int32_t mode, PostNetCandidate** out, CallContext* work) {
    // Cleared before any check, so a refused call also leaves an empty list.
    if (out != nullptr) *out = nullptr;
    if (pixels == nullptr || out == nullptr || bitsPerPixel != 1 || (mode & 4) != 0 || width < 8 || height < 8) {
        return kRefused;
    }
    // Rows that do not hold the width would be read past their end.
    if (bytesPerLine < (width + 7) / 8) return kRefused;
    const ProfileImage image{pixels, width, height, bytesPerLine};
    ResultList results(out);
    CallContext context;
    int code = kRegionNoMemory;
    // The containers report lack of memory by throwing, the region and profile helpers by codes;
    // here the exception becomes a code too.
    try {
        code = Run(image, results, context);
    } catch (const std::bad_alloc&) {
        code = kRegionNoMemory;
    }
    // Copied after a failure as well, but a refused call returns earlier and leaves the caller's
    // context untouched.
    if (work != nullptr) *work = context;
    return code;
}

}  // namespace talv::postnet
