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

// Next pixel at or after x in the row whose bit differs from `skipped`, or
// width.  A word of 64 pixels is looked at in one step: most of a page is
// paper, and bars are runs of ink.
template <int skipped>
std::int32_t NextOther(const std::uint8_t* row, std::int32_t x, std::int32_t width, std::int32_t rowBytes) {
    while (x < width) {
        const int shift = x & 7;
        // Bytes beyond the row read as skipped; only the first 64 - shift
        // bits of the shifted word are pixels.
        std::uint64_t word = LoadWord(row, x >> 3, rowBytes, skipped ? 0xFF : 0x00);
        if constexpr (skipped == 0) word = ~word;
        const int valid = 64 - shift;
        const int run = std::countl_one(word << shift);
        if (run < valid) return std::min(x + run, width);
        x += valid;
    }
    return width;
}

// Next ink pixel (0 bit) at or after x in the row, or width.
std::int32_t NextInk(const std::uint8_t* row, std::int32_t x, std::int32_t width, std::int32_t rowBytes) {
    return NextOther<1>(row, x, width, rowBytes);
}

// Next background pixel (1 bit) at or after x in the row, or width.
std::int32_t NextBackground(const std::uint8_t* row, std::int32_t x, std::int32_t width, std::int32_t rowBytes) {
    return NextOther<0>(row, x, width, rowBytes);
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
            std::int32_t x = 0;
            while ((x = NextInk(row, x, width, rowBytes)) < width) {
                const std::int32_t start = x;
                const std::int32_t end = NextBackground(row, x, width, rowBytes);
                x = end;
                while (next < previous.size() && previous[next].End < start) builder.Retire(previous[next++], y);
                std::int32_t root = -1;
                for (std::size_t k = next; k < previous.size() && previous[k].Start <= end; ++k) {
                    const std::int32_t other = builder.Root(previous[k].Component);
                    root = root < 0 ? other : builder.Join(root, other);
                }
                if (root < 0) root = builder.Open(y, start, end);
                builder.Extend(root, start, end);
                current.push_back(Piece{start, end, root});
            }
            while (next < previous.size()) builder.Retire(previous[next++], y);
            previous.swap(current);
        }
        for (const Piece& piece : previous) builder.Retire(piece, height);
    } catch (const std::bad_alloc&) {
        // Keep what was completed.
    }
}

}  // namespace talv::postnet
