// Throughput of the PostNet reader on an A4 page (200 dots per inch) filled
// with address blocks, with and without symbols.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "postnet/postnet_reader.h"
#include "runtime/tracked_alloc.h"

namespace {

using talv::postnet::PostNetCandidate;

// A 1-bit image in the library's convention (a set bit is white).
struct Page {
    int Width = 0;
    int Height = 0;
    int BytesPerLine = 0;
    std::vector<std::uint8_t> Pixels;

    // A row is padded to whole bytes: 1654 pixels take (1654 + 7) / 8 = 207 bytes. Filling with
    // 0xFF makes the page start white.
    Page(int width, int height)
        : Width(width),
          Height(height),
          BytesPerLine((width + 7) / 8),
          Pixels(static_cast<std::size_t>(BytesPerLine) * height, 0xFF) {}

    // The leftmost pixel is the high bit of its byte, so x = 10 tests mask 0x20 of byte 1.
    // Coordinates are not checked; callers must stay inside the page.
    bool Black(int x, int y) const { return (Pixels[y * BytesPerLine + x / 8] & (0x80 >> (x % 8))) == 0; }
    void SetBlack(int x, int y) { Pixels[y * BytesPerLine + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8))); }

    // Only black pixels are copied, so ink already on the page survives. The right and bottom
    // edges clip the piece, but left and top must not be negative.
    void Paste(const Page& piece, int left, int top) {
        for (int y = 0; y < piece.Height && top + y < Height; ++y) {
            for (int x = 0; x < piece.Width && left + x < Width; ++x) {
                if (piece.Black(x, y)) SetBlack(left + x, top + y);
            }
        }
    }
};

// Reads a raw PBM (P4) fixture without comments.
Page LoadFixture(const std::string& name) {
    std::ifstream in(std::string(TALV_FIXTURE_DIR) + "/postnet/" + name, std::ios::binary);
    std::string magic;
    int width = 0, height = 0;
    in >> magic >> width >> height;
    // The stream stops right after the height; the one whitespace byte there must go, or every
    // pixel byte would be read one place late.
    in.get();
    Page page(width, height);
    in.read(reinterpret_cast<char*>(page.Pixels.data()), static_cast<std::streamsize>(page.Pixels.size()));
    // PBM stores black as a set bit, the opposite of Page.
    for (auto& byte : page.Pixels) byte = static_cast<std::uint8_t>(~byte);
    return page;
}

Page AddressPage(bool withSymbols) {
    Page page(1654, 2339);
    const Page address = LoadFixture("address.pbm");
    // Address blocks 10 pixels apart fill the page but for a band kept
    // clear for the symbols.
    for (int y = 40; y + address.Height < page.Height; y += address.Height + 10) {
        // Skips blocks that would put ink in rows 960 to 1419; one ending exactly at 960 stays.
        if (y + address.Height > 960 && y < 1420) continue;
        for (int x = 40; x + address.Width < page.Width; x += address.Width + 10) page.Paste(address, x, y);
    }
    if (withSymbols) {
        page.Paste(LoadFixture("postnet_55431234512_s3_r0.pbm"), 300, 1000);
        page.Paste(LoadFixture("postnet_987654321_s2_skew3.pbm"), 1100, 1050);
        page.Paste(LoadFixture("postnet_12345_s3_r90.pbm"), 1600, 1000);
    }
    return page;
}

void ReadPage(benchmark::State& state, bool withSymbols) {
    // Built before the timed loop, so loading and pasting are not measured.
    const Page page = AddressPage(withSymbols);
    int found = 0;
    for (auto _ : state) {
        PostNetCandidate* list = nullptr;
        talv::postnet::ReadPostNet(page.Pixels.data(), page.Width, page.Height, page.BytesPerLine, 1, 1, &list);
        // Reset in each iteration, so the counter reports the symbols of one page and not a
        // running sum.
        found = 0;
        while (list != nullptr) {
            // The link must be read before its node is freed. Freeing the list is part of the
            // measured time.
            PostNetCandidate* next = list->Next;
            talv::runtime::TrackedFree(list);
            list = next;
            ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["symbols"] = found;
}

void BM_PostNetAddressPage(benchmark::State& state) { ReadPage(state, false); }
void BM_PostNetAddressPageWithSymbols(benchmark::State& state) { ReadPage(state, true); }

BENCHMARK(BM_PostNetAddressPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PostNetAddressPageWithSymbols)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
