// Speed of the PDF-417 reader on an A4 page at 300 dpi (2480 x 3508), blank
// and with three symbols, for both ink values (the recognition call runs
// both when the bar colour is unknown).  Built beside the test binary as
// build/default/tests/pdf417_benchmark; run it from the source folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdf417/pdf417_reader.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;
constexpr int kBytesPerLine = (kWidth + 7) / 8;

// Pastes a P4 fixture (1 = black) into the page (set bit = white).
bool Paste(std::vector<std::uint8_t>& page, const std::string& name, int left, int top) {
    std::FILE* f = std::fopen(("tests/fixtures/pdf417/" + name + ".pbm").c_str(), "rb");
    if (f == nullptr) return false;
    int w = 0;
    int h = 0;
    char magic[3] = {};
    const bool ok = std::fscanf(f, "%2s %d %d", magic, &w, &h) == 3 && std::fgetc(f) != EOF;
    const int rowBytes = (w + 7) / 8;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(rowBytes) * h);
    const bool read = ok && std::fread(bits.data(), 1, bits.size(), f) == bits.size();
    std::fclose(f);
    if (!read) return false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if ((bits[static_cast<std::size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) == 0) continue;
            page[static_cast<std::size_t>(top + y) * kBytesPerLine + (left + x) / 8] &=
                static_cast<std::uint8_t>(~(0x80 >> ((left + x) % 8)));
        }
    }
    return true;
}

void ReadPage(benchmark::State& state, bool withSymbols, int mode) {
    std::vector<std::uint8_t> page(static_cast<std::size_t>(kBytesPerLine) * kHeight, 0xFF);
    if (withSymbols && !(Paste(page, "text_s15_c5", 301, 517) && Paste(page, "rot90", 1703, 2209) &&
                         Paste(page, "level8_c10", 900, 3000))) {
        state.SkipWithError("fixtures not found: run from the source folder");
        return;
    }
    int found = 0;
    for (auto _ : state) {
        talv::image::SymbolNode* list = nullptr;
        found = talv::pdf417::ReadPdf417(page.data(), kWidth, kHeight, kBytesPerLine, 1, mode, &list);
        while (list != nullptr) {
            talv::image::SymbolNode* next = list->Next;
            std::free(list->Text);
            std::free(list->Auxiliary);
            std::free(list);
            list = next;
        }
    }
    state.counters["symbols"] = found;
}

void BlankInk0(benchmark::State& s) { ReadPage(s, false, 3); }
void BlankInk1(benchmark::State& s) { ReadPage(s, false, 1); }
void SymbolsInk0(benchmark::State& s) { ReadPage(s, true, 3); }
void SymbolsInk1(benchmark::State& s) { ReadPage(s, true, 1); }

BENCHMARK(BlankInk0)->Unit(benchmark::kMillisecond);
BENCHMARK(BlankInk1)->Unit(benchmark::kMillisecond);
BENCHMARK(SymbolsInk0)->Unit(benchmark::kMillisecond);
BENCHMARK(SymbolsInk1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
