// The library and ZXing-C++ on the same A4 pages, in one run: each reader's
// median time per page, what it found, and the speed ratio.  Pages are drawn
// from the project's own fixtures (made by zint): an empty page, a page of
// text-like clutter, and clutter pages with symbols pasted in clear bands.
//
//   talv_page_bench [linear|datamatrix] [--runs N] [--page FILE.pbm ...]
//   talv_page_bench all [--runs N] [--page FILE.pbm ...]
//
// all: pages holding a mix of every family; the library is called once per
// family (linear, PDF-417, DataMatrix, QR Code, PostNet), as a capture user
// reading everything does, against one ZXing-C++ call for all its formats.
//
// ZXing-C++ runs with try-harder and try-rotate on, restricted to the formats
// of the family (what a user asking for those symbologies would run).  Its
// downscaled second pass is off: the pages are at their scanning resolution
// already, the library has no such pass, and Debian's ZXing-C++ 1.4 aborts on
// an assertion when it merges the linear results of the two scales.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "endtoend/recognise.h"
#include "support/library_fixture.h"

#if defined(TALV_HAVE_ZXING)
#include <ZXing/ReadBarcode.h>
#endif

namespace {

namespace e2e = talv::testing::endtoend;
using talv::testing::BitImage;

struct Placed {
    const char* File;
    int Left;
    int Top;
};

struct Page {
    std::string Name;
    BitImage Bits;
    int Symbols = 0;
};

struct Family {
    const char* Name;
    std::uint32_t Mask;  // the library's request
    const char* ZxingFormats;
    std::vector<std::vector<Placed>> SymbolPages;
};

BitImage PageWith(const std::vector<Placed>& symbols, unsigned seed) {
    BitImage page(e2e::kA4Width, e2e::kA4Height);
    talv::testing::DrawTextClutter(page, seed, 14);
    for (const Placed& p : symbols) {
        const BitImage symbol = talv::testing::LoadPbm(talv::testing::FixturePath(p.File));
        for (int y = std::max(p.Top - 40, 0); y < std::min(p.Top + symbol.Height + 40, page.Height); ++y)
            for (int x = std::max(p.Left - 60, 0); x < std::min(p.Left + symbol.Width + 60, page.Width); ++x)
                page.Pixels[static_cast<std::size_t>(y) * page.BytesPerLine + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
        e2e::Paste(page, symbol, p.Left, p.Top);
    }
    return page;
}

std::vector<Family> Families() {
    return {
        {"linear", 0x7FFFF, "Codabar|Code39|Code93|Code128|EAN-8|EAN-13|ITF|UPC-A|UPC-E",
         {{{"code128/c128ab_m3.pbm", 150, 200}, {"linear/ean13_s2.pbm", 900, 200},
           {"code25/code39_CODE39_n3_r3.pbm", 150, 700}, {"code25/i25_12345678_n3_r3.pbm", 900, 700},
           {"code25/codabar_A123456B_n3_r3.pbm", 150, 1200}, {"retail/upca_03600029145_m3.pbm", 900, 1200},
           {"code128/c93b_m3.pbm", 150, 1700}, {"retail/ean8_1234567_m3.pbm", 900, 1700}},
          {{"code128/gs1a_m2.pbm", 200, 400}, {"retail/upce_0425261_m2.pbm", 1000, 400},
           {"code128/c128c_m2.pbm", 200, 1400}, {"retail/ean13_590123412345_m2.pbm", 1000, 1400}}}},
        {"datamatrix", 0x200000, "DataMatrix",
         {{{"datamatrix/long_text.pbm", 150, 300}, {"datamatrix/scheme_c40.pbm", 1000, 300},
           {"datamatrix/size_24x24.pbm", 150, 1100}, {"datamatrix/size_16x48.pbm", 1000, 1100},
           {"datamatrix/module_2px.pbm", 150, 1800}, {"datamatrix/scheme_base256.pbm", 1000, 1800}}}},
    };
}

template <class Read>
double MedianMs(int runs, Read read, int& found) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        found = read();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

int LibraryRead(const BitImage& page, std::uint32_t mask) {
    const e2e::Read read = e2e::Recognise(page, {mask, 0, 2, 0, 32});
    return e2e::Decoded(read);
}

// The mixed pages of the all-family mode: one or two symbols of every
// family on text-like clutter.
std::vector<std::vector<Placed>> MixedPages() {
    return {
        {{"code128/c128ab_m3.pbm", 150, 200}, {"pdf417/bytes5.pbm", 950, 200},
         {"datamatrix/long_text.pbm", 150, 700}, {"qrcode/v03_Q.pbm", 1000, 750},
         {"postnet/postnet_12345_s2_r0.pbm", 150, 1300}, {"datamatrix/scheme_c40.pbm", 1000, 1300},
         {"linear/ean13_s2.pbm", 150, 1800}, {"qrcode/mask_0.pbm", 1000, 1850}},
        {{"code25/i25_12345678_n3_r3.pbm", 200, 400}, {"datamatrix/size_24x24.pbm", 1100, 400},
         {"pdf417/byte_s1_c3.pbm", 200, 1200}, {"qrcode/v02_M.pbm", 1100, 1200}},
    };
}

struct FamilyCall {
    const char* Name;
    std::uint32_t Mask;
};
constexpr FamilyCall kFamilyCalls[] = {
    {"linear", 0x7FFFF}, {"pdf417", 0x80000}, {"datamatrix", 0x200000}, {"qrcode", 0x800000}, {"postnet", 0x400000}};

// Every family's reader in turn, one call each: what was found in all.
int LibraryReadAll(const BitImage& page) {
    int found = 0;
    for (const FamilyCall& call : kFamilyCalls) found += LibraryRead(page, call.Mask);
    return found;
}

// Each family's share: its call's median time and what it found.
void PrintShares(const BitImage& page, int runs) {
    std::printf("%-8s %-16s", "", "  per family:");
    for (const FamilyCall& call : kFamilyCalls) {
        int found = 0;
        const double ms = MedianMs(runs, [&] { return LibraryRead(page, call.Mask); }, found);
        std::printf(" %s %.2f ms (%d)", call.Name, ms, found);
    }
    std::printf("\n");
}

#if defined(TALV_HAVE_ZXING)
int ZxingRead(const std::vector<std::uint8_t>& grey, int width, int height, const ZXing::DecodeHints& hints) {
    const ZXing::ImageView view(grey.data(), width, height, ZXing::ImageFormat::Lum);
    int found = 0;
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) found += r.isValid() ? 1 : 0;
    return found;
}
#endif

// Pages given with --page (PBM files, e.g. typeset text made by
// bench/page/make_typeset_pages.sh), read as they are.
std::vector<std::string>& ExtraPages() {
    static std::vector<std::string> files;
    return files;
}

// An empty page, a page of text-like clutter, and the pages given.
std::vector<Page> PlainPages() {
    std::vector<Page> pages;
    pages.push_back({"empty", BitImage(e2e::kA4Width, e2e::kA4Height), 0});
    BitImage clutter(e2e::kA4Width, e2e::kA4Height);
    talv::testing::DrawTextClutter(clutter, 3, 14);
    pages.push_back({"clutter", clutter, 0});
    for (const std::string& file : ExtraPages()) {
        const std::size_t slash = file.find_last_of('/');
        pages.push_back({slash == std::string::npos ? file : file.substr(slash + 1), talv::testing::LoadPbm(file), 0});
    }
    return pages;
}

#if defined(TALV_HAVE_ZXING)
// The page as 8-bit grey for ZXing-C++.
std::vector<std::uint8_t> GreyOf(const BitImage& bits) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(bits.Width) * bits.Height);
    for (int y = 0; y < bits.Height; ++y)
        for (int x = 0; x < bits.Width; ++x) grey[static_cast<std::size_t>(y) * bits.Width + x] = bits.IsBlack(x, y) ? 0 : 255;
    return grey;
}
#endif

// The all-family mode: the library's five calls against ZXing-C++'s one.
void RunAll(int runs) {
    std::vector<Page> pages = PlainPages();
    unsigned seed = 31;
    for (const auto& symbols : MixedPages())
        pages.push_back({"mixed-" + std::to_string(pages.size() - 1), PageWith(symbols, seed++),
                         static_cast<int>(symbols.size())});
    double libTotal = 0, zxTotal = 0;
    for (const Page& page : pages) {
        int libFound = 0;
        const double libMs = MedianMs(runs, [&] { return LibraryReadAll(page.Bits); }, libFound);
        libTotal += libMs;
#if defined(TALV_HAVE_ZXING)
        const std::vector<std::uint8_t> grey = GreyOf(page.Bits);
        ZXing::DecodeHints hints;
        hints.setTryHarder(true).setTryRotate(true).setTryDownscale(false);
        int zxFound = 0;
        const double zxMs = MedianMs(runs, [&] { return ZxingRead(grey, page.Bits.Width, page.Bits.Height, hints); }, zxFound);
        zxTotal += zxMs;
        std::printf("%-8s %-16s %8d %10.2f %8d %10.2f %8d   zxing/lib %.1fx\n", "all", page.Name.c_str(), page.Symbols,
                    libMs, libFound, zxMs, zxFound, zxMs / libMs);
#else
        std::printf("%-8s %-16s %8d %10.2f %8d %10s %8s\n", "all", page.Name.c_str(), page.Symbols, libMs, libFound,
                    "-", "-");
#endif
        PrintShares(page.Bits, runs);
    }
    if (zxTotal > 0)
        std::printf("%-8s %-16s %8s %10.2f %8s %10.2f %8s   zxing/lib %.1fx\n", "all", "all pages", "", libTotal, "",
                    zxTotal, "", zxTotal / libTotal);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 9;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--page") == 0 && i + 1 < argc) {
            ExtraPages().push_back(argv[++i]);
        } else {
            only = argv[i];
        }
    }
    std::printf("%-8s %-16s %8s %10s %8s %10s %8s\n", "family", "page", "symbols", "lib ms", "lib", "zxing ms", "zxing");
    if (only == "all") {
        RunAll(runs);
        return 0;
    }
    for (const Family& family : Families()) {
        if (!only.empty() && only != family.Name) continue;
        std::vector<Page> pages = PlainPages();
        unsigned seed = 11;
        for (const auto& symbols : family.SymbolPages)
            pages.push_back({"symbols-" + std::to_string(pages.size() - 1), PageWith(symbols, seed++),
                             static_cast<int>(symbols.size())});
        double libTotal = 0, zxTotal = 0;
        for (const Page& page : pages) {
            int libFound = 0;
            const double libMs = MedianMs(runs, [&] { return LibraryRead(page.Bits, family.Mask); }, libFound);
            libTotal += libMs;
#if defined(TALV_HAVE_ZXING)
            std::vector<std::uint8_t> grey(static_cast<std::size_t>(page.Bits.Width) * page.Bits.Height);
            for (int y = 0; y < page.Bits.Height; ++y)
                for (int x = 0; x < page.Bits.Width; ++x)
                    grey[static_cast<std::size_t>(y) * page.Bits.Width + x] = page.Bits.IsBlack(x, y) ? 0 : 255;
            ZXing::DecodeHints hints;
            hints.setFormats(ZXing::BarcodeFormatsFromString(family.ZxingFormats)).setTryHarder(true).setTryRotate(true).setTryDownscale(false);
            int zxFound = 0;
            const double zxMs = MedianMs(runs, [&] { return ZxingRead(grey, page.Bits.Width, page.Bits.Height, hints); }, zxFound);
            zxTotal += zxMs;
            std::printf("%-8s %-16s %8d %10.2f %8d %10.2f %8d   zxing/lib %.1fx\n", family.Name, page.Name.c_str(),
                        page.Symbols, libMs, libFound, zxMs, zxFound, zxMs / libMs);
#else
            std::printf("%-8s %-16s %8d %10.2f %8d %10s %8s\n", family.Name, page.Name.c_str(), page.Symbols, libMs,
                        libFound, "-", "-");
#endif
        }
        if (zxTotal > 0)
            std::printf("%-8s %-16s %8s %10.2f %8s %10.2f %8s   zxing/lib %.1fx\n", family.Name, "all pages", "", libTotal,
                        "", zxTotal, "", zxTotal / libTotal);
    }
    return 0;
}
