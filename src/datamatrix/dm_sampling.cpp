#include "datamatrix/dm_sampling.h"

#include <cmath>

#include "datamatrix/dm_data.h"
#include "datamatrix/dm_placement.h"
#include "datamatrix/dm_reed_solomon.h"
#include "runtime/tracked_alloc.h"

namespace talv::datamatrix {

namespace {

// The square-to-quadrilateral map scaled to modules: module (c, r) lands on
// ((c a + r b + Kx) / w, (c d + r e + Ky) / w) with w = c g + r h + 1.
struct ModuleMap {
    double A, B, D, E, G, H, Kx, Ky;
};

ModuleMap MakeMap(const DmGeometry& geometry) {
    const double x0 = geometry.TL.x, y0 = geometry.TL.y;
    const double x1 = geometry.TR.x, y1 = geometry.TR.y;
    const double x2 = geometry.BR.x, y2 = geometry.BR.y;
    const double x3 = geometry.BL.x, y3 = geometry.BL.y;
    const double sx = x0 - x1 + x2 - x3;
    const double sy = y0 - y1 + y2 - y3;
    const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    const double det = dx1 * dy2 - dx2 * dy1;
    // A degenerate outline has no perspective part; sample it as affine.
    const double g = det != 0.0 ? (sx * dy2 - dx2 * sy) / det : 0.0;
    const double h = det != 0.0 ? (dx1 * sy - sx * dy1) / det : 0.0;
    const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3;
    const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3;
    const double columns = geometry.Columns, rows = geometry.Rows;
    ModuleMap m{a / columns, b / rows, d / columns, e / rows, g / columns, h / rows, 0.0, 0.0};
    m.Kx = (2 * x0 + m.A + m.B) / (2 + m.G + m.H);
    m.Ky = (2 * y0 + m.D + m.E) / (2 + m.G + m.H);
    return m;
}

// Truncates a sample coordinate; false when it cannot be a pixel.
bool ToPixel(double value, std::int32_t& out) {
    if (!std::isfinite(value) || value <= -1.0 || value >= 2147483647.0) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

void SampleCodewords(const DmImage& image, const DmGeometry& geometry, std::uint8_t* codewords) {
    const ModuleMap m = MakeMap(geometry);
    const std::int32_t total = TotalCodewords(*geometry.Size);
    const std::int32_t* entry = geometry.Placement;
    for (int r = 1; r <= geometry.Rows - 2; ++r) {
        for (int c = 1; c <= geometry.Columns - 2; ++c, ++entry) {
            const std::int32_t value = *entry;
            if (value == 0) continue;
            const double w = c * m.G + r * m.H + 1;
            std::int32_t x = 0;
            std::int32_t y = 0;
            if (!ToPixel((c * m.A + r * m.B + m.Kx) / w, x) || !ToPixel((c * m.D + r * m.E + m.Ky) / w, y)) continue;
            const std::int32_t index = value >> 8;
            if (index < total && image.IsInk(x, y)) codewords[index] |= static_cast<std::uint8_t>(value & 0xFF);
        }
    }
}

int CorrectBlocks(const DmSizeRow& size, std::uint8_t* codewords) {
    const int total = TotalCodewords(size);
    const int blocks = size.Blocks;
    if (blocks == 1) return CorrectBlock(codewords, total, size.CheckCodewords);
    // Block j holds codewords j, j + B, j + 2B, ... of the whole sequence,
    // data and check codewords alike.  With 144 x 144 the first eight blocks
    // carry one data codeword more than the last two, so there the check
    // codewords of block j start at position 1558 + (j + 2) mod 10, not at
    // 1558 + j: the interleaving runs on cyclically over all 2178 codewords.
    const int data = DataCodewords(size);
    const int check = size.CheckCodewords / blocks;
    // Every block must correct: one that does not leaves wrong data
    // codewords wherever its positions fall in the sequence.
    int status = kBlockClean;
    std::uint8_t block[255];
    int places[255];
    for (int j = 0; j < blocks; ++j) {
        const int dataInBlock = data / blocks + (j < data % blocks ? 1 : 0);
        const int n = dataInBlock + check;
        if (n > 255) return kBlockRefused;
        for (int i = 0; i < n; ++i) {
            places[i] = j + i * blocks;
            if (places[i] >= total) return kBlockRefused;
            block[i] = codewords[places[i]];
        }
        const int blockStatus = CorrectBlock(block, n, check);
        if (status == kBlockClean) status = blockStatus;
        for (int i = 0; i < n; ++i) codewords[places[i]] = block[i];
    }
    return status;
}

int SampleAndDecode(const DmImage& image, DmGeometry& geometry, image::SymbolNode* node) {
    const DmSizeRow& size = *geometry.Size;
    auto* codewords = runtime::TrackedAllocArray<std::uint8_t>(static_cast<std::size_t>(TotalCodewords(size)) + 1);
    if (codewords != nullptr) SampleCodewords(image, geometry, codewords);
    runtime::TrackedFree(geometry.Placement);
    geometry.Placement = nullptr;
    if (codewords == nullptr) return -1;
    int status = CorrectBlocks(size, codewords);
    if (DecodeData(codewords, DataCodewords(size), node) == kDataInvalid) status = -1;
    runtime::TrackedFree(codewords);
    return status;
}

}  // namespace talv::datamatrix
