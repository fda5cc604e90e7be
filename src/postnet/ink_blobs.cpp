#include "postnet/ink_blobs.h"

#include <algorithm>
#include <bit>
#include <cstring>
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
        while (components_[index].Parent != index) {
            components_[index].Parent = components_[components_[index].Parent].Parent;
            index = components_[index].Parent;
        }
        return index;
    }

    std::int32_t Open(std::int32_t y, std::int32_t start, std::int32_t end) {
        components_.push_back(Component{static_cast<std::int32_t>(components_.size()), 0, y, start, end});
        return static_cast<std::int32_t>(components_.size() - 1);
    }

    // Joins two roots; returns the surviving root.
    std::int32_t Join(std::int32_t a, std::int32_t b) {
        if (a == b) return a;
        Component& keep = components_[a];
        Component& gone = components_[b];
        gone.Parent = a;
        keep.Live += gone.Live;
        if (gone.Top < keep.Top) keep.Top = gone.Top;
        if (gone.Left < keep.Left) keep.Left = gone.Left;
        if (gone.Right > keep.Right) keep.Right = gone.Right;
        return a;
    }

    // A piece of the previous row that no later run can touch.
    void Retire(const Piece& piece, std::int32_t bottom) {
        const std::int32_t root = Root(piece.Component);
        Component& component = components_[root];
        if (--component.Live > 0) return;
        out_.push_back(InkBlob{component.Top, bottom, component.Left, component.Right, context_.BlobSequence++});
    }

    void Extend(std::int32_t root, std::int32_t start, std::int32_t end) {
        Component& component = components_[root];
        ++component.Live;
        if (start < component.Left) component.Left = start;
        if (end > component.Right) component.Right = end;
    }

private:
    std::vector<InkBlob>& out_;
    CallContext& context_;
    std::vector<Component> components_;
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
        std::vector<Piece> previous;
        std::vector<Piece> current;
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
            current.clear();
            std::size_t next = 0;  // first piece of the previous row not yet retired
            ForEachInkRun(row, width, rowBytes, [&](std::int32_t start, std::int32_t end) {
                while (next < previous.size() && previous[next].End < start) builder.Retire(previous[next++], y);
                std::int32_t root = -1;
                for (std::size_t k = next; k < previous.size() && previous[k].Start <= end; ++k) {
                    const std::int32_t other = builder.Root(previous[k].Component);
                    root = root < 0 ? other : builder.Join(root, other);
                }
                if (root < 0) root = builder.Open(y, start, end);
                builder.Extend(root, start, end);
                current.push_back(Piece{start, end, root});
            });
            while (next < previous.size()) builder.Retire(previous[next++], y);
            previous.swap(current);
        }
        for (const Piece& piece : previous) builder.Retire(piece, height);
    } catch (const std::bad_alloc&) {
        // Keep what was completed.
    }
}

}  // namespace talv::postnet
