// The whole recognition call on A4 pages at 200 dpi (1654 x 2339): an empty
// page, a page of text-like clutter, and the clutter page with three Code 128
// symbols and an EAN 13 from the end-to-end fixtures; both passes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "endtoend/recognise.h"
#include "support/library_fixture.h"

namespace {

namespace e2e = talv::testing::endtoend;
using talv::testing::BitImage;

BitImage PageWithCodes() {
    // The same arguments as the ClutterPage benchmark, so the two differ only by the pasted
    // symbols and their cleared bands.
    BitImage page = e2e::ClutterPage(nullptr, 0, 0, 3);
    const std::vector<std::pair<std::string, int>> symbols = {
        {"code128/c128ab_m3.pbm", 300}, {"code128/gs1a_m2.pbm", 900}, {"code128/c93b_m3.pbm", 1500},
        {"linear/ean13_s2.pbm", 2000}};
    for (const auto& [file, top] : symbols) {
        const BitImage symbol = talv::testing::LoadPbm(talv::testing::FixturePath(file));
        // Clears 30 rows above and below the symbol: for top 300 the band starts at row 270. The
        // rows are not clamped, so a new entry needs top >= 30 and top + height + 30 within the
        // page.
        for (int y = top - 30; y < top + symbol.Height + 30; ++y) {
            // A set bit is white, so 0xFF clears eight pixels at once, across the full width.
            for (int x = 0; x < page.BytesPerLine; ++x) page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x] = 0xFF;
        }
        // Pasted after the clearing, which would otherwise wipe the symbol out.
        e2e::Paste(page, symbol, 400, top);
    }
    return page;
}

void Recognise(benchmark::State& bench, const BitImage& page, std::uint32_t mask, std::int32_t colour) {
    std::size_t found = 0;
    for (auto _ : bench) {
        const e2e::Read read = e2e::Recognise(page, {mask, 0, colour, 0, 16});
        // Overwritten, not summed: the counter shows the last iteration's count and needs no
        // division.
        found = read.Results.size();
        benchmark::DoNotOptimize(read.Code);
    }
    bench.counters["results"] = static_cast<double>(found);
    bench.counters["pages/s"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void EmptyPage(benchmark::State& bench) { Recognise(bench, BitImage(e2e::kA4Width, e2e::kA4Height), 0x7FFFF, 2); }
void ClutterPage(benchmark::State& bench) { Recognise(bench, e2e::ClutterPage(nullptr, 0, 0, 3), 0x7FFFF, 2); }
// Colour 0 accepts either colour and takes a second pass; 2 reads black symbols only.
void ClutterPageAnyColour(benchmark::State& bench) { Recognise(bench, e2e::ClutterPage(nullptr, 0, 0, 3), 0x7FFFF, 0); }
void PageWithFourCodes(benchmark::State& bench) { Recognise(bench, PageWithCodes(), 0x7FFFF, 2); }
// Both bits of 0x40800 lie within 0x7FFFF, so this asks for a subset on the same page.
void PageWithFourCodesCode128Only(benchmark::State& bench) { Recognise(bench, PageWithCodes(), 0x40800, 2); }

}  // namespace

BENCHMARK(EmptyPage)->Unit(benchmark::kMillisecond);
BENCHMARK(ClutterPage)->Unit(benchmark::kMillisecond);
BENCHMARK(ClutterPageAnyColour)->Unit(benchmark::kMillisecond);
BENCHMARK(PageWithFourCodes)->Unit(benchmark::kMillisecond);
BENCHMARK(PageWithFourCodesCode128Only)->Unit(benchmark::kMillisecond);
