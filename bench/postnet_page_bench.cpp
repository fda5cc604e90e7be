// The PostNet reader beside the linear reader, through the same recognition
// call on the same A4 pages: empty, text-like clutter, and the clutter page
// with a zint PostNet symbol in a clear band; at 200 dpi (4 px bars) and at
// 100 dpi (2 px bars).  The linear reader's time is the reference: on pages
// without a PostNet symbol the PostNet reader should cost no more.
#include <benchmark/benchmark.h>

#include <string>

#include "endtoend/recognise.h"
#include "support/drawing.h"
#include "support/library_fixture.h"

namespace {

namespace e2e = talv::testing::endtoend;
using talv::testing::BitImage;

constexpr std::uint32_t kPostNetMask = 0x400000;
constexpr std::uint32_t kLinearMask = 0x7FFFF;

enum class Content { Empty, Clutter, Symbol };

// dpi 200: the A4 page of the linear benchmarks; dpi 100: half of it each way.
BitImage MakePage(int dpi, Content content) {
    const int scale = dpi >= 200 ? 1 : 2;
    BitImage page(e2e::kA4Width / scale, e2e::kA4Height / scale);
    if (content == Content::Empty) return page;
    talv::testing::DrawTextClutter(page, 3, 14 / scale);
    if (content == Content::Clutter) return page;
    const std::string file = dpi >= 200 ? "postnet/postnet_55431234512_s2_r0.pbm" : "postnet/postnet_55431234512_s1_r0.pbm";
    const BitImage symbol = talv::testing::LoadPbm(talv::testing::FixturePath(file));
    const int top = page.Height / 2;
    for (int y = top - 30 / scale; y < top + symbol.Height + 30 / scale; ++y) {
        for (int x = 0; x < page.BytesPerLine; ++x) page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x] = 0xFF;
    }
    e2e::Paste(page, symbol, page.Width / 4, top);
    return page;
}

void Read(benchmark::State& bench, int dpi, Content content, std::uint32_t mask) {
    const BitImage page = MakePage(dpi, content);
    std::size_t found = 0;
    for (auto _ : bench) {
        const e2e::Read read = e2e::Recognise(page, {mask, 0, 2, 0, 16});
        found = read.Results.size();
        benchmark::DoNotOptimize(read.Code);
    }
    bench.counters["results"] = static_cast<double>(found);
}

}  // namespace

BENCHMARK_CAPTURE(Read, PostNet200Empty, 200, Content::Empty, kPostNetMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Linear200Empty, 200, Content::Empty, kLinearMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, PostNet200Clutter, 200, Content::Clutter, kPostNetMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Linear200Clutter, 200, Content::Clutter, kLinearMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, PostNet200Symbol, 200, Content::Symbol, kPostNetMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Linear200Symbol, 200, Content::Symbol, kLinearMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, PostNet100Empty, 100, Content::Empty, kPostNetMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Linear100Empty, 100, Content::Empty, kLinearMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, PostNet100Clutter, 100, Content::Clutter, kPostNetMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Linear100Clutter, 100, Content::Clutter, kLinearMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, PostNet100Symbol, 100, Content::Symbol, kPostNetMask)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Read, Linear100Symbol, 100, Content::Symbol, kLinearMask)->Unit(benchmark::kMillisecond);
