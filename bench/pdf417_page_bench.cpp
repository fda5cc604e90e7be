// The PDF-417 reader on A4 pages at 300 dpi (2480 x 3508), beside ZXing-C++'s
// PDF-417 reader on the same pages in the same run: an empty page, a page of
// text-like clutter, and clutter pages with zint symbols from the fixtures
// (straight, turned, skewed, the strongest correction level).  Each
// iteration reads the page with both; the counters give each reader's time
// per page, the symbols each found, and ratio = ZXing's time / ours.  Built
// without ZXing (libzxing-dev absent at configure time) only our reader is
// timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "endtoend/recognise.h"
#include "support/library_fixture.h"

#ifdef TALV_BENCH_WITH_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

namespace {

namespace e2e = talv::testing::endtoend;
using talv::testing::BitImage;

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr std::uint32_t kPdf417Mask = 0x80000;

BitImage Fixture(const std::string& name) {
    return talv::testing::LoadPbm(talv::testing::FixturePath("pdf417/" + name + ".pbm"));
}

BitImage Clutter() {
    BitImage page(kWidth, kHeight);
    talv::testing::DrawTextClutter(page, 5, 20);
    return page;
}

// Clutter with a clear band for each symbol, so that both readers see the
// symbols' quiet zones.
BitImage ClutterWithSymbols(const std::vector<std::pair<std::string, std::pair<int, int>>>& symbols) {
    BitImage page = Clutter();
    for (const auto& [name, at] : symbols) {
        const BitImage symbol = Fixture(name);
        const int top = at.second;
        for (int y = std::max(top - 40, 0); y < std::min(top + symbol.Height + 40, page.Height); ++y) {
            for (int x = 0; x < page.BytesPerLine; ++x) page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x] = 0xFF;
        }
        e2e::Paste(page, symbol, at.first, top);
    }
    return page;
}

#ifdef TALV_BENCH_WITH_ZXING
// One byte a pixel, black 0 and white 255, made once outside the timing.
std::vector<std::uint8_t> Luminance(const BitImage& page) {
    std::vector<std::uint8_t> lum(static_cast<std::size_t>(page.Width) * page.Height);
    for (int y = 0; y < page.Height; ++y) {
        for (int x = 0; x < page.Width; ++x) lum[static_cast<std::size_t>(y) * page.Width + x] = page.IsBlack(x, y) ? 0 : 255;
    }
    return lum;
}
#endif

// colour 2: black symbols only (one pass); 0: either colour (two passes,
// the second reading the white page as ink).
void Compare(benchmark::State& bench, const BitImage& page, std::int32_t colour = 2) {
    using Clock = std::chrono::steady_clock;
    double ours = 0;
    std::size_t oursFound = 0;
#ifdef TALV_BENCH_WITH_ZXING
    const std::vector<std::uint8_t> lum = Luminance(page);
    const ZXing::ImageView view(lum.data(), page.Width, page.Height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::PDF417);
    // The page is already two-level: the cheapest threshold does.
    hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
    double theirs = 0;
    std::size_t theirsFound = 0;
#endif
    for (auto _ : bench) {
        const auto t0 = Clock::now();
        const e2e::Read read = e2e::Recognise(page, {kPdf417Mask, 0, colour, 0, 16});
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(read.Code);
        oursFound = read.Results.size();
        ours += std::chrono::duration<double>(t1 - t0).count();
#ifdef TALV_BENCH_WITH_ZXING
        const auto t2 = Clock::now();
        const ZXing::Results results = ZXing::ReadBarcodes(view, hints);
        const auto t3 = Clock::now();
        theirsFound = 0;
        for (const auto& r : results) theirsFound += r.isValid() ? 1 : 0;
        theirs += std::chrono::duration<double>(t3 - t2).count();
#endif
    }
    const double n = static_cast<double>(bench.iterations());
    bench.counters["ours_ms"] = ours / n * 1000;
    bench.counters["ours_found"] = static_cast<double>(oursFound);
#ifdef TALV_BENCH_WITH_ZXING
    bench.counters["zxing_ms"] = theirs / n * 1000;
    bench.counters["zxing_found"] = static_cast<double>(theirsFound);
    bench.counters["ratio"] = ours > 0 ? theirs / ours : 0;
#endif
}

void Pdf417EmptyPage(benchmark::State& bench) { Compare(bench, BitImage(kWidth, kHeight)); }
void Pdf417EmptyPageAnyColour(benchmark::State& bench) { Compare(bench, BitImage(kWidth, kHeight), 0); }
void Pdf417ClutterPage(benchmark::State& bench) { Compare(bench, Clutter()); }
BitImage ThreeSymbols() {
    return ClutterWithSymbols({{"text_s15_c5", {301, 517}}, {"rot90", {1703, 1400}}, {"level8_c10", {900, 2900}}});
}
void Pdf417ClutterPageAnyColour(benchmark::State& bench) { Compare(bench, Clutter(), 0); }
void Pdf417ClutterPageThreeSymbols(benchmark::State& bench) { Compare(bench, ThreeSymbols()); }
void Pdf417ClutterPageThreeSymbolsAnyColour(benchmark::State& bench) { Compare(bench, ThreeSymbols(), 0); }
// The three symbols and a white-on-black one, which only the pass that reads
// white as ink finds.
void Pdf417ClutterPageWithInvertedAnyColour(benchmark::State& bench) {
    Compare(bench, ClutterWithSymbols({{"text_s15_c5", {301, 517}}, {"rot90", {1703, 1400}}, {"level8_c10", {900, 2900}},
                                       {"inverted", {800, 2100}}}),
            0);
}
void Pdf417ClutterPageSkewedSymbols(benchmark::State& bench) {
    Compare(bench, ClutterWithSymbols({{"skewm5", {300, 400}}, {"skew30", {1300, 1300}}, {"rot180", {400, 2500}},
                                       {"numeric_s2_l4", {1400, 3000}}}));
}

}  // namespace

BENCHMARK(Pdf417EmptyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdf417EmptyPageAnyColour)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdf417ClutterPage)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdf417ClutterPageAnyColour)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdf417ClutterPageThreeSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdf417ClutterPageThreeSymbolsAnyColour)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdf417ClutterPageWithInvertedAnyColour)->Unit(benchmark::kMillisecond);
BENCHMARK(Pdf417ClutterPageSkewedSymbols)->Unit(benchmark::kMillisecond);
