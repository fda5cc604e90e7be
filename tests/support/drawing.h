// A small drawing kit for linear-code fixtures the encoders cannot make:
// bars and spaces of any pixel widths, rotated by any angle, black on white
// or inverted, with optional ink spread and pixel noise; and text-like
// clutter for false-positive tests.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "image/image.h"
#include "support/library_fixture.h"

namespace talv::testing {

struct DrawnPoint {
    double X = 0.0;
    double Y = 0.0;
};

struct BarPattern {
    std::vector<double> Widths;  // pixels, bar first, alternating
    double BarLength = 60.0;     // extent along the bars, pixels
    // Reading direction (first bar to last) in degrees, counter-clockwise
    // with y pointing up, as the engine measures angles.
    double AngleDeg = 0.0;
    // Centre of the code; negative values put it a quarter pixel right of
    // and below the image centre.
    double CenterX = -1.0;
    double CenterY = -1.0;
};

struct DrawOptions {
    int Width = 400;
    int Height = 200;
    bool Inverted = false;   // white bars on black
    double InkSpread = 0.0;  // pixels added to every bar (taken from the spaces)
    double Noise = 0.0;      // probability of flipping a pixel
    unsigned Seed = 1;
};

// Width list from module digits ("211214...") times the module width.
std::vector<double> ModuleWidths(const std::string& digits, double module);

// A fresh image with the pattern drawn on it.
BitImage DrawBars(const BarPattern& pattern, const DrawOptions& options);
// Draws the pattern onto an existing image (bars black, or white when inverted).
void DrawBarsOnto(BitImage& image, const BarPattern& pattern, bool inverted = false, double inkSpread = 0.0);

// The corners of the drawn code: first-bar end at the top of the bars when
// unrotated, then clockwise (first bar bottom, last bar bottom, last bar top
// in the unrotated picture).
std::array<DrawnPoint, 4> CodeCorners(const BarPattern& pattern, int imageWidth, int imageHeight);

// Flips pixels at random with the given probability.
void AddNoise(BitImage& image, double probability, unsigned seed);

// Rows of short strokes and blobs of about glyphHeight pixels, like printed
// text, over the whole image.
void DrawTextClutter(BitImage& image, unsigned seed, int glyphHeight = 14);

// A record that views the pixels of the image without owning them; never
// pass it to FreeImage.
image::ImgHnd ViewOf(BitImage& image);

}  // namespace talv::testing
