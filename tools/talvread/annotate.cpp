/*
 * Draws recognition results onto a copy of a page and saves it as a palette PNG. annotate_page
 * turns the page's bits into ink numbers, traces the four sides of each symbol and sets a label
 * beside it. All drawing ends in Picture::set, which drops pixels off the page, so the drawing
 * code need not clip. write_png passes the ink bytes to libpng with kPalette as the colour map, so
 * the order of Ink and of kPalette must agree.
 */
#include "annotate.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "annotate_font.h"

#if defined(TALVREAD_HAVE_PNG)
#include <png.h>
#endif

namespace talvread {

// Unlike set, this does not check its arguments: x and y must lie inside the picture.
Rgb Picture::at(int x, int y) const {
    return kPalette[inks[std::size_t(y) * std::size_t(width) + std::size_t(x)]];
}

void Picture::set(int x, int y, Ink ink) {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    inks[std::size_t(y) * std::size_t(width) + std::size_t(x)] = uint8_t(ink);
}

namespace {

constexpr std::size_t kMaxLabel = 48;

void dot(Picture& picture, int64_t x, int64_t y, Ink ink) {
    // 3 / 2 = 1, so each point becomes a 3 by 3 square reaching one pixel to either side of the
    // line.
    constexpr int half = kOutlineWidth / 2;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
            picture.set(int(x + dx), int(y + dy), ink);
}

// Bresenham's line.  The corners come from the library and may lie off the
// page; they are held near it so that a wild value costs no long walk.
void line(Picture& picture, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Ink ink) {
    // On a 600 by 800 page reach is 1400, so coordinates stay within -1400 to 2800 and a side
    // takes at most 4200 steps.
    const int64_t reach = int64_t(picture.width) + picture.height;
    auto hold = [&](int64_t v) { return std::clamp<int64_t>(v, -reach, 2 * reach); };
    x0 = hold(x0), y0 = hold(y0), x1 = hold(x1), y1 = hold(y1);
    // dy is kept negative so that one error term serves both axes. From (0,0) to (3,1), dx is 3,
    // dy is -1 and error starts at 2; the dots fall on (0,0), (1,0), (2,1) and (3,1).
    const int64_t dx = std::llabs(x1 - x0), dy = -std::llabs(y1 - y0);
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int64_t error = dx + dy;
    for (;;) {
        dot(picture, x0, y0, ink);
        if (x0 == x1 && y0 == y1)
            return;
        // Taken once, before either branch changes error, so that both tests see the same value
        // and one pass can step diagonally.
        const int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

std::string label_of(const Found& found) {
    std::string label = (found.name.empty() ? std::string("undecoded") : found.name) + ": " + found.text;
    // 45 bytes and three dots make exactly 48.
    if (label.size() > kMaxLabel)
        label = label.substr(0, kMaxLabel - 3) + "...";
    // label indexes kGlyphs with c - 0x20, so this step holds the index within 0 to 94. Bytes from
    // 0x80 up are replaced whether char is signed or not; a two-byte UTF-8 character becomes two
    // question marks.
    for (char& c : label)
        if (c < 0x20 || c > 0x7E)
            c = '?';
    return label;
}

// The symbol's name and text on a white band above the symbol, or below it
// where the page has no room above.
void label(Picture& picture, const Found& found, Ink ink) {
    const std::string text = label_of(found);
    const int scale = picture.width >= 600 ? 2 : 1;
    const int cell_w = (kGlyphColumns + 1) * scale, cell_h = (kGlyphRows + 2) * scale;
    const int text_w = int(text.size()) * cell_w + scale;
    int64_t min_x = found.corners[0], min_y = found.corners[1], max_y = found.corners[1];
    for (int c = 1; c < 4; ++c) {
        min_x = std::min<int64_t>(min_x, found.corners[2 * c]);
        min_y = std::min<int64_t>(min_y, found.corners[2 * c + 1]);
        max_y = std::max<int64_t>(max_y, found.corners[2 * c + 1]);
    }
    int64_t top = min_y - kOutlineWidth - cell_h;
    if (top < 0)
        top = max_y + kOutlineWidth;
    // Where neither side has room, the band is moved onto the page and covers part of the symbol.
    // The inner max matters when the page is smaller than the band: std::clamp requires an upper
    // bound not below the lower one.
    top = std::clamp<int64_t>(top, 0, std::max(0, picture.height - cell_h));
    const int64_t left = std::clamp<int64_t>(min_x, 0, std::max(0, picture.width - text_w));
    for (int y = 0; y < cell_h; ++y)
        for (int x = 0; x < text_w; ++x)
            picture.set(int(left + x), int(top + y), Ink::White);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Glyphs are stored by column with bit 0 as the top row; each set bit is drawn as a block
        // of scale by scale pixels.
        const auto& glyph = kGlyphs[std::size_t(text[i] - 0x20)];
        for (int column = 0; column < kGlyphColumns; ++column)
            for (int row = 0; row < kGlyphRows; ++row)
                if (glyph[std::size_t(column)] & (1 << row))
                    for (int sy = 0; sy < scale; ++sy)
                        for (int sx = 0; sx < scale; ++sx)
                            picture.set(int(left + int(i) * cell_w + scale + column * scale + sx),
                                        int(top + scale + row * scale + sy), ink);
    }
}

}  // namespace

Picture annotate_page(const Page& page, const std::vector<Found>& results) {
    Picture picture;
    picture.width = page.width;
    picture.height = page.height;
    picture.inks.resize(std::size_t(page.width) * std::size_t(page.height));
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            picture.set(x, y, page.black(x, y) ? Ink::Black : Ink::White);
    // Candidates first, so that a decoded symbol's outline lies on top.
    for (bool decoded : {false, true}) {
        for (const Found& found : results) {
            if ((found.symbology != 0) != decoded)
                continue;
            const Ink ink = decoded ? Ink::Decoded : Ink::Candidate;
            for (int c = 0; c < 4; ++c) {
                // Corner 3 is joined to corner 0 again, which closes the outline.
                const int n = (c + 1) % 4;
                line(picture, found.corners[2 * c], found.corners[2 * c + 1], found.corners[2 * n],
                     found.corners[2 * n + 1], ink);
            }
            label(picture, found, ink);
        }
    }
    return picture;
}

std::string annotation_path(const std::string& dir, const std::string& input, int page) {
    std::string name = input == "-" ? std::string("stdin") : input;
    // Repeated prefixes go too: "././a/b.tif" becomes "a/b.tif" and ends up as "a_b.tif-p1.png"
    // for page 1.
    while (name.rfind("./", 0) == 0)
        name.erase(0, 2);
    // If the name holds nothing but separators, the search gives npos and everything is erased;
    // the fallback name below covers that.
    name.erase(0, name.find_first_not_of("/\\"));
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    if (name.empty())
        name = "page";
    return dir + "/" + name + "-p" + std::to_string(page) + ".png";
}

#if defined(TALVREAD_HAVE_PNG)

std::string write_png(const Picture& picture, const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = std::size(kPalette);
    uint8_t colormap[std::size(kPalette) * 3];
    for (std::size_t i = 0; i < std::size(kPalette); ++i) {
        colormap[3 * i] = kPalette[i].r;
        colormap[3 * i + 1] = kPalette[i].g;
        colormap[3 * i + 2] = kPalette[i].b;
    }
    // With one byte per pixel the row stride equals the width, and the inks can be written without
    // conversion.
    if (!png_image_write_to_file(&image, path.c_str(), 0, picture.inks.data(), png_int_32(picture.width),
                                 colormap)) {
        std::string reason = std::string("cannot write ") + path + ": " + image.message;
        png_image_free(&image);
        return reason;
    }
    return {};
}

#else

std::string write_png(const Picture&, const std::string& path) {
    return "cannot write " + path + ": this talvread was built without PNG support";
}

#endif

}  // namespace talvread
