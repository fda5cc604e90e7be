#include "datamatrix/dm_placement.h"

#include <algorithm>

namespace talv::datamatrix {

namespace {

// Positions are first taken in the mapping matrix (the data regions side by
// side without their alignment lines) and translated into the interior.
class Placer {
public:
    Placer(const DmSizeRow& size, std::int32_t* table)
        : size_(size), table_(table), rows_(MappingRows(size)), columns_(MappingColumns(size)),
          interiorColumns_(size.SymbolColumns - 2) {}

    void Run();

private:
    std::int32_t& At(int row, int column) {
        const int r = row + 2 * (row / size_.RegionRows);
        const int c = column + 2 * (column / size_.RegionColumns);
        return table_[r * interiorColumns_ + c];
    }

    // bit 1 is the codeword's most significant bit.
    void Module(int row, int column, int codeword, int bit) {
        if (row < 0) {
            row += rows_;
            column += 4 - ((rows_ + 4) % 8);
        }
        if (column < 0) {
            column += columns_;
            row += 4 - ((columns_ + 4) % 8);
        }
        // Wrapped past the left edge, a module of the 26 x 40 and 26 x 48
        // extension sizes lands below the bottom: it goes on at the top.
        if (row >= rows_) row -= rows_;
        if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
        At(row, column) = codeword * 256 + (0x80 >> (bit - 1));
    }

    // The standard eight-module shape whose last module is (row, column).
    void Utah(int row, int column, int codeword) {
        Module(row - 2, column - 2, codeword, 1);
        Module(row - 2, column - 1, codeword, 2);
        Module(row - 1, column - 2, codeword, 3);
        Module(row - 1, column - 1, codeword, 4);
        Module(row - 1, column, codeword, 5);
        Module(row, column - 2, codeword, 6);
        Module(row, column - 1, codeword, 7);
        Module(row, column, codeword, 8);
    }

    void Corner1(int codeword) {
        Module(rows_ - 1, 0, codeword, 1);
        Module(rows_ - 1, 1, codeword, 2);
        Module(rows_ - 1, 2, codeword, 3);
        Module(0, columns_ - 2, codeword, 4);
        Module(0, columns_ - 1, codeword, 5);
        Module(1, columns_ - 1, codeword, 6);
        Module(2, columns_ - 1, codeword, 7);
        Module(3, columns_ - 1, codeword, 8);
    }

    void Corner2(int codeword) {
        Module(rows_ - 3, 0, codeword, 1);
        Module(rows_ - 2, 0, codeword, 2);
        Module(rows_ - 1, 0, codeword, 3);
        Module(0, columns_ - 4, codeword, 4);
        Module(0, columns_ - 3, codeword, 5);
        Module(0, columns_ - 2, codeword, 6);
        Module(0, columns_ - 1, codeword, 7);
        Module(1, columns_ - 1, codeword, 8);
    }

    void Corner3(int codeword) {
        Module(rows_ - 3, 0, codeword, 1);
        Module(rows_ - 2, 0, codeword, 2);
        Module(rows_ - 1, 0, codeword, 3);
        Module(0, columns_ - 2, codeword, 4);
        Module(0, columns_ - 1, codeword, 5);
        Module(1, columns_ - 1, codeword, 6);
        Module(2, columns_ - 1, codeword, 7);
        Module(3, columns_ - 1, codeword, 8);
    }

    void Corner4(int codeword) {
        Module(rows_ - 1, 0, codeword, 1);
        Module(rows_ - 1, columns_ - 1, codeword, 2);
        Module(0, columns_ - 3, codeword, 3);
        Module(0, columns_ - 2, codeword, 4);
        Module(0, columns_ - 1, codeword, 5);
        Module(1, columns_ - 3, codeword, 6);
        Module(1, columns_ - 2, codeword, 7);
        Module(1, columns_ - 1, codeword, 8);
    }

    // Placed entries are never 0: the mask is at least 1.
    bool Free(int row, int column) { return At(row, column) == 0; }

    const DmSizeRow& size_;
    std::int32_t* table_;
    int rows_;
    int columns_;
    int interiorColumns_;
};

void Placer::Run() {
    int codeword = 0;
    int row = 4;
    int column = 0;
    do {
        if (row == rows_ && column == 0) Corner1(codeword++);
        if (row == rows_ - 2 && column == 0 && columns_ % 4 != 0) Corner2(codeword++);
        if (row == rows_ - 2 && column == 0 && columns_ % 8 == 4) Corner3(codeword++);
        if (row == rows_ + 4 && column == 2 && columns_ % 8 == 0) Corner4(codeword++);
        do {  // up and to the right
            if (row < rows_ && column >= 0 && Free(row, column)) Utah(row, column, codeword++);
            row -= 2;
            column += 2;
        } while (row >= 0 && column < columns_);
        row += 1;
        column += 3;
        do {  // down and to the left
            if (row >= 0 && column < columns_ && Free(row, column)) Utah(row, column, codeword++);
            row += 2;
            column -= 2;
        } while (row < rows_ && column >= 0);
        row += 3;
        column += 1;
    } while (row < rows_ || column < columns_);
    // A left-over 2 x 2 corner holds a fixed pattern, no data: stays 0.
}

}  // namespace

void BuildPlacement(const DmSizeRow& size, std::int32_t* table) {
    std::fill(table, table + PlacementEntries(size), 0);
    Placer(size, table).Run();
}

}  // namespace talv::datamatrix
