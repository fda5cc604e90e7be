#include "qrcode/qrcode_reader.h"

#include <algorithm>
#include <cmath>

#include "qrcode/qr_locate.h"
#include "runtime/tracked_buffer.h"

namespace talv::qrcode {

namespace {

// Every third row: a finder's centre run is three modules, six rows at the
// smallest modules read, so at least two scanned rows cross it.
constexpr int kRowStep = 3;
// Finders considered for the triples: the rest are noise on a busy page.
constexpr int kTripleFinders = 40;
// Every plausible triple of those is ranked (at most 40 choose 3); the
// best are tried, and a page stops trying after this many failures.
constexpr int kMaxTriples = 40 * 39 * 38 / 6;
constexpr int kMaxFailedTriples = 120;

struct Triple {
    int A, B, C;  // A where the right angle is
    double Score;
};

// A plausible right isosceles triangle of finders of one size: lower score
// is better.  False for other shapes.
bool ShapeOf(const QrFinder* f, int i, int j, int k, Triple& t) {
    const double mi = f[i].Module;
    const double mj = f[j].Module;
    const double mk = f[k].Module;
    const double mMax = std::max({mi, mj, mk});
    const double mMin = std::min({mi, mj, mk});
    if (mMax > 1.6 * mMin) return false;
    const int ids[3] = {i, j, k};
    double d[3];  // d[n] is the side opposite ids[n]
    for (int n = 0; n < 3; ++n) d[n] = Length(f[ids[(n + 1) % 3]].Centre - f[ids[(n + 2) % 3]].Centre);
    int corner = 0;
    if (d[1] > d[corner]) corner = 1;
    if (d[2] > d[corner]) corner = 2;
    const double hyp = d[corner];
    const double leg1 = d[(corner + 1) % 3];
    const double leg2 = d[(corner + 2) % 3];
    const double mean = (mi + mj + mk) / 3.0;
    // Finder centres are 14 modules apart or more; the module sizes the
    // search measured along rows and columns are up to 1.5 times too large.
    if (std::min(leg1, leg2) < 8.0 * mean || std::max(leg1, leg2) > 200.0 * mean) return false;
    const double legRatio = std::max(leg1, leg2) / std::min(leg1, leg2);
    if (legRatio > 1.7) return false;
    const double pythagoras = hyp * hyp / (leg1 * leg1 + leg2 * leg2);
    if (pythagoras < 0.6 || pythagoras > 1.5) return false;
    t = {ids[corner], ids[(corner + 1) % 3], ids[(corner + 2) % 3],
         std::log(legRatio) + std::fabs(pythagoras - 1.0) + std::log(mMax / mMin)};
    return true;
}

// A fresh node for the next attempt, or null without memory.
class NodeList {
public:
    ~NodeList() { image::FreeSymbolList(head_); }
    image::SymbolNode* Spare() {
        if (!spare_) spare_ = runtime::TrackedArray<image::SymbolNode>(1);
        return spare_.get();
    }
    // The spare node read a symbol: append it.
    void Keep() {
        image::SymbolNode* node = spare_.release();
        if (tail_ == nullptr) {
            head_ = node;
        } else {
            tail_->Next = node;
        }
        tail_ = node;
        ++count_;
    }
    // The spare node failed: clear what the attempt left in it.
    void Clear() {
        image::SymbolNode* node = spare_.get();
        if (node == nullptr) return;
        if (node->Text != nullptr) runtime::TrackedFree(node->Text);
        *node = image::SymbolNode{};
    }
    int Count() const { return count_; }
    image::SymbolNode* Release() {
        image::SymbolNode* head = head_;
        head_ = nullptr;
        tail_ = nullptr;
        return head;
    }

private:
    runtime::TrackedArray<image::SymbolNode> spare_;
    image::SymbolNode* head_ = nullptr;
    image::SymbolNode* tail_ = nullptr;
    int count_ = 0;
};

}  // namespace

int ReadQrCode(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
               std::int32_t bitsPerPixel, std::int32_t mode, image::SymbolNode** out) {
    if (out == nullptr) return kReadFailed;
    *out = nullptr;
    if (bitsPerPixel != 1) return kReadFailed;
    if (width <= 0 || height <= 0) return 0;
    if (pixels == nullptr || bytesPerLine < (static_cast<std::int64_t>(width) + 7) / 8) return kReadFailed;

    QrFinder finders[kMaxFinders];
    QrImage image{pixels, width, height, bytesPerLine, (mode & 2) != 0 ? 0 : 1};
    const int found = FindFinders(image, kRowStep, finders, kMaxFinders);
    if (found == 0) return 0;

    runtime::TrackedArray<QrMatrix> matrix(1);
    runtime::TrackedArray<QrDecodeWork> work(1);
    runtime::TrackedArray<QrSession> session(1);
    runtime::TrackedArray<QrGridPoints> points(1);
    // Room for every triple of the finders considered, no more: a block
    // for all 40 choose 3 would be cleared on every page.
    const int n = std::min(found, kTripleFinders);
    const int tripleCapacity = std::max(1, std::min(kMaxTriples, n * (n - 1) * (n - 2) / 6));
    runtime::TrackedArray<Triple> triples(static_cast<std::size_t>(tripleCapacity));
    if (!matrix || !work || !session || !points || !triples) return kReadFailed;
    QrSession& s = *session.get();
    s.Image = image;
    s.Matrix = matrix.get();
    s.Work = work.get();
    s.Points = points.get();
    NodeList list;

    // QR Code: three finders at the corners of a right isosceles triangle.
    int tripleCount = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            for (int k = j + 1; k < n && tripleCount < tripleCapacity; ++k) {
                if (ShapeOf(finders, i, j, k, triples[tripleCount])) ++tripleCount;
            }
        }
    }
    std::sort(triples.get(), triples.get() + tripleCount,
              [](const Triple& a, const Triple& b) { return a.Score < b.Score; });
    int failed = 0;
    for (int t = 0; t < tripleCount && failed < kMaxFailedTriples; ++t) {
        QrFinder& a = finders[triples[t].A];
        QrFinder& b = finders[triples[t].B];
        QrFinder& c = finders[triples[t].C];
        if (a.Used || b.Used || c.Used || s.Covered(a.Centre, a.Module) || s.Covered(b.Centre, b.Module) ||
            s.Covered(c.Centre, c.Module)) {
            continue;
        }
        image::SymbolNode* node = list.Spare();
        if (node == nullptr) return kReadFailed;
        if (TryTriple(s, a, b, c, node)) {
            a.Used = b.Used = c.Used = true;
            list.Keep();
        } else {
            list.Clear();
            ++failed;
        }
    }

    // Micro QR Code: a single finder with timing patterns along two sides.
    for (int i = 0; i < found; ++i) {
        QrFinder& f = finders[i];
        if (f.Used || s.Covered(f.Centre, f.Module)) continue;
        image::SymbolNode* node = list.Spare();
        if (node == nullptr) return kReadFailed;
        if (TryMicro(s, f, node)) {
            f.Used = true;
            list.Keep();
        } else {
            list.Clear();
        }
    }
    const int count = list.Count();
    *out = list.Release();
    return count;
}

}  // namespace talv::qrcode
