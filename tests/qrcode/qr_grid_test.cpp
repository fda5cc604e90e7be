// The header-first sampling: a grid is only sampled whole when its format
// and version modules read, so SampleHeader (with MirrorHeader for the
// transposed reading) must give exactly the modules SampleGrid (with
// Transpose) gives there, or symbols would be lost.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "qrcode/qr_decode.h"
#include "qrcode/qr_grid.h"
#include "qrcode/qr_test_support.h"
#include "runtime/tracked_buffer.h"

namespace talv::qrcode {
namespace {

using testing::BitImage;

QrImage ViewOf(const BitImage& image) {
    return {image.Pixels.data(), image.Width, image.Height, image.BytesPerLine, 0};
}

// The modules the header reading uses, in both orientations.
bool IsHeaderModule(int row, int col, int size) {
    auto formatLine = [size](int i) { return i <= 8 || i >= size - 8; };
    if ((row == 8 && formatLine(col)) || (col == 8 && formatLine(row))) return true;
    if (size < 45) return false;
    const bool upper = row < 6 && col >= size - 11 && col < size - 8;
    const bool lower = col < 6 && row >= size - 11 && row < size - 8;
    return upper || lower;
}

// A map of module space onto a fixture drawn with square modules and a
// four-module quiet zone, turned by angle about the symbol's centre and
// given some perspective.
QrHomography FixtureMap(const BitImage& image, int size, double angle, double shift, double perspective) {
    const double module = static_cast<double>(image.Width) / (size + 8);
    const double c = std::cos(angle) * module;
    const double s = std::sin(angle) * module;
    const double centre = image.Width / 2.0;
    const double half = size / 2.0;
    QrHomography map;
    map.H[0] = c, map.H[1] = -s, map.H[2] = centre + shift - c * half + s * half;
    map.H[3] = s, map.H[4] = c, map.H[5] = centre - shift - s * half - c * half;
    map.H[6] = perspective, map.H[7] = 0.0, map.H[8] = 1.0 - perspective * half;
    return map;
}

struct Counts {
    int Upright = 0;
    int Mirrored = 0;
    int Refused = 0;
};

// Compares the two ways of reading one grid.
void CompareHeader(const QrImage& image, const QrHomography& map, int size, QrMatrix& full, QrMatrix& header,
                   Counts& counts, const std::string& label) {
    // Stale modules in the header matrix must not matter.
    header.Size = size;
    for (int i = 0; i < size * size; ++i) header.Set(i / size, i % size, (i * 7) % 3 == 0, (i * 5) % 4 == 0);
    const bool sampled = SampleGrid(image, map, size, full);
    ASSERT_EQ(SampleHeader(image, map, size, header), sampled) << label;
    if (!sampled) {
        ++counts.Refused;
        return;
    }
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size; ++col) {
            if (!IsHeaderModule(row, col, size)) continue;
            ASSERT_EQ(header.At(row, col), full.At(row, col)) << label << " module " << row << "," << col;
            ASSERT_EQ(header.Unsure[row * size + col], full.Unsure[row * size + col]) << label;
        }
    }
    const int upright = ReadQrHeader(full);
    EXPECT_EQ(ReadQrHeader(header), upright) << label;
    Transpose(full);
    MirrorHeader(header);
    const int mirrored = ReadQrHeader(full);
    EXPECT_EQ(ReadQrHeader(header), mirrored) << label << " transposed";
    counts.Upright += upright >= 0 ? 1 : 0;
    counts.Mirrored += mirrored >= 0 ? 1 : 0;
}

TEST(QrGrid, HeaderSampleReadsAsTheWholeGridInBothOrientations) {
    runtime::TrackedArray<QrMatrix> matrices(2);
    ASSERT_TRUE(matrices);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Counts counts;
    const struct {
        const char* Name;
        int Size;
    } fixtures[] = {{"v02_M", 25}, {"mask_5", 21}, {"v07_L", 45}, {"v20_L", 97}, {"v40_L", 177}};
    for (const auto& f : fixtures) {
        const BitImage image = testing::LoadQrFixture(f.Name);
        const QrImage view = ViewOf(image);
        // The symbol's own grid reads in its own orientation.
        ASSERT_TRUE(SampleGrid(view, FixtureMap(image, f.Size, 0.0, 0.0, 0.0), f.Size, matrices[0])) << f.Name;
        EXPECT_GE(ReadQrHeader(matrices[0]), 0) << f.Name;
        // Then grids about it: turned, shifted, in perspective, of other
        // sizes, and some thrown off the image.
        for (int trial = 0; trial < 60; ++trial) {
            const double angle = trial % 4 == 0 ? 0.0 : (unit(random) - 0.5) * 0.2 + (trial % 2) * 1.5707963;
            const double shift = trial < 50 ? (unit(random) - 0.5) * 3.0 : image.Width * (2.0 + trial);
            const double perspective = trial % 3 == 0 ? (unit(random) - 0.5) * 0.004 : 0.0;
            const int size = trial % 5 == 0 ? f.Size + 4 * (trial % 3 - 1) : f.Size;
            if (size < 21 || size > kMaxSize) continue;
            CompareHeader(view, FixtureMap(image, size, angle, shift, perspective), size, matrices[0], matrices[1], counts,
                          std::string(f.Name) + " trial " + std::to_string(trial));
        }
    }
    // Noise pages: headers that read by chance.
    for (int trial = 0; trial < 200; ++trial) {
        BitImage noise(240, 240);
        for (auto& byte : noise.Pixels) byte = static_cast<unsigned char>(random());
        const int size = 21 + 4 * static_cast<int>(random() % 12);
        CompareHeader(ViewOf(noise), FixtureMap(noise, size, unit(random) * 6.3, 0.0, 0.0), size, matrices[0],
                      matrices[1], counts, "noise " + std::to_string(trial));
    }
    // Both outcomes of both readings were met.
    EXPECT_GT(counts.Upright, 0);
    EXPECT_GT(counts.Mirrored, 0);
    EXPECT_GT(counts.Refused, 0);
}

}  // namespace
}  // namespace talv::qrcode
