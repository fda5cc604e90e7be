// Google Benchmark of the DataMatrix reader on an A4 page at 200 dpi: blank,
// and with eight symbols of different sizes.  Built beside the test binary
// as build/default/tests/datamatrix_benchmark.
// Run it with the fixture folder as its argument:
//   build/default/tests/datamatrix_benchmark tests/fixtures/datamatrix
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "datamatrix/datamatrix_reader.h"

namespace {

// A page that starts all white, as set bits are white. Each row takes 1661 / 8 = 207 bytes, so the
// buffer holds 207 * 2339 = 484173 bytes.
struct Page {
    int Width = 1654;
    int Height = 2339;
    int BytesPerLine = (1654 + 7) / 8;
    std::vector<std::uint8_t> Pixels = std::vector<std::uint8_t>(static_cast<std::size_t>((1654 + 7) / 8) * 2339, 0xFF);
};

std::string g_fixtures = "tests/fixtures/datamatrix";

// Pastes the black pixels of a raw PBM fixture (P4, 1 = black).
void PastePbm(Page& page, const std::string& name, int x0, int y0) {
    // If the file cannot be opened, width and height stay 0 and nothing is pasted; the symbols
    // counter is then the place to notice it.
    std::ifstream in(g_fixtures + "/" + name + ".pbm", std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    // Skips the single white-space byte after the height, so that the first read starts on pixel
    // data.
    in.get();
    const int rowBytes = (width + 7) / 8;
    std::vector<char> row(static_cast<std::size_t>(rowBytes));
    for (int y = 0; y < height && in.read(row.data(), rowBytes); ++y) {
        for (int x = 0; x < width; ++x) {
            if ((row[x / 8] & (0x80 >> (x % 8))) == 0) continue;
            const int px = x0 + x, py = y0 + y;
            // Only the right and bottom edges are clipped, so x0 and y0 must not be negative.
            if (px >= page.Width || py >= page.Height) continue;
            // Clears one bit and leaves the rest, so white fixture pixels never erase ink. For px
            // = 10 the mask is 0x20, and byte 1 is ANDed with 0xDF.
            page.Pixels[static_cast<std::size_t>(py) * page.BytesPerLine + px / 8] &= static_cast<std::uint8_t>(~(0x80 >> (px % 8)));
        }
    }
}

void Read(benchmark::State& state, const Page& page, int mode) {
    int found = 0;
    for (auto _ : state) {
        talv::image::SymbolNode* list = nullptr;
        found = talv::datamatrix::ReadDataMatrix(page.Pixels.data(), page.Width, page.Height, page.BytesPerLine, 1,
                                                 mode, 16, &list);
        // The caller owns the nodes and their texts. Freeing them inside the loop keeps memory
        // flat over many iterations, and its time is part of the measurement.
        while (list != nullptr) {
            talv::image::SymbolNode* next = list->Next;
            std::free(list->Text);
            std::free(list);
            list = next;
        }
    }
    state.counters["symbols"] = found;
}

void BlankPage(benchmark::State& state) {
    static const Page page;
    Read(state, page, 3);
}

void PageWithSymbols(benchmark::State& state) {
    // Built once, on the first call, so later runs reuse it and the fixture files are not read
    // inside the timed loop. By then main has set g_fixtures.
    static const Page page = [] {
        Page p;
        const struct { const char* Name; int X, Y; } placed[] = {
            {"size_10x10", 100, 120},   {"scheme_c40", 900, 150},    {"size_16x48", 300, 700},
            {"module_6px", 1100, 800},  {"size_144x144", 200, 1300}, {"rotated_m5deg", 1000, 1500},
            {"scheme_base256", 700, 2100}, {"size_12x36", 1400, 2000},
        };
        for (const auto& s : placed) PastePbm(p, s.Name, s.X, s.Y);
        return p;
    }();
    Read(state, page, static_cast<int>(state.range(0)));
}

BENCHMARK(BlankPage)->Unit(benchmark::kMillisecond);
BENCHMARK(PageWithSymbols)->Arg(3)->Arg(1)->Unit(benchmark::kMillisecond);  // ink 0, then ink 1 (nothing)

}  // namespace

int main(int argc, char** argv) {
    // Must run before argv[1] is looked at, since it removes the benchmark library's own flags
    // from the arguments.
    benchmark::Initialize(&argc, argv);
    if (argc > 1) g_fixtures = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
