#include "postnet/ink_blobs.h"

#include <array>
#include <new>

namespace talv::postnet {

namespace {

// Position of the first 0 bit, most significant bit first; 8 when none.
constexpr std::array<std::uint8_t, 256> MakeFirstZeroTable() {
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int position = 0;
        while (position < 8 && (value & (0x80 >> position)) != 0) ++position;
        table[value] = static_cast<std::uint8_t>(position);
    }
    return table;
}

// Position of the first 1 bit, most significant bit first; 8 when none.
constexpr std::array<std::uint8_t, 256> MakeFirstOneTable() {
    std::array<std::uint8_t, 256> table{};
    for (int value = 0; value < 256; ++value) {
        int position = 0;
        while (position < 8 && (value & (0x80 >> position)) == 0) ++position;
        table[value] = static_cast<std::uint8_t>(position);
    }
    return table;
}

constexpr std::array<std::uint8_t, 256> kFirstZeroBit = MakeFirstZeroTable();
constexpr std::array<std::uint8_t, 256> kFirstOneBit = MakeFirstOneTable();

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

// Next ink pixel at or after x in the row, or width.
std::int32_t NextInk(const std::uint8_t* row, std::int32_t x, std::int32_t width) {
    while (x < width) {
        const int bit = x & 7;
        // Bits before x count as background.
        const std::uint8_t value = static_cast<std::uint8_t>(row[x >> 3] | (0xFF00 >> bit));
        const int position = kFirstZeroBit[value];
        if (position < 8) return (x & ~7) + position < width ? (x & ~7) + position : width;
        x = (x & ~7) + 8;
    }
    return width;
}

// Next background pixel at or after x in the row, or width.
std::int32_t NextBackground(const std::uint8_t* row, std::int32_t x, std::int32_t width) {
    while (x < width) {
        const int bit = x & 7;
        // Bits before x count as ink.
        const std::uint8_t value = static_cast<std::uint8_t>(row[x >> 3] & (0xFF >> bit));
        const int position = kFirstOneBit[value];
        if (position < 8) return (x & ~7) + position < width ? (x & ~7) + position : width;
        x = (x & ~7) + 8;
    }
    return width;
}

}  // namespace

void ExtractBlobs(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t bytesPerLine,
                  std::vector<InkBlob>& out, CallContext& context) {
    if (pixels == nullptr || width <= 0 || height <= 0 || bytesPerLine < (width + 7) / 8) return;
    try {
        Builder builder(out, context);
        std::vector<Piece> previous;
        std::vector<Piece> current;
        for (std::int32_t y = 0; y < height; ++y) {
            const std::uint8_t* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
            current.clear();
            std::size_t next = 0;  // first piece of the previous row not yet retired
            std::int32_t x = 0;
            while ((x = NextInk(row, x, width)) < width) {
                const std::int32_t start = x;
                const std::int32_t end = NextBackground(row, x, width);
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
