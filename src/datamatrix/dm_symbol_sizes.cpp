/*
 * Checks the size table's arithmetic at compile time, so that an inconsistent row stops the build,
 * and looks up rows by exact dimensions.
 */
#include "datamatrix/dm_symbol_sizes.h"

namespace talv::datamatrix {

constexpr bool TableIsConsistent() {
    for (const DmSizeRow& row : kSymbolSizes) {
        // Each region adds a border module on both sides: 32 x 32 has 2 regions of 14, so 28 + 4 =
        // 32.
        if (row.SymbolRows != MappingRows(row) + 2 * row.RegionsVertical) return false;
        if (row.SymbolColumns != MappingColumns(row) + 2 * row.RegionsHorizontal) return false;
        // Every block but those of 144 x 144 has the same share of codewords.
        if (row.Blocks != 10 && (TotalCodewords(row) % row.Blocks != 0 || row.CheckCodewords % row.Blocks != 0))
            return false;
        // A Reed-Solomon block over 8-bit symbols holds at most 255 codewords.
        if (TotalCodewords(row) / row.Blocks > 255) return false;
    }
    return true;
}
static_assert(TableIsConsistent());
static_assert(DataCodewords(kSymbolSizes[0]) == 3);
// 144 x 144: 132 * 132 / 8 = 2178, less 620 check codewords.
static_assert(DataCodewords(kSymbolSizes[23]) == 1558);
static_assert(DataCodewords(kSymbolSizes[29]) == 49);

const DmSizeRow* FindSymbolSize(std::int32_t rows, std::int32_t columns) {
    for (const DmSizeRow& row : kSymbolSizes) {
        if (row.SymbolRows == rows && row.SymbolColumns == columns) return &row;
    }
    return nullptr;
}

}  // namespace talv::datamatrix
