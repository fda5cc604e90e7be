// The candidate search over whole A4 pages at 200 dpi: an empty page (the
// raster alone) and a page of text-like clutter (every first line rejected).
#include <benchmark/benchmark.h>

#include "linear/candidate_search.h"
#include "linear/engine_fixture.h"
#include "support/drawing.h"

namespace {

using talv::linear::testing::Engine;

// A4 is 210 x 297 mm; at 200 dpi that is 1653.5 x 2338.6 pixels, rounded up.
constexpr int kA4Width = 1654;
constexpr int kA4Height = 2339;

talv::testing::BitImage ClutterPage() {
    talv::testing::BitImage page(kA4Width, kA4Height);
    talv::testing::DrawTextClutter(page, 1, 14);
    return page;
}

void SearchPage(benchmark::State& bench, const talv::testing::BitImage& page, bool vertical) {
    // Built once from a copy of the page, before the loop, so setup stays out of the timing.
    Engine e{talv::testing::BitImage(page)};
    if (vertical) e.Vertical();
    int found = 0;
    for (auto _ : bench) {
        // The search carries on from this point, so each iteration must put it back to the
        // region's top left; otherwise a later one would not cover the whole page.
        e.Entry->ResumeX = e.State.RoiLeft;
        e.Entry->ResumeY = e.State.RoiTop;
        while (talv::linear::FindCandidate(&e.Image, e.Entry, &e.State) == 0) ++found;
        benchmark::DoNotOptimize(e.Entry->SearchY);
    }
    // found adds up over all iterations: 30 candidates in 10 iterations give 3 a page.
    bench.counters["candidates"] = found / static_cast<double>(bench.iterations());
    bench.counters["pages/s"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void EmptyHorizontal(benchmark::State& bench) { SearchPage(bench, talv::testing::BitImage(kA4Width, kA4Height), false); }
void EmptyVertical(benchmark::State& bench) { SearchPage(bench, talv::testing::BitImage(kA4Width, kA4Height), true); }
void ClutterHorizontal(benchmark::State& bench) { SearchPage(bench, ClutterPage(), false); }
void ClutterVertical(benchmark::State& bench) { SearchPage(bench, ClutterPage(), true); }

}  // namespace

BENCHMARK(EmptyHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyVertical)->Unit(benchmark::kMillisecond);
BENCHMARK(ClutterHorizontal)->Unit(benchmark::kMillisecond);
BENCHMARK(ClutterVertical)->Unit(benchmark::kMillisecond);
// Defines main, so no other file linked into this program may do the same.
BENCHMARK_MAIN();
