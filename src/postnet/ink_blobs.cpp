#include "postnet/ink_blobs.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace talv::postnet {

namespace {

// A component under construction; merged components point at a root.
struct Component {
    std::int32_t Parent;
    std::int32_t Live;  // pieces still active in the previous or current row
    std::int32_t Top;
    std::int32_t Left;
    std::int32_t Right;
};

// The part of a component that lies in one row.
struct Piece {
    std::int32_t Start;
    std::int32_t End;
    std::int32_t Component;
};

class Builder {
public:
    Builder(std::vector<InkBlob>& out, CallContext& context) : out_(out), context_(context) {}

    std::int32_t Root(std::int32_t index) {
        Component* c = components_.data();
        while (c[index].Parent != index) {
            c[index].Parent = c[c[index].Parent].Parent;
            index = c[index].Parent;
        }
        return index;
    }

    // A new component of one run, already counted live.  It takes the place
    // of a completed one where there is one, so that the array stays as
    // small as the components open at a time (on a page of text, a row's).
    std::int32_t Open(std::int32_t y, std::int32_t start, std::int32_t end) {
        std::int32_t index = free_;
        if (index >= 0) {
            free_ = components_[static_cast<std::size_t>(index)].Parent;
            components_[static_cast<std::size_t>(index)] = Component{index, 1, y, start, end};
        } else {
            index = static_cast<std::int32_t>(components_.size());
            components_.push_back(Component{index, 1, y, start, end});
        }
        return index;
    }

    // Joins two roots; returns the surviving root.
    std::int32_t Join(std::int32_t a, std::int32_t b) {
        if (a == b) return a;
        Component& keep = components_[static_cast<std::size_t>(a)];
        Component& gone = components_[static_cast<std::size_t>(b)];
        gone.Parent = a;
        keep.Live += gone.Live;
        if (gone.Top < keep.Top) keep.Top = gone.Top;
        if (gone.Left < keep.Left) keep.Left = gone.Left;
        if (gone.Right > keep.Right) keep.Right = gone.Right;
        return a;
    }

    // A piece of the previous row that no later run can touch.  Mostly its
    // component goes on in the current row: a count, no record.  A completed
    // root is no longer reached from any piece (the components joined into
    // it, never reused, point at it only for pieces that are gone).
    void Retire(const Piece& piece, std::int32_t bottom) {
        const std::int32_t root = Root(piece.Component);
        Component& component = components_[static_cast<std::size_t>(root)];
        if (--component.Live > 0) return;
        out_.push_back(InkBlob{component.Top, bottom, component.Left, component.Right, context_.BlobSequence++});
        component.Parent = free_;
        free_ = root;
    }

    void Extend(std::int32_t root, std::int32_t start, std::int32_t end) {
        ++components_[static_cast<std::size_t>(root)].Live;
        Widen(root, start, end);
    }

    void Widen(std::int32_t root, std::int32_t start, std::int32_t end) {
        Component& component = components_[static_cast<std::size_t>(root)];
        component.Left = start < component.Left ? start : component.Left;
        component.Right = end > component.Right ? end : component.Right;
    }

private:
    std::vector<InkBlob>& out_;
    CallContext& context_;
    std::vector<Component> components_;
    std::int32_t free_ = -1;  // completed components, chained through Parent
};

// The 64 pixels from byte `byte` of the row, the first in the most
// significant bit; bytes beyond the row's rowBytes read as pad.
inline std::uint64_t LoadWord(const std::uint8_t* row, std::int32_t byte, std::int32_t rowBytes, std::uint8_t pad) {
    std::uint64_t word = 0;
    if (byte + 8 <= rowBytes) {
        std::memcpy(&word, row + byte, sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            word = (word << 32) | (word >> 32);
            word = ((word & 0x0000FFFF0000FFFFull) << 16) | ((word >> 16) & 0x0000FFFF0000FFFFull);
            word = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
        }
    } else {
        for (int k = 0; k < 8; ++k) word = (word << 8) | (byte + k < rowBytes ? row[byte + k] : pad);
    }
    return word;
}

// Calls emit(start, end) for every run of ink (0 bits) in the row, left to
// right, end exclusive; pixels from width on are not ink.  The row is read a
// word of 64 pixels at a time and each word once: most of a page is paper,
// and where it is not, runs are short and many share a word.
template <typename Emit>
void ForEachInkRun(const std::uint8_t* row, std::int32_t width, std::int32_t rowBytes, Emit&& emit) {
    std::int32_t start = -1;  // of the run still open at the end of a word
    // A run open after the last word reaches the width, a multiple of 64
    // then: the word after it is paper and ends it there.
    for (std::int32_t base = 0; base < width || start >= 0; base += 64) {
        std::uint64_t ink = 0;  // first pixel in the top bit
        if (base < width) {
            if (start < 0 && base + 64 <= width) {
                // Paper, the common word, needs no reordering of its bytes.
                std::uint64_t raw = 0;
                std::memcpy(&raw, row + (base >> 3), sizeof raw);
                if (raw == ~std::uint64_t{0}) continue;
            }
            ink = ~LoadWord(row, base >> 3, rowBytes, 0xFF);
            const std::int32_t valid = std::min<std::int32_t>(64, width - base);
            if (valid < 64) ink &= ~(~std::uint64_t{0} >> valid);
        }
        int p = 0;  // bit position within the word
        while (p < 64) {
            if (start < 0) {
                const std::uint64_t rest = ink << p;
                if (rest == 0) break;
                p += std::countl_zero(rest);
                start = base + p;
            }
            const std::uint64_t paper = ~ink << p;
            if (paper == 0) break;  // the run goes on into the next word
            p += std::countl_zero(paper);
            emit(start, base + p);
            start = -1;
        }
    }
}

}  // namespace

void ExtractBlobs(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                  std::vector<InkBlob>& out, CallContext& context) {
    if (pixels == nullptr || width <= 0 || height <= 0 || bytesPerLine < (width + 7) / 8) return;
    try {
        Builder builder(out, context);
        const std::int32_t rowBytes = (width + 7) / 8;
        // A row holds at most one run in every two pixels, and a sentinel
        // after its last: no run starts or ends beyond it.
        const std::size_t maxRuns = static_cast<std::size_t>(width) / 2 + 2;
        constexpr std::int32_t kBeyond = std::numeric_limits<std::int32_t>::max();
        std::vector<Piece> pieces;
        if (maxRuns > pieces.max_size() / 2) return;
        pieces.resize(2 * maxRuns);
        Piece* previous = pieces.data();
        Piece* current = pieces.data() + maxRuns;
        previous[0] = Piece{kBeyond, kBeyond, -1};
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
            Piece* written = current;
            const Piece* next = previous;  // first piece of the previous row not yet retired
            ForEachInkRun(row, width, rowBytes, [&](std::int32_t start, std::int32_t end) {
                while (next->End < start) builder.Retire(*next++, y);
                std::int32_t root;
                if (next->Start <= end && next->End <= end && next[1].Start > end) {
                    // The run goes on from one piece that no later run of the
                    // row can touch: that piece is retired here, and the count
                    // of live pieces stays as it was.
                    root = builder.Root(next->Component);
                    builder.Widen(root, start, end);
                    ++next;
                } else if (next->Start <= end) {
                    root = builder.Root(next->Component);
                    for (const Piece* k = next + 1; k->Start <= end; ++k) root = builder.Join(root, builder.Root(k->Component));
                    builder.Extend(root, start, end);
                } else {
                    root = builder.Open(y, start, end);
                }
                *written++ = Piece{start, end, root};
            });
            while (next->Start != kBeyond) builder.Retire(*next++, y);
            *written = Piece{kBeyond, kBeyond, -1};
            std::swap(previous, current);
        }
        for (const Piece* k = previous; k->Start != kBeyond; ++k) builder.Retire(*k, height);
    } catch (const std::bad_alloc&) {
        // Keep what was completed.
    }
}

}  // namespace talv::postnet
