// A test fixture that starts every test from a freshly loaded library and
// captures what the platform layer would show or print.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "talvbarcd.h"

namespace talv::testing {

struct Captured {
    std::vector<std::string> MessageBoxes;  // "caption: text"
    std::vector<std::string> DebugLines;
};

// The capture of the running test.
Captured& Capture();

// Every test runs in an empty directory of its own, so the files a call
// writes to the working directory (debug dumps, result lists) never meet
// another test's when ctest runs them side by side.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Captured& captured() { return Capture(); }

private:
    std::filesystem::path previousDirectory_;
    std::filesystem::path scratchDirectory_;
};

// A 1-bit image as the library takes it: rows of BytesPerLine bytes, a set
// bit white.
struct BitImage {
    int Width = 0;
    int Height = 0;
    int BytesPerLine = 0;
    std::vector<unsigned char> Pixels;

    BitImage() = default;
    BitImage(int width, int height, int bytesPerLine = 0);
    void SetBlack(int x, int y);
    bool IsBlack(int x, int y) const;
};

// Reads a PBM file (P1 or P4); in PBM a 1 bit is black, so the bits are
// complemented into the library's convention.  Fails the test on error.
BitImage LoadPbm(const std::string& path);

// Path of a committed fixture.
std::string FixturePath(const std::string& relative);

// Sets the black pixels of part on page with its top-left corner at (left,
// top); what falls outside the page is clipped.
void PasteImage(BitImage& page, const BitImage& part, int left, int top);

// One recognition call on the image as a host makes it, with full result
// records.  The results are cut to the count the call reported.
struct Recognition {
    std::uint32_t Mask = 0;
    std::int32_t BarColour = 0;
    std::int32_t Orientation = 0;
    std::int32_t Capacity = 8;
    std::int32_t ShowAll = 0;
};
struct Recognised {
    std::int32_t Code = -1;
    std::vector<BarcodeResult> Results;
};
Recognised RecogniseImage(const BitImage& image, const Recognition& how);

}  // namespace talv::testing
