// The QR Code reader against ZXing-C++'s QR Code reader on the same A4
// pages (300 dpi, 1-bit): blank, text only, and text with eight QR Code and
// Micro QR Code symbols.  Each iteration runs both readers once on the
// page; the counters give each reader's time, the symbols each found and
// the ratio of the times (ZXing / this reader).  ZXing is fed the page as
// 8-bit grey with a fixed threshold, made once, outside the timing.
//   build/default/bench/talv_bench --benchmark_filter=QrPage
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "qrcode/qrcode_reader.h"
#include "support/drawing.h"
#include "support/library_fixture.h"

#ifdef TALV_HAVE_ZXING
#include <ZXing/ReadBarcode.h>
#endif

namespace {

using talv::testing::BitImage;

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;

// The fixture with every pixel repeated factor times, pasted at (x, y) on
// a cleared patch of the page.
void Place(BitImage& page, const std::string& name, int factor, int x, int y) {
    const BitImage symbol = talv::testing::LoadPbm(talv::testing::FixturePath("qrcode/" + name + ".pbm"));
    for (int yy = 0; yy < symbol.Height * factor; ++yy) {
        for (int xx = 0; xx < symbol.Width * factor; ++xx) {
            const int px = x + xx;
            const int py = y + yy;
            if (px >= page.Width || py >= page.Height) continue;
            unsigned char& byte = page.Pixels[static_cast<std::size_t>(py) * page.BytesPerLine + px / 8];
            const auto bit = static_cast<unsigned char>(0x80 >> (px % 8));
            if (symbol.IsBlack(xx / factor, yy / factor)) {
                byte = static_cast<unsigned char>(byte & ~bit);
            } else {
                byte = static_cast<unsigned char>(byte | bit);
            }
        }
    }
}

struct Page {
    BitImage Bits;
    std::vector<std::uint8_t> Grey;  // 0 black, 255 white
};

Page MakePage(int kind) {
    Page page{BitImage(kPageWidth, kPageHeight), {}};
    if (kind >= 1) talv::testing::DrawTextClutter(page.Bits, 17, 28);
    if (kind == 2) {
        const struct {
            const char* Name;
            int Factor, X, Y;
        } placed[] = {
            {"payment_swiss", 3, 1500, 2700}, {"v02_M", 4, 200, 200},        {"v07_L", 3, 1400, 300},
            {"v20_L", 2, 200, 1300},          {"micro_m4_L", 4, 1800, 1650}, {"payment_epc", 3, 300, 2600},
            {"micro_m2_M", 5, 1200, 1900},    {"v40_L", 2, 1150, 800},
        };
        for (const auto& p : placed) Place(page.Bits, p.Name, p.Factor, p.X, p.Y);
    }
    page.Grey.resize(static_cast<std::size_t>(kPageWidth) * kPageHeight);
    for (int y = 0; y < kPageHeight; ++y) {
        for (int x = 0; x < kPageWidth; ++x) {
            page.Grey[static_cast<std::size_t>(y) * kPageWidth + x] = page.Bits.IsBlack(x, y) ? 0 : 255;
        }
    }
    return page;
}

int ReadOurs(const Page& page) {
    talv::image::SymbolNode* list = nullptr;
    const int found = talv::qrcode::ReadQrCode(page.Bits.Pixels.data(), page.Bits.Width, page.Bits.Height,
                                               page.Bits.BytesPerLine, 1, 3, &list);
    talv::qrcode::ReleaseSymbols(list);
    return found;
}

#ifdef TALV_HAVE_ZXING
int ReadZxing(const Page& page) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode | ZXing::BarcodeFormat::MicroQRCode);
    hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
    const ZXing::ImageView view(page.Grey.data(), kPageWidth, kPageHeight, ZXing::ImageFormat::Lum);
    return static_cast<int>(ZXing::ReadBarcodes(view, hints).size());
}
#endif

void QrPage(benchmark::State& state) {
    static const Page pages[3] = {MakePage(0), MakePage(1), MakePage(2)};
    const Page& page = pages[state.range(0)];
    using Clock = std::chrono::steady_clock;
    double ours = 0.0;
    double theirs = 0.0;
    int oursFound = 0;
    int theirsFound = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        oursFound = ReadOurs(page);
        const auto t1 = Clock::now();
#ifdef TALV_HAVE_ZXING
        theirsFound = ReadZxing(page);
#endif
        const auto t2 = Clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["talv_ms"] = ours / n;
    state.counters["talv_found"] = oursFound;
#ifdef TALV_HAVE_ZXING
    state.counters["zxing_ms"] = theirs / n;
    state.counters["zxing_found"] = theirsFound;
    state.counters["ratio"] = ours > 0.0 ? theirs / ours : 0.0;
#else
    (void)theirs;
    (void)theirsFound;
#endif
}

BENCHMARK(QrPage)->ArgName("page")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
