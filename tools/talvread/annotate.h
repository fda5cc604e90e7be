// --annotate: a page as an RGB picture with every found symbol's outline and
// text drawn on it, written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "recognize.h"

namespace talvread {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The four inks of a picture.  Decoded symbols are outlined in red,
// undecoded linear candidates (shown with --show-all) in blue.
enum class Ink : uint8_t { Black, White, Decoded, Candidate };
constexpr Rgb kPalette[] = {{0, 0, 0}, {255, 255, 255}, {220, 0, 0}, {0, 80, 255}};
constexpr Rgb kDecodedColour = kPalette[int(Ink::Decoded)];
constexpr Rgb kCandidateColour = kPalette[int(Ink::Candidate)];
// Outlines are this many pixels wide, centred on the corner-to-corner line.
constexpr int kOutlineWidth = 3;

// One ink per pixel (written as a palette PNG): a third of the memory of
// RGB on a large page.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> inks;  // one per pixel, rows top down

    Rgb at(int x, int y) const;
    void set(int x, int y, Ink ink);  // outside the picture: nothing
};

// The 1-bit page in black and white with the results drawn on it.
Picture annotate_page(const Page& page, const std::vector<Found>& results);

// The file a page's picture goes to: DIR/NAME-pPAGE.png, NAME being the
// input path with its separators turned into '_' (standard input: "stdin").
std::string annotation_path(const std::string& dir, const std::string& input, int page);

// Writes the picture; returns an empty string or the reason it failed.
std::string write_png(const Picture& picture, const std::string& path);

}  // namespace talvread
