// Reading committed linear fixtures end to end: the expected results of a
// fixture folder, the variants a test composes from one small image (turned,
// inverted, on a page of clutter) and a recognition call on a 1-bit image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv::endtoend {

using testing::BitImage;

struct ExpectedResult {
    std::string Name;
    std::string Text;
    int CheckOk = 0;
};

// One fixture: its file (without ".pbm"), the mask to request and every
// result it must give with that mask.
struct FixtureCase {
    std::string Folder;
    std::string File;
    std::uint32_t Mask = 0;
    std::vector<ExpectedResult> Results;
};

// Reads FOLDER/expected.tsv: lines of file, mask (hexadecimal), name, text
// and CheckOk; consecutive lines of one file are one case.
std::vector<FixtureCase> LoadCases(const std::string& folder);
BitImage LoadImage(const FixtureCase& c);

BitImage Turn90(const BitImage& source);
// Turned by a small angle about its centre (nearest pixel, white outside).
BitImage Rotate(const BitImage& source, double degrees);
BitImage Invert(BitImage image);
// Black pixels of part copied onto page at (left, top).
void Paste(BitImage& page, const BitImage& part, int left, int top);
// An A4 page at 200 dpi with rows of clutter text, the symbol (if any)
// pasted at (left, top) with the clutter kept clear of it.
BitImage Page(const BitImage* symbol, int left, int top);

struct Read {
    std::int32_t Code = -1;
    std::vector<BarcodeResult> Results;
};

Read Recognise(const BitImage& image, std::uint32_t mask, std::int32_t orientation, std::int32_t colour);
std::string Describe(const Read& read);

// The results read exactly the expected ones (name, text, CheckOk), each
// once, and nothing else; an empty text when they do, else what differs.
std::string Mismatch(const Read& read, const std::vector<ExpectedResult>& expected);

// What a fixture gives when every linear symbology is requested: UPC-A
// reads as EAN 13 with a leading 0, and a Code 32 result, which needs the
// Code 32 bit without the Code 39 bit, as the six Code 39 characters.
std::vector<ExpectedResult> UnderDefaultMask(const std::vector<ExpectedResult>& results);

// Whether the last character of a Code 39 text is the mod-43 check of the
// others.
bool Code39CheckHolds(const std::string& text);

// The six Code 39 characters of a nine-digit Code 32 number.
std::string Code32Characters(const std::string& digits);

// The image scaled by factor with area averaging, as a scanner's optics and
// a threshold leave it: an output pixel is black when at least threshold of
// the source area under it is black.  top white rows are added above it.
BitImage ScaledByArea(const BitImage& source, double factor, double threshold, int top = 0);

}  // namespace talv::endtoend
