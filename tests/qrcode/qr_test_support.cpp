/*
 * Turns the fixture manifest into records, loads their bitmaps, distorts them and runs the
 * recognition call on the result. The manifest is parsed once for lookups by name and kept for the
 * whole run, while LoadQrManifest parses it afresh on each call. Scaled, Mirrored and Tilted only
 * set up a matrix from output to source, and Project does the sampling for them. Spread and Blot
 * work on the pixels directly, and Blot alone changes the image it is given.
 */
#include "qrcode/qr_test_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace talv::testing {

std::vector<QrFixture> LoadQrManifest() {
    std::vector<QrFixture> fixtures;
    std::ifstream in(FixturePath("qrcode/expected.txt"));
    EXPECT_TRUE(in.good()) << "no QR Code manifest";
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        QrFixture f;
        std::string kind;
        std::string hex;
        // A line with fewer than six fields, such as a blank one, is passed over without a
        // failure.
        if (!(fields >> f.Name >> kind >> f.Version >> f.Level >> f.Extra >> hex)) continue;
        f.Micro = kind == "micro";
        // The text is written as hex pairs, so it can hold spaces and control bytes: 4142 becomes
        // AB. An odd last digit is dropped.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            f.Text.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        fixtures.push_back(f);
    }
    return fixtures;
}

const QrFixture& QrFixtureNamed(const std::string& name) {
    // Static, so the references handed out stay valid until the program ends.
    static const std::vector<QrFixture> fixtures = LoadQrManifest();
    for (const QrFixture& f : fixtures) {
        if (f.Name == name) return f;
    }
    // An unknown name fails the test but still returns a reference to an empty record, so the
    // caller can run on.
    static const QrFixture none;
    ADD_FAILURE() << "no fixture " << name;
    return none;
}

BitImage LoadQrFixture(const std::string& name) { return LoadPbm(FixturePath("qrcode/" + name + ".pbm")); }

BitImage Project(const BitImage& source, const double (&h)[9], int width, int height) {
    BitImage out(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Sampling is at the pixel centre. Going from output to source gives each output pixel
            // one source pixel, so enlarging leaves no holes.
            const double u = x + 0.5;
            const double v = y + 0.5;
            const double w = h[6] * u + h[7] * v + h[8];
            const double sx = (h[0] * u + h[1] * v + h[2]) / w;
            const double sy = (h[3] * u + h[4] * v + h[5]) / w;
            // Floor and not a plain cast: -0.5 would be cut to 0 and smear the first column
            // outwards, while floor gives -1, which the test below rejects. Pixels that fall
            // outside the source are left undrawn.
            const int ix = static_cast<int>(std::floor(sx));
            const int iy = static_cast<int>(std::floor(sy));
            if (ix >= 0 && iy >= 0 && ix < source.Width && iy < source.Height && source.IsBlack(ix, iy)) {
                out.SetBlack(x, y);
            }
        }
    }
    return out;
}

BitImage Scaled(const BitImage& source, int factor) {
    // With factor 2, output column 3 has its centre at 3.5, which maps to 1.75 and so to source
    // column 1.
    const double h[9] = {1.0 / factor, 0, 0, 0, 1.0 / factor, 0, 0, 0, 1};
    return Project(source, h, source.Width * factor, source.Height * factor);
}

BitImage Mirrored(const BitImage& source) {
    // Output column 0 of a 10-pixel image maps to -0.5 + 10 = 9.5, the last source column.
    const double h[9] = {-1, 0, static_cast<double>(source.Width), 0, 1, 0, 0, 0, 1};
    return Project(source, h, source.Width, source.Height);
}

BitImage Tilted(const BitImage& source, double shrink) {
    // The source rectangle goes to a trapezoid: the left side as it was, the
    // right side shrink times as tall about the middle.  Forward map
    // X = p u / w, Y = (q u + v) / w, w = r u + 1; this is its inverse.
    const double width = source.Width;
    // For shrink 0.8, p is 1.25 and w at the right edge is 1.25. The top right corner goes to 0.1
    // of the height and the bottom right to 0.9, which leaves 0.8, while X stays at the full
    // width.
    const double p = 1.0 / shrink;
    const double r = (p - 1.0) / width;
    const double q = (1.0 - shrink) * source.Height / (2.0 * shrink * width);
    const double h[9] = {1, 0, 0, -q, p, 0, -r, 0, p};
    return Project(source, h, source.Width, source.Height);
}

BitImage Spread(const BitImage& source, int pixels) {
    BitImage out(source.Width, source.Height);
    for (int y = 0; y < source.Height; ++y) {
        for (int x = 0; x < source.Width; ++x) {
            bool black = source.IsBlack(x, y);
            // The neighbours are the pixels to the left, above and diagonally between, clamped at
            // the image edge. Reading from source while writing to out keeps the change to one
            // pixel. Only the sign of pixels counts: growing adds to the right and bottom of the
            // ink, shrinking takes from its left and top, and 0 copies.
            const int px = std::max(0, x - 1);
            const int py = std::max(0, y - 1);
            const bool neighbours = source.IsBlack(px, y) && source.IsBlack(x, py) && source.IsBlack(px, py);
            const bool any = source.IsBlack(px, y) || source.IsBlack(x, py) || source.IsBlack(px, py);
            if (pixels > 0) black = black || any;
            if (pixels < 0) black = black && neighbours;
            if (black) out.SetBlack(x, y);
        }
    }
    return out;
}

void Blot(BitImage& image, int side, bool black) {
    const int x0 = (image.Width - side) / 2;
    const int y0 = (image.Height - side) / 2;
    for (int y = y0; y < y0 + side; ++y) {
        for (int x = x0; x < x0 + side; ++x) {
            // A square larger than the image is clipped.
            if (x < 0 || y < 0 || x >= image.Width || y >= image.Height) continue;
            // The leftmost pixel is the highest bit, and a clear bit is black. Column 10 is bit
            // 0x20 of byte 1.
            const int bit = 0x80 >> (x % 8);
            unsigned char& byte = image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine + x / 8];
            byte = black ? static_cast<unsigned char>(byte & ~bit) : static_cast<unsigned char>(byte | bit);
        }
    }
}

std::vector<BarcodeResult> ReadQrSymbols(const BitImage& image, int barColour, int capacity) {
    const Recognised read = RecogniseImage(image, {0x800000, barColour, 0, capacity});
    EXPECT_EQ(read.Code, 0);
    return read.Results;
}

std::string QrResultText(const BarcodeResult& result) {
    // TextLength counts one byte more than the text. The max keeps a length of 0 from turning into
    // a huge size, and building from a length keeps zero bytes inside the text.
    return std::string(result.Text, static_cast<std::size_t>(std::max(0, result.TextLength - 1)));
}

}  // namespace talv::testing
