// Bounded cost: every reader's time on an A4 page (200 dpi) covered with the
// costliest image the fuzzers found for it, against its time on a clean A4
// page that holds one ordinary symbol, and on an ordinary page of text that
// holds the same symbol.  The costly images are the fixtures
// under cost/ (cost/readers.tsv names each one's reader).  A costly page is
// timed at A6, A5 and A4 in turn, so that growth faster than the area shows;
// a size is skipped once the smaller one took longer than the budget.
//
//   cost_bench [REPEATS] [BUDGET_SECONDS]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "talvbarcd.h"

namespace {

// A 1-bit image in the library's convention (a set bit is white).
struct Image {
    int Width = 0;
    int Height = 0;
    int BytesPerLine = 0;
    std::vector<std::uint8_t> Pixels;

    Image() = default;
    Image(int width, int height)
        : Width(width), Height(height), BytesPerLine((width + 7) / 8),
          Pixels(static_cast<std::size_t>(BytesPerLine) * height, 0xFF) {}
    bool Black(int x, int y) const {
        return (Pixels[static_cast<std::size_t>(y) * BytesPerLine + x / 8] & (0x80 >> (x % 8))) == 0;
    }
    void SetBlack(int x, int y) {
        Pixels[static_cast<std::size_t>(y) * BytesPerLine + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    }
};

// Reads a binary PBM (P4; a 1 bit is black); an empty image on error.
Image LoadPbm(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string magic;
    int width = 0;
    int height = 0;
    file >> magic >> width >> height;
    file.get();
    if (!file || magic != "P4" || width <= 0 || height <= 0) return {};
    Image image(width, height);
    file.read(reinterpret_cast<char*>(image.Pixels.data()), static_cast<std::streamsize>(image.Pixels.size()));
    for (std::uint8_t& byte : image.Pixels) byte = static_cast<std::uint8_t>(~byte);
    return image;
}

// The part repeated over the whole page, or once in its middle.
Image Page(int width, int height, const Image& part, bool tile) {
    Image page(width, height);
    const int left = tile ? 0 : (width - part.Width) / 2;
    const int top = tile ? 0 : (height - part.Height) / 2;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int px = x - left;
            int py = y - top;
            if (tile) {
                px %= part.Width;
                py %= part.Height;
            } else if (px < 0 || py < 0 || px >= part.Width || py >= part.Height) {
                continue;
            }
            if (part.Black(px, py)) page.SetBlack(x, y);
        }
    }
    return page;
}

// An ordinary page: lines of letter-like strokes (14-pixel glyphs of stems,
// bars and diagonals, in words), with the part in a clear band in its
// middle, as users' document pages hold a symbol among text.
Image TextPage(int width, int height, const Image& part) {
    Image page = Page(width, height, part, false);
    std::mt19937 random(3);
    const int left = (width - part.Width) / 2 - 40, right = (width + part.Width) / 2 + 40;
    const int top = (height - part.Height) / 2 - 30, bottom = (height + part.Height) / 2 + 30;
    for (int line = 14; line + 14 < height; line += 28) {
        for (int x = 14; x + 14 < width;) {
            const int glyph = 4 + static_cast<int>(random() % 6);
            const int stroke = 1 + static_cast<int>(random() % 2);
            const unsigned shape = random() % 4;
            for (int dy = 0; dy < 14; ++dy) {
                for (int dx = 0; dx < glyph; ++dx) {
                    const bool ink = dx < stroke || (shape == 0 && dx >= glyph - stroke) || (shape == 1 && dy < stroke) ||
                                     (shape == 2 && dy >= 14 - stroke) || (shape == 3 && std::abs(dx - dy * glyph / 14) < stroke);
                    const int px = x + dx, py = line + dy;
                    const bool clear = px >= left && px < right && py >= top && py < bottom;
                    if (ink && !clear) page.SetBlack(px, py);
                }
            }
            x += glyph + stroke + 2 + (random() % 6 == 0 ? 7 : 0);
        }
    }
    return page;
}

// The median of repeats calls, in milliseconds.
double TimeCall(const Image& page, std::uint32_t mask, int repeats, int& found) {
    std::vector<double> times;
    for (int r = 0; r < repeats; ++r) {
        BarcodeRequest request{};
        request.ImageWidth = page.Width;
        request.ImageHeight = page.Height;
        request.ImageBytesPerLine = page.BytesPerLine;
        request.ImagePixels = page.Pixels.data();
        request.ImageBitsPerPixel = 1;
        request.SymbologyMask = mask;
        request.ResultCapacity = 16;
        std::vector<BarcodeResult> results(16);
        results[0].Corners[0] = 3;
        const auto start = std::chrono::steady_clock::now();
        TALV_ProcessBarcode(&request, results.data());
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        found = request.ResultCount;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Reader {
    const char* Name;
    std::uint32_t Mask;
    const char* CleanSymbol;  // a fixture with one ordinary symbol
};

constexpr Reader kReaders[] = {
    {"linear", 0, "code128/c128b_m3.pbm"},
    {"pdf417", 0x80000, "pdf417/bytes5.pbm"},
    {"datamatrix", 0x200000, "datamatrix/long_text.pbm"},
    {"postnet", 0x400000, "postnet/postnet_12345_s2_r0.pbm"},
};

// A4, A5 and A6 at 200 dpi.
struct PageSize {
    const char* Name;
    int Width;
    int Height;
};
constexpr PageSize kSizes[] = {{"A6", 827, 1165}, {"A5", 1165, 1654}, {"A4", 1654, 2339}};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double budgetMs = (argc > 2 ? std::atof(argv[2]) : 20.0) * 1000.0;
    const std::string fixtures = TALV_FIXTURE_DIR;
    std::ifstream table(fixtures + "/cost/readers.tsv");
    std::string line;
    std::printf("%-11s %-34s %10s %10s %10s %10s %10s %8s %8s\n", "reader", "costly image", "clean A4", "text A4",
                "costly A6", "costly A5", "costly A4", "A4 ratio", "to text");
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file;
        std::string readerName;
        fields >> file >> readerName;
        const Reader* reader = nullptr;
        for (const Reader& r : kReaders) {
            if (readerName == r.Name) reader = &r;
        }
        const Image costly = LoadPbm(fixtures + "/cost/" + file);
        const Image symbol = reader != nullptr ? LoadPbm(fixtures + "/" + reader->CleanSymbol) : Image{};
        if (reader == nullptr || costly.Width == 0 || symbol.Width == 0) {
            std::fprintf(stderr, "cost_bench: cannot use %s\n", line.c_str());
            return 1;
        }
        int found = 0;
        const double clean = TimeCall(Page(1654, 2339, symbol, false), reader->Mask, repeats, found);
        const double text = TimeCall(TextPage(1654, 2339, symbol), reader->Mask, repeats, found);
        std::printf("%-11s %-34s %10.1f %10.1f", reader->Name, file.c_str(), clean, text);
        double last = 0.0;
        bool a4 = false;
        for (const PageSize& size : kSizes) {
            if (last > budgetMs) {
                std::printf(" %10s", "skipped");
                continue;
            }
            const int calls = last > budgetMs / 4 ? 1 : repeats;
            last = TimeCall(Page(size.Width, size.Height, costly, true), reader->Mask, calls, found);
            a4 = std::strcmp(size.Name, "A4") == 0;
            std::printf(" %10.1f", last);
            std::fflush(stdout);
        }
        if (a4) {
            std::printf(" %8.1f %8.1f\n", last / clean, last / text);
        } else {
            std::printf(" %8s %8s\n", "-", "-");
        }
    }
    std::printf("times in ms, median of %d calls; the budget per size is %.0f s\n", repeats, budgetMs / 1000.0);
    return 0;
}
