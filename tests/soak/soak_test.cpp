// Many recognition calls in one process over the committed fixtures and
// random images, every reader and both record layouts: each call must hand
// back every tracked block it took and leave sound records, and the
// process's resident memory must stay flat once warmed up.
//
// TALV_SOAK_CALLS sets the number of calls (the suite's default is small;
// CI runs 100 000 as a step of its own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/record_checks.h"
#include "runtime/tracked_alloc.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

constexpr std::uint32_t kLinear = 0;
constexpr std::uint32_t kPdf417 = 0x80000;
constexpr std::uint32_t kDataMatrix = 0x200000;
constexpr std::uint32_t kPostNet = 0x400000;
constexpr std::uint8_t kSentinel = 0xA5;

struct Page {
    testing::BitImage Image;
    std::uint32_t Mask = kLinear;
};

// The fixtures, each with the reader of its folder.
std::vector<Page> FixturePages() {
    std::vector<Page> pages;
    const std::filesystem::path root = TALV_FIXTURE_DIR;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".pbm") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string folder = file.parent_path().filename().string();
        Page page;
        page.Image = testing::LoadPbm(file.string());
        page.Mask = folder == "pdf417" ? kPdf417 : folder == "datamatrix" ? kDataMatrix
                  : folder == "postnet" ? kPostNet : kLinear;
        pages.push_back(std::move(page));
    }
    return pages;
}

// Noise of a random density, or random bars, on a small page.
testing::BitImage RandomImage(std::mt19937& random) {
    const int width = 8 + static_cast<int>(random() % 160);
    const int height = 1 + static_cast<int>(random() % 120);
    testing::BitImage image(width, height);
    const unsigned kind = random() % 3;
    const unsigned density = 1 + random() % 60;
    std::vector<int> bars(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) bars[static_cast<std::size_t>(x)] = (random() % 3) == 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool black = kind == 0 ? random() % 100 < density
                             : kind == 1 ? bars[static_cast<std::size_t>(x)] != 0
                                         : ((x / 3 + y / 3) % 2) == 0;
            if (black) image.SetBlack(x, y);
        }
    }
    return image;
}

// AddressSanitizer holds freed blocks in its quarantine, so resident memory
// grows there by design.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kQuarantine = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kQuarantine = true;
#else
constexpr bool kQuarantine = false;
#endif
#else
constexpr bool kQuarantine = false;
#endif

// Resident pages of the process, or -1 where /proc is missing.
long ResidentKilobytes() {
    if (kQuarantine) return -1;
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr) return -1;
    long size = 0;
    long resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    return read == 2 ? resident * 4 : -1;
}

long SoakCalls() {
    const char* text = std::getenv("TALV_SOAK_CALLS");
    const long calls = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return calls > 0 ? calls : 5000;
}

// One call as a host makes it; returns what is wrong, or null.
const char* OneCall(const testing::BitImage& image, std::uint32_t mask, bool compact, std::int32_t capacity,
                    std::int32_t showAll) {
    BarcodeRequest request{};
    request.ImageWidth = image.Width;
    request.ImageHeight = image.Height;
    request.ImageBytesPerLine = image.BytesPerLine;
    request.ImagePixels = image.Pixels.data();
    request.ImageBitsPerPixel = 1;
    request.SymbologyMask = mask;
    request.ResultCapacity = capacity;
    request.ShowAll = showAll;
    const std::size_t recordSize = compact ? sizeof(BarcodeResultCompact) : sizeof(BarcodeResult);
    std::vector<std::uint8_t> results(static_cast<std::size_t>(capacity) * recordSize, kSentinel);
    if (!compact) {
        const std::int32_t selector = 3;
        std::memcpy(results.data(), &selector, sizeof selector);
    }
    const std::size_t blocks = runtime::TrackedLiveBlocks();
    if (TALV_ProcessBarcode(&request, results.data()) != TALV_OK) return "the call failed";
    if (runtime::TrackedLiveBlocks() != blocks) return "tracked blocks left behind";
    fuzz::CallShape shape;
    shape.Width = image.Width;
    shape.Height = image.Height;
    shape.Capacity = capacity;
    shape.Compact = compact;
    shape.ShowAll = showAll == 1;
    shape.Sentinel = kSentinel;
    return fuzz::CheckRecords(request, results.data(), shape);
}

using Soak = testing::LibraryTest;

TEST_F(Soak, ManyCallsReleaseEverythingAndKeepMemoryFlat) {
    const std::vector<Page> pages = FixturePages();
    ASSERT_FALSE(pages.empty());
    const long calls = SoakCalls();
    std::mt19937 random(20261225);
    long warmResident = -1;
    long peakResident = 0;
    int failures = 0;
    for (long i = 0; i < calls && failures < 5; ++i) {
        const bool compact = (i & 1) != 0;
        const std::int32_t capacity = static_cast<std::int32_t>(1 + i % 8);
        const std::int32_t showAll = (i % 5) == 0 ? 1 : 0;
        const char* problem = nullptr;
        if (i % 4 == 3) {
            static constexpr std::uint32_t kMasks[4] = {kLinear, kPdf417, kDataMatrix, kPostNet};
            const testing::BitImage image = RandomImage(random);
            problem = OneCall(image, kMasks[random() % 4], compact, capacity, showAll);
        } else {
            const Page& page = pages[static_cast<std::size_t>(i) % pages.size()];
            // Now and then a two-dimensional page goes to the linear reader.
            const std::uint32_t mask = (i % 7) == 0 ? kLinear : page.Mask;
            problem = OneCall(page.Image, mask, compact, capacity, showAll);
        }
        if (problem != nullptr) {
            ADD_FAILURE() << "call " << i << ": " << problem;
            ++failures;
        }
        // Warm once every fixture has been seen twice.
        if (i == std::min<long>(calls - 1, static_cast<long>(2 * pages.size()))) warmResident = ResidentKilobytes();
        if (i > static_cast<long>(2 * pages.size()) && i % 256 == 0) {
            peakResident = std::max(peakResident, ResidentKilobytes());
        }
    }
    const long finalResident = ResidentKilobytes();
    peakResident = std::max(peakResident, finalResident);
    std::printf("soak: %ld calls, resident %ld KB warm, %ld KB peak, %ld KB at the end\n", calls, warmResident,
                peakResident, finalResident);
    if (warmResident < 0) GTEST_SKIP() << "resident memory not measured (no /proc/self/statm, or a quarantine)";
    // Flat: what the allocator keeps for reuse, not a growth per call.
    EXPECT_LE(peakResident - warmResident, 8 * 1024) << "resident memory grew after warm-up";
}

}  // namespace
}  // namespace talv
