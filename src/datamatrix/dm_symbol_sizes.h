// The ECC 200 symbol sizes of ISO/IEC 16022 (symbol attribute table) and
// the rectangular extension sizes of ISO/IEC 21471.
#pragma once

#include <cstdint>

namespace talv::datamatrix {

struct DmSizeRow {
    std::int32_t SymbolRows;
    std::int32_t SymbolColumns;
    std::int32_t RegionRows;      // data rows per region
    std::int32_t RegionColumns;   // data columns per region
    std::int32_t RegionsVertical;
    std::int32_t RegionsHorizontal;
    std::int32_t CheckCodewords;  // in total, all blocks together
    std::int32_t Blocks;
};

inline constexpr int kSymbolSizeCount = 48;

// The 24 square sizes, then the 6 rectangular ones (rows x columns) of
// ISO/IEC 16022, then the 18 rectangular extension (DMRE) sizes of
// ISO/IEC 21471; one row per size.
inline constexpr DmSizeRow kSymbolSizes[kSymbolSizeCount] = {
    //  rows cols  reg-r reg-c  v  h  check blocks
    {10, 10, 8, 8, 1, 1, 5, 1},
    {12, 12, 10, 10, 1, 1, 7, 1},
    {14, 14, 12, 12, 1, 1, 10, 1},
    {16, 16, 14, 14, 1, 1, 12, 1},
    {18, 18, 16, 16, 1, 1, 14, 1},
    {20, 20, 18, 18, 1, 1, 18, 1},
    {22, 22, 20, 20, 1, 1, 20, 1},
    {24, 24, 22, 22, 1, 1, 24, 1},
    {26, 26, 24, 24, 1, 1, 28, 1},
    {32, 32, 14, 14, 2, 2, 36, 1},
    {36, 36, 16, 16, 2, 2, 42, 1},
    {40, 40, 18, 18, 2, 2, 48, 1},
    {44, 44, 20, 20, 2, 2, 56, 1},
    {48, 48, 22, 22, 2, 2, 68, 1},
    {52, 52, 24, 24, 2, 2, 84, 2},
    {64, 64, 14, 14, 4, 4, 112, 2},
    {72, 72, 16, 16, 4, 4, 144, 4},
    {80, 80, 18, 18, 4, 4, 192, 4},
    {88, 88, 20, 20, 4, 4, 224, 4},
    {96, 96, 22, 22, 4, 4, 272, 4},
    {104, 104, 24, 24, 4, 4, 336, 6},
    {120, 120, 18, 18, 6, 6, 408, 6},
    {132, 132, 20, 20, 6, 6, 496, 8},
    {144, 144, 22, 22, 6, 6, 620, 10},
    {8, 18, 6, 16, 1, 1, 7, 1},
    {8, 32, 6, 14, 1, 2, 11, 1},
    {12, 26, 10, 24, 1, 1, 14, 1},
    {12, 36, 10, 16, 1, 2, 18, 1},
    {16, 36, 14, 16, 1, 2, 24, 1},
    {16, 48, 14, 22, 1, 2, 28, 1},
    // rectangular extension
    {8, 48, 6, 22, 1, 2, 15, 1},
    {8, 64, 6, 14, 1, 4, 18, 1},
    {8, 80, 6, 18, 1, 4, 22, 1},
    {8, 96, 6, 22, 1, 4, 28, 1},
    {8, 120, 6, 18, 1, 6, 32, 1},
    {8, 144, 6, 22, 1, 6, 36, 1},
    {12, 64, 10, 14, 1, 4, 27, 1},
    {12, 88, 10, 20, 1, 4, 36, 1},
    {16, 64, 14, 14, 1, 4, 36, 1},
    {20, 36, 18, 16, 1, 2, 28, 1},
    {20, 44, 18, 20, 1, 2, 34, 1},
    {20, 64, 18, 14, 1, 4, 42, 1},
    {22, 48, 20, 22, 1, 2, 38, 1},
    {24, 48, 22, 22, 1, 2, 41, 1},
    {24, 64, 22, 14, 1, 4, 46, 1},
    {26, 40, 24, 18, 1, 2, 38, 1},
    {26, 48, 24, 22, 1, 2, 42, 1},
    {26, 64, 24, 14, 1, 4, 50, 1},
};

// The row whose symbol rows and columns equal the counts, or null.
const DmSizeRow* FindSymbolSize(std::int32_t rows, std::int32_t columns);

constexpr std::int32_t MappingRows(const DmSizeRow& size) { return size.RegionRows * size.RegionsVertical; }
constexpr std::int32_t MappingColumns(const DmSizeRow& size) {
    return size.RegionColumns * size.RegionsHorizontal;
}
constexpr std::int32_t TotalCodewords(const DmSizeRow& size) {
    return MappingRows(size) * MappingColumns(size) / 8;
}
constexpr std::int32_t DataCodewords(const DmSizeRow& size) {
    return TotalCodewords(size) - size.CheckCodewords;
}

}  // namespace talv::datamatrix
