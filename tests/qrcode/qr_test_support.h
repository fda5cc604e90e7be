// Helpers of the QR Code tests: the fixture manifest, image distortions and
// a recognition call restricted to QR Code.
#pragma once

#include <string>
#include <vector>

#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv::testing {

struct QrFixture {
    std::string Name;
    bool Micro = false;
    int Version = 0;
    char Level = 'L';
    std::string Extra;  // ECI value, "gs1", "sa:position/total/parity" or "-"
    std::string Text;   // expected bytes
};

std::vector<QrFixture> LoadQrManifest();
const QrFixture& QrFixtureNamed(const std::string& name);
BitImage LoadQrFixture(const std::string& name);

// The image through a projective map: out maps output pixel centres to
// source coordinates (row-major 3 x 3), on a canvas of width x height.
BitImage Project(const BitImage& source, const double (&out)[9], int width, int height);
// Every pixel repeated factor times in both directions.
BitImage Scaled(const BitImage& source, int factor);
// Left and right exchanged.
BitImage Mirrored(const BitImage& source);
// The far side (right) shrunk to shrink times the near side's height, like
// a page photographed at an angle.
BitImage Tilted(const BitImage& source, double shrink);
// Ink grown (positive) or shrunk (negative) by one pixel towards the right
// and the bottom.
BitImage Spread(const BitImage& source, int pixels);
// A filled square of the given colour over the image centre, side pixels wide.
void Blot(BitImage& image, int side, bool black);

// Runs TALV_ProcessBarcode with mask 0x800000 and returns the results.
std::vector<BarcodeResult> ReadQrSymbols(const BitImage& image, int barColour = 2, int capacity = 8);
std::string QrResultText(const BarcodeResult& result);

}  // namespace talv::testing
