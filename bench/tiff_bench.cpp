// The Group 4 encoder and the filter stage on an A4 page at 200 dpi.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "image/filters.h"
#include "image/image.h"
#include "tiff/g4_encoder.h"

namespace {

constexpr int kWidth = 1654;
constexpr int kHeight = 2339;
// A row of 1654 pixels needs 207 bytes, and rounding up to an even count gives 208, so each row
// ends in a spare byte.
constexpr int kBytesPerLine = 208;  // platform rows are whole 16-bit words

// A text page in the library's convention (set bits white): lines of
// glyph-sized blots, a rule, a bar code and some speckle.
std::vector<std::uint8_t> MakePage() {
    std::vector<std::uint8_t> page(static_cast<std::size_t>(kBytesPerLine) * kHeight, 0xFF);
    // The fixed seed gives every call the same page, so the encoder and filter runs work on equal
    // input.
    std::mt19937 random(1);
    auto black = [&](int x, int y) {
        // Clears one bit, leftmost pixel in the top bit: x = 10 clears 0x20 in byte 1 of the row.
        page[static_cast<std::size_t>(y) * kBytesPerLine + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
    };
    // The end coordinates are exclusive and only they are clipped, so callers must pass
    // non-negative starts.
    auto fill = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < std::min(y1, kHeight); ++y) {
            for (int x = x0; x < std::min(x1, kWidth); ++x) black(x, y);
        }
    };
    for (int line = 150; line + 30 < kHeight - 150; line += 40) {
        for (int x = 150; x < kWidth - 150;) {
            const int glyph = 8 + static_cast<int>(random() % 12);
            fill(x, line + static_cast<int>(random() % 8), x + glyph - 3, line + 22);
            // A blot stops 3 pixels short of its glyph width, so the white gap is 6 pixels, or 17
            // for about one in five.
            x += glyph + (random() % 5 == 0 ? 14 : 3);
        }
    }
    // Bars run 2 to 5 pixels wide and gaps 2 to 4. Filling only clears bits, so text lines
    // crossing these rows still show in the gaps.
    for (int x = 400, k = 0; x < 1200; ++k) {
        const int bar = 2 + k % 4;
        fill(x, 1800, x + bar, 1950);
        x += bar + 2 + k % 3;
    }
    for (int i = 0; i < 4000; ++i) black(static_cast<int>(random() % kWidth), static_cast<int>(random() % kHeight));
    return page;
}

// Drops the spare byte of each row, 208 to 207, because the encoder call takes no row stride and
// reads the rows back to back.
std::vector<std::uint8_t> TightRows(const std::vector<std::uint8_t>& page) {
    constexpr int rowBytes = (kWidth + 7) / 8;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(rowBytes) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        std::memcpy(&rows[static_cast<std::size_t>(y) * rowBytes], &page[static_cast<std::size_t>(y) * kBytesPerLine],
                    rowBytes);
    }
    return rows;
}

void EncodePage(benchmark::State& state, const std::vector<std::uint8_t>& rows) {
    // The output has just the uncompressed size; the encoder returns 0 when the code does not fit,
    // which would show as coded_bytes 0.
    std::vector<std::uint8_t> out(rows.size());
    std::uint32_t size = 0;
    for (auto _ : state) {
        size = talv::tiff::EncodeG4Into(rows.data(), kWidth, kHeight, out.data(),
                                        static_cast<std::uint32_t>(out.size()));
        benchmark::DoNotOptimize(size);
    }
    state.counters["coded_bytes"] = size;
    // Throughput counts uncompressed input bytes, not coded ones.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(rows.size()));
}

void BM_EncodeG4_Page(benchmark::State& state) {
    EncodePage(state, TightRows(MakePage()));
}
BENCHMARK(BM_EncodeG4_Page)->Unit(benchmark::kMillisecond);

void BM_EncodeG4_Blank(benchmark::State& state) {
    EncodePage(state, std::vector<std::uint8_t>(static_cast<std::size_t>((kWidth + 7) / 8) * kHeight, 0xFF));
}
BENCHMARK(BM_EncodeG4_Blank)->Unit(benchmark::kMillisecond);

// The filter stage with the mask in the argument; the page is restored
// outside the timing before each run.
void BM_Filters(benchmark::State& state) {
    const std::vector<std::uint8_t> page = MakePage();
    talv::image::ImgHnd* image = talv::image::CreateImage(kWidth, kHeight, kBytesPerLine);
    const auto mask = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // The filters change the pixels in place, so without this copy later iterations would
        // measure an already filtered page.
        std::memcpy(image->Pixels, page.data(), page.size());
        state.ResumeTiming();
        talv::image::RunImageFilters(image, mask);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(page.size()));
    talv::image::FreeImage(image);
}
// Each argument is a separate run. 0xFF5 contains all the single bits before it, plus 0x40, 0x100,
// 0x200 and 0x400.
BENCHMARK(BM_Filters)
    ->Arg(0x10)->Arg(0x20)->Arg(0x80)->Arg(0x800)->Arg(0x1)->Arg(0x4)->Arg(0xFF5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
