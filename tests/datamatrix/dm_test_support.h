// Helpers of the DataMatrix tests: the fixture manifest, image transforms and
// a recognition call restricted to DataMatrix.
#pragma once

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv::testing {

struct DmFixture {
    std::string Name;
    int ModuleSize = 0;
    std::string Text;  // expected bytes
};

std::vector<DmFixture> LoadDmManifest();
const DmFixture& DmFixtureNamed(const std::string& name);
BitImage LoadDmFixture(const std::string& name);

BitImage RotateQuarter(const BitImage& image);  // 90 degrees clockwise
BitImage Inverted(const BitImage& image);
// Copies the black pixels of source into page with its top-left corner at
// (x, y), clipped to the page.
void Paste(BitImage& page, const BitImage& source, int x, int y);

struct InkBox {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;  // inclusive, of the black pixels
};
InkBox BlackBox(const BitImage& image);

// An A4 page at 200 dpi of text-like clutter (its letters include L, C, F
// and T shapes); with symbols, eight fixtures turned by various angles on
// white patches among the text, named by ClutterPageSymbols.
BitImage DmClutterPage(bool withSymbols);
std::vector<std::string> ClutterPageSymbols();

// Runs TALV_ProcessBarcode with mask 0x200000 and returns the results.
std::vector<BarcodeResult> ReadDataMatrixSymbols(const BitImage& image, int barColour, int capacity = 8);

std::string ResultText(const BarcodeResult& result);

}  // namespace talv::testing
