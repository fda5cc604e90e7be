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

#include "datamatrix/dm_test_support.h"
#include "support/library_fixture.h"

#ifdef TALV_HAVE_ZXING
#include <ZXing/ReadBarcode.h>
#endif

namespace {

using talv::testing::BitImage;

constexpr int kA4Width = 1654;
constexpr int kA4Height = 2339;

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
    static const BitImage page = talv::testing::DmClutterPage(true);
    ReadPage(bench, page);
}

void DataMatrixPageClutter(benchmark::State& bench) {
    static const BitImage page = talv::testing::DmClutterPage(false);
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
