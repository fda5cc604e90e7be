#include "datamatrix/dm_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace talv::datamatrix {
namespace {

struct Mapping {
    const DmSizeRow& Size;
    std::vector<std::int32_t> Table;

    explicit Mapping(const DmSizeRow& size) : Size(size), Table(static_cast<std::size_t>(PlacementEntries(size))) {
        BuildPlacement(size, Table.data());
    }
    // Entry of mapping-matrix position (row, column): the data regions side by
    // side, without alignment lines.
    std::int32_t At(int row, int column) const {
        const int r = row + 2 * (row / Size.RegionRows);
        const int c = column + 2 * (column / Size.RegionColumns);
        return Table[static_cast<std::size_t>(r) * (Size.SymbolColumns - 2) + c];
    }
    // Codeword index (from 1) and bit (1 = most significant) in the standard's
    // notation, 0 for no data.
    std::pair<int, int> Module(int row, int column) const {
        const std::int32_t e = At(row, column);
        if (e == 0) return {0, 0};
        int bit = 1;
        while ((0x80 >> (bit - 1)) != (e & 0xFF)) ++bit;
        return {(e >> 8) + 1, bit};
    }
};

TEST(DmPlacement, EveryCodewordBitOnceAndAlignmentLinesEmpty) {
    for (const DmSizeRow& size : kSymbolSizes) {
        SCOPED_TRACE(std::to_string(size.SymbolRows) + "x" + std::to_string(size.SymbolColumns));
        const Mapping m(size);
        const int total = TotalCodewords(size);
        std::vector<int> masks(static_cast<std::size_t>(total), 0);
        int zeros = 0;
        for (std::int32_t e : m.Table) {
            if (e == 0) {
                ++zeros;
                continue;
            }
            ASSERT_LT(e >> 8, total);
            EXPECT_EQ(masks[e >> 8] & (e & 0xFF), 0) << "bit placed twice";
            masks[e >> 8] |= e & 0xFF;
        }
        for (int mask : masks) EXPECT_EQ(mask, 0xFF);
        const int mappingCells = MappingRows(size) * MappingColumns(size);
        EXPECT_EQ(zeros, PlacementEntries(size) - mappingCells + mappingCells % 8);
        // The alignment lines between regions carry nothing.
        const int columns = size.SymbolColumns - 2;
        for (int r = 0; r < size.SymbolRows - 2; ++r) {
            for (int c = 0; c < columns; ++c) {
                const bool line = r % (size.RegionRows + 2) >= size.RegionRows ||
                                  c % (size.RegionColumns + 2) >= size.RegionColumns;
                if (line) {
                    EXPECT_EQ(m.Table[static_cast<std::size_t>(r) * columns + c], 0) << r << "," << c;
                }
            }
        }
    }
}

TEST(DmPlacement, TopRowOf10x10) {
    // ISO/IEC 16022 figure of the 8 x 8 mapping: 2.1 2.2 3.6 3.7 3.8 4.3 4.4 4.5
    const Mapping m(*FindSymbolSize(10, 10));
    const std::pair<int, int> expected[8] = {{2, 1}, {2, 2}, {3, 6}, {3, 7}, {3, 8}, {4, 3}, {4, 4}, {4, 5}};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(m.Module(0, c), expected[c]) << c;
    EXPECT_EQ(m.Module(4, 0), std::make_pair(1, 8));  // the first codeword's last bit
}

// The four corner shapes, each checked in a size that uses it.
TEST(DmPlacement, CornerShapes) {
    struct Shape {
        int Rows, Columns;  // symbol size
        int Codeword;       // from 1
        int Positions[8][2];  // mapping positions of bits 1..8; negative: from the far end
    } shapes[] = {
        {14, 14, 8, {{-1, 0}, {-1, 1}, {-1, 2}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}},    // corner 1
        {16, 16, 8, {{-3, 0}, {-2, 0}, {-1, 0}, {0, -4}, {0, -3}, {0, -2}, {0, -1}, {1, -1}}},    // corner 2
        {8, 32, 1, {{-3, 0}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}},     // corner 3
        {8, 18, 7, {{-1, 0}, {-1, -1}, {0, -3}, {0, -2}, {0, -1}, {1, -3}, {1, -2}, {1, -1}}},    // corner 4
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(std::to_string(s.Rows) + "x" + std::to_string(s.Columns));
        const DmSizeRow& size = *FindSymbolSize(s.Rows, s.Columns);
        const Mapping m(size);
        for (int bit = 1; bit <= 8; ++bit) {
            int r = s.Positions[bit - 1][0];
            int c = s.Positions[bit - 1][1];
            if (r < 0) r += MappingRows(size);
            if (c < 0) c += MappingColumns(size);
            EXPECT_EQ(m.Module(r, c), std::make_pair(s.Codeword, bit)) << "bit " << bit;
        }
    }
}

TEST(DmPlacement, UnusedCornerOf12x12IsEmpty) {
    // 10 x 10 mapping modules hold 12 codewords and leave a 2 x 2 corner.
    const Mapping m(*FindSymbolSize(12, 12));
    for (int r = 8; r < 10; ++r) {
        for (int c = 8; c < 10; ++c) EXPECT_EQ(m.At(r, c), 0);
    }
}

}  // namespace
}  // namespace talv::datamatrix

namespace talv::datamatrix {
namespace {

TEST(DmSymbolSizes, RowsOfTheStandardTable) {
    const auto row = [](int r, int c) { return FindSymbolSize(r, c); };
    ASSERT_NE(row(10, 10), nullptr);
    EXPECT_EQ(row(52, 52)->CheckCodewords, 84);
    EXPECT_EQ(row(52, 52)->Blocks, 2);
    EXPECT_EQ(DataCodewords(*row(52, 52)), 204);
    EXPECT_EQ(row(144, 144)->Blocks, 10);
    EXPECT_EQ(TotalCodewords(*row(144, 144)), 2178);
    EXPECT_EQ(row(8, 32)->RegionsHorizontal, 2);
    EXPECT_EQ(row(8, 32)->RegionColumns, 14);
    // Counts that form no size: the seed is dropped.
    EXPECT_EQ(row(11, 11), nullptr);
    EXPECT_EQ(row(18, 8), nullptr);  // rows and columns swapped
    EXPECT_EQ(row(0, 0), nullptr);
}

}  // namespace
}  // namespace talv::datamatrix
