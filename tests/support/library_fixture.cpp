/*
 * Gives each test of the fixture a reset library and an empty working directory, and offers
 * helpers that build, load, paste and recognise 1-bit images. SetUp installs hooks that append to
 * one shared capture record; TearDown takes them out, resets the library again and leaves the
 * scratch directory before deleting it. Images keep a set bit for white, so drawing black clears a
 * bit and the PBM loader converts to that sense. RecogniseImage turns an image and its options
 * into one library call.
 */
#include "support/library_fixture.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "interface/test_reset.h"

namespace talv::testing {

namespace {

// The capture functions take no context argument, so they reach their record through this one
// object. SetUp assigns a fresh value into it, so a reference from Capture() stays valid across
// tests.
Captured g_captured;

void CaptureMessageBox(const char* text, const char* caption) {
    g_captured.MessageBoxes.push_back(std::string(caption) + ": " + text);
}

void CaptureDebug(const char* text) {
    g_captured.DebugLines.emplace_back(text);
}

}  // namespace

Captured& Capture() {
    return g_captured;
}

void LibraryTest::SetUp() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("talv-") + test->test_suite_name() + "." + test->name();
    // Parameterised tests have '/' in their names, which would otherwise split the path into
    // nested directories.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
    }
    // The build's own directory is in the name too: several builds may run
    // their suites at once.
    previousDirectory_ = std::filesystem::current_path();
    name += "-" + std::to_string(std::hash<std::string>{}(previousDirectory_.string()) % 1000000007u);
    scratchDirectory_ = std::filesystem::temp_directory_path() / name;
    // A run that ended before TearDown leaves a directory of the same name behind, so old files
    // are cleared first.
    std::filesystem::remove_all(scratchDirectory_);
    std::filesystem::create_directories(scratchDirectory_);
    std::filesystem::current_path(scratchDirectory_);
    api::ResetLibraryStateForTesting();
    g_captured = Captured{};
    platform::Hooks hooks;
    hooks.MessageBox = &CaptureMessageBox;
    hooks.DebugOutput = &CaptureDebug;
    platform::SetHooks(hooks);
}

void LibraryTest::TearDown() {
    platform::SetHooks(platform::Hooks{});
    api::ResetLibraryStateForTesting();
    std::error_code ignored;
    // The process must leave the scratch directory first, because some platforms refuse to delete
    // the current one. The error-code overloads keep a failed cleanup from throwing.
    std::filesystem::current_path(previousDirectory_, ignored);
    std::filesystem::remove_all(scratchDirectory_, ignored);
}

// A stride of zero or less selects the smallest one: width 10 gives (10 + 7) / 8 = 2 bytes.
// BytesPerLine is declared before Pixels and so is ready when the buffer is sized.
BitImage::BitImage(int width, int height, int bytesPerLine)
    : Width(width), Height(height), BytesPerLine(bytesPerLine > 0 ? bytesPerLine : (width + 7) / 8),
      Pixels(static_cast<std::size_t>(BytesPerLine) * height, 0xFF) {}

// The leftmost pixel is the highest bit: x = 10 clears 0x20 in byte 1. The coordinates must lie
// inside the image.
void BitImage::SetBlack(int x, int y) {
    Pixels[static_cast<std::size_t>(y) * BytesPerLine + x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
}

bool BitImage::IsBlack(int x, int y) const {
    return (Pixels[static_cast<std::size_t>(y) * BytesPerLine + x / 8] & (0x80 >> (x % 8))) == 0;
}

BitImage LoadPbm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    std::string magic;
    in >> magic;
    auto next = [&in]() {
        int value = 0;
        while (in >> std::ws && in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
        }
        in >> value;
        return value;
    };
    const int width = next();
    const int height = next();
    BitImage image(width, height);
    if (magic == "P4") {
        // Exactly one whitespace byte separates the height from the P4 pixels. Skipping more would
        // swallow pixel bytes that happen to look like whitespace.
        in.get();
        const int rowBytes = (width + 7) / 8;
        for (int y = 0; y < height; ++y) {
            in.read(reinterpret_cast<char*>(&image.Pixels[static_cast<std::size_t>(y) * image.BytesPerLine]), rowBytes);
        }
        for (auto& byte : image.Pixels) byte = static_cast<unsigned char>(~byte);
    } else if (magic == "P1") {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                char c = 0;
                while (in.get(c) && c != '0' && c != '1') {
                }
                if (c == '1') image.SetBlack(x, y);
            }
        }
    } else {
        ADD_FAILURE() << path << ": not a PBM file";
    }
    // A file that ends exactly with its last pixel passes, since only a read that comes up short
    // sets the fail bit.
    EXPECT_FALSE(in.fail()) << "truncated " << path;
    return image;
}

void PasteImage(BitImage& page, const BitImage& part, int left, int top) {
    for (int y = 0; y < part.Height; ++y) {
        const int py = top + y;
        if (py < 0 || py >= page.Height) continue;
        for (int x = 0; x < part.Width; ++x) {
            const int px = left + x;
            if (px < 0 || px >= page.Width) continue;
            if (part.IsBlack(x, y)) page.SetBlack(px, py);
        }
    }
}

Recognised RecogniseImage(const BitImage& image, const Recognition& how) {
    BarcodeRequest request{};
    request.ImageWidth = image.Width;
    request.ImageHeight = image.Height;
    request.ImageBytesPerLine = image.BytesPerLine;
    request.ImagePixels = image.Pixels.data();
    request.ImageBitsPerPixel = 1;
    request.SymbologyMask = how.Mask;
    request.BarColour = how.BarColour;
    request.Orientation = how.Orientation;
    request.ResultCapacity = how.Capacity;
    request.ShowAll = how.ShowAll;
    Recognised recognised;
    // One record exists even for capacity 0, because the layout number is written into the first
    // one before the call.
    recognised.Results.assign(static_cast<std::size_t>(std::max(how.Capacity, 1)), BarcodeResult{});
    const std::int32_t fullLayout = 3;
    std::memcpy(recognised.Results.data(), &fullLayout, sizeof fullLayout);
    recognised.Code = TALV_ProcessBarcode(&request, recognised.Results.data());
    // The reported count is held between 0 and the capacity: a count of 11 with capacity 8 keeps 8
    // records, and a negative count keeps none.
    recognised.Results.resize(static_cast<std::size_t>(std::clamp(request.ResultCount, 0, std::max(how.Capacity, 0))));
    return recognised;
}

std::string FixturePath(const std::string& relative) {
    return std::string(TALV_FIXTURE_DIR) + "/" + relative;
}

}  // namespace talv::testing
