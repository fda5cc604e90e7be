// The DataMatrix reader beside ZXing-C++'s DataMatrix reader on the same
// A4 pages at 200 dpi, timed in the same iteration: a page of text-like
// clutter with eight zint symbols (upright, turned, small and large), the
// clutter alone, and an empty page.  Counters: each reader's milliseconds
// per page, the symbols each found, and the ratio ZXing / library (above 1:
// the library is faster).  Without libzxing-dev only the library runs.
//   build/default/bench/talv_bench --benchmark_filter=DataMatrixPage
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/drawing.h"
#include "support/library_fixture.h"
#include "support/poses.h"

#ifdef TALV_HAVE_ZXING
#include <ZXing/ReadBarcode.h>
#endif

namespace {

using talv::testing::BitImage;

constexpr int kA4Width = 1654;
constexpr int kA4Height = 2339;

// White rectangle, then the symbol's black pixels.
void Place(BitImage& page, const BitImage& symbol, int left, int top) {
    for (int y = top; y < top + symbol.Height && y < page.Height; ++y) {
        for (int x = left; x < left + symbol.Width && x < page.Width; ++x) {
            page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x / 8] |=
                static_cast<unsigned char>(0x80 >> (x % 8));
        }
    }
    talv::testing::PasteImage(page, symbol, left, top);
}

BitImage ClutterPage() {
    BitImage page(kA4Width, kA4Height);
    talv::testing::DrawTextClutter(page, 5, 22);
    return page;
}

BitImage SymbolPage() {
    BitImage page = ClutterPage();
    const struct {
        const char* Name;
        double Degrees;
        int Left, Top;
    } placed[] = {
        {"size_10x10", 0, 120, 150},        {"scheme_c40", 17, 900, 200},   {"size_16x48", 0, 300, 700},
        {"module_6px", 45, 1100, 800},      {"size_144x144", 0, 200, 1250}, {"scheme_text", 200, 1000, 1500},
        {"scheme_base256", 90, 700, 2000},  {"size_12x36", 300, 1250, 2050},
    };
    for (const auto& p : placed) {
        const BitImage symbol = talv::testing::LoadPbm(talv::testing::FixturePath("datamatrix/" + std::string(p.Name) + ".pbm"));
        Place(page, p.Degrees == 0 ? symbol : talv::testing::Rotate(symbol, p.Degrees), p.Left, p.Top);
    }
    return page;
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void ReadPage(benchmark::State& bench, const BitImage& page) {
#ifdef TALV_HAVE_ZXING
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(page.Width) * page.Height);
    for (int y = 0; y < page.Height; ++y) {
        for (int x = 0; x < page.Width; ++x) grey[static_cast<std::size_t>(y) * page.Width + x] = page.IsBlack(x, y) ? 0 : 255;
    }
    const ZXing::ImageView view(grey.data(), page.Width, page.Height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::DataMatrix);
    double zxingMs = 0.0;
    int zxingFound = 0;
#endif
    double libraryMs = 0.0;
    int libraryFound = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        const talv::testing::Recognised read = talv::testing::RecogniseImage(page, {0x200000, 2, 0, 32, 0});
        libraryMs += Milliseconds(std::chrono::steady_clock::now() - start);
        libraryFound = static_cast<int>(read.Results.size());
#ifdef TALV_HAVE_ZXING
        const auto middle = std::chrono::steady_clock::now();
        const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
        zxingMs += Milliseconds(std::chrono::steady_clock::now() - middle);
        zxingFound = static_cast<int>(results.size());
#endif
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["lib_ms"] = libraryMs / n;
    bench.counters["lib_found"] = libraryFound;
#ifdef TALV_HAVE_ZXING
    bench.counters["zxing_ms"] = zxingMs / n;
    bench.counters["zxing_found"] = zxingFound;
    bench.counters["zxing/lib"] = libraryMs > 0.0 ? zxingMs / libraryMs : 0.0;
#endif
}

void DataMatrixPageWithSymbols(benchmark::State& bench) {
    static const BitImage page = SymbolPage();
    ReadPage(bench, page);
}

void DataMatrixPageClutter(benchmark::State& bench) {
    static const BitImage page = ClutterPage();
    ReadPage(bench, page);
}

void DataMatrixPageEmpty(benchmark::State& bench) {
    static const BitImage page(kA4Width, kA4Height);
    ReadPage(bench, page);
}

}  // namespace

BENCHMARK(DataMatrixPageWithSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(DataMatrixPageClutter)->Unit(benchmark::kMillisecond);
BENCHMARK(DataMatrixPageEmpty)->Unit(benchmark::kMillisecond);
