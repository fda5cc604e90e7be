// TIFF through libtiff, every page of the file.  Bilevel pages (any
// compression libtiff decodes: none, PackBits, CCITT G3/G4, ...) are kept as
// bits; everything else goes through libtiff's RGBA interface and becomes
// grey.
#include "image_loader.h"

#if defined(TALVREAD_HAVE_TIFF)
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#endif

namespace talvread {

#if defined(TALVREAD_HAVE_TIFF)

namespace {

// The state behind the libtiff callbacks. It borrows the caller's bytes, and pos may lie beyond
// size after a seek.
struct MemoryFile {
    const uint8_t* data;
    uint64_t size;
    uint64_t pos;
};

tmsize_t mem_read(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    // Testing pos first also keeps the unsigned subtraction below from wrapping when a seek went
    // past the end.
    if (count <= 0 || file->pos >= file->size)
        return 0;
    // Near the end of the data fewer bytes than asked for are returned, which libtiff sees as a
    // short read.
    uint64_t n = std::min<uint64_t>(uint64_t(count), file->size - file->pos);
    std::memcpy(buffer, file->data + file->pos, std::size_t(n));
    file->pos += n;
    return tmsize_t(n);
}

tmsize_t mem_write(thandle_t, void*, tmsize_t) { return 0; }

toff_t mem_seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    // A backward seek arrives as a huge unsigned offset and works by wrapping: position 10 plus
    // the offset for -4 gives 6.
    uint64_t base = whence == SEEK_CUR ? file->pos : whence == SEEK_END ? file->size : 0;
    // Offsets are unsigned; a position past the end simply reads nothing.
    file->pos = base + offset;
    return file->pos;
}

// Nothing to release, since the bytes belong to the caller of decode_tiff.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->size; }
// Returning 0 tells libtiff that the data cannot be mapped, so it reads through mem_read.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// libtiff reports through process-wide handlers; talvread is single-threaded
// per process, so the last message is simply kept here.
std::string g_last_error;

// Each message replaces the one before, and text beyond 511 characters is cut off.
void keep_error(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    g_last_error = module ? std::string(module) + ": " + text : std::string(text);
}

void ignore_warning(const char*, const char*, va_list) {}

// Adds libtiff's own message when there is one. It fits the failure only because decode_tiff
// clears g_last_error before each page.
std::string tiff_error(const std::string& what) {
    return g_last_error.empty() ? what : what + ": " + g_last_error;
}

std::string read_bilevel(TIFF* tif, uint32_t width, uint32_t height, uint16_t photometric, Page& page) {
    const std::size_t row = (std::size_t(width) + 7) / 8;
    const tmsize_t scanline = TIFFScanlineSize(tif);
    // The copy loop reads row bytes of each line, so a shorter scan line has to be refused here.
    if (scanline <= 0 || std::size_t(scanline) < row)
        return tiff_error("bad TIFF scan line size");
    std::vector<uint8_t> line(static_cast<std::size_t>(scanline));
    page = make_page(int(width), int(height), true);
    // In the library's convention a set bit is white: that is how a
    // min-is-black page stores its bits already.
    const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            return tiff_error("cannot read TIFF row " + std::to_string(y));
        uint8_t* out = page.pixels.data() + std::size_t(y) * page.stride;
        for (std::size_t i = 0; i < row; ++i)
            out[i] = invert ? uint8_t(~line[i]) : line[i];
        // Runs after the inversion, so the padding ends up white for both photometric kinds. For
        // width 13, 0xFF >> 5 = 0x07 sets the last three bits.
        if (width % 8)
            out[row - 1] |= uint8_t(0xFF >> (width % 8));
    }
    return {};
}

// Returns before TIFFRGBAImageBegin has succeeded need no cleanup. After that, errors go through
// reason so that TIFFRGBAImageEnd is reached on every path.
std::string read_rgba(TIFF* tif, uint32_t width, uint32_t height, Page& page) {
    char message[1024] = "";
    if (!TIFFRGBAImageOK(tif, message))
        return std::string("unsupported TIFF page: ") + message;
    TIFFRGBAImage img{};
    if (!TIFFRGBAImageBegin(&img, tif, 0, message))
        return std::string("unsupported TIFF page: ") + message;
    // Makes the first raster row the top one, which the copy into the page relies on; libtiff's
    // default puts the bottom row first. It has to be set between Begin and Get.
    img.req_orientation = ORIENTATION_TOPLEFT;
    page = make_page(int(width), int(height), false);
    // A band of rows at a time keeps the RGBA buffer small for large pages.
    const uint32_t band = std::max<uint32_t>(1, std::min<uint32_t>(height, (1u << 22) / width));
    std::vector<uint32_t> raster(std::size_t(width) * band);
    std::string reason;
    for (uint32_t y = 0; y < height && reason.empty(); y += band) {
        // The last band may be shorter than the buffer.
        const uint32_t rows = std::min(band, height - y);
        img.row_offset = int(y);
        img.col_offset = 0;
        if (!TIFFRGBAImageGet(&img, raster.data(), width, rows)) {
            reason = tiff_error("cannot read TIFF rows from " + std::to_string(y));
            break;
        }
        for (uint32_t r = 0; r < rows; ++r) {
            const uint32_t* in = raster.data() + std::size_t(r) * width;
            uint8_t* out = page.pixels.data() + std::size_t(y + r) * page.stride;
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t p = in[x];
                const unsigned a = TIFFGetA(p);
                const unsigned grey = (299 * TIFFGetR(p) + 587 * TIFFGetG(p) + 114 * TIFFGetB(p) + 500) / 1000;
                out[x] = uint8_t((grey * a + 255 * (255 - a) + 127) / 255);
            }
        }
    }
    TIFFRGBAImageEnd(&img);
    return reason;
}

std::string read_page(TIFF* tif, Page& page) {
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height))
        return "TIFF page without width or length";
    // Has to precede the readers, which cast the dimensions to int and allocate from them.
    if (std::string reason = check_dimensions(width, height); !reason.empty())
        return reason;
    uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    // Asked for without a default, as libtiff has none for this tag and a missing one must be told
    // apart.
    const bool has_photometric = TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    if (!has_photometric)
        photometric = PHOTOMETRIC_MINISWHITE;  // the usual reading of fax files without the tag
    // Scan line reading does not work on tiled files, so tiled bilevel pages take the RGBA path,
    // as do palette, grey and colour pages.
    if (bits == 1 && samples == 1 && !TIFFIsTiled(tif) &&
        (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK))
        return read_bilevel(tif, width, height, photometric, page);
    return read_rgba(tif, width, height, page);
}

}  // namespace

bool have_tiff() { return true; }

// Passes each page to the sink as it is decoded; pages delivered before an error are not taken
// back. An empty string means the whole file was read.
std::string decode_tiff(const uint8_t* data, std::size_t size, const PageSink& sink) {
    // The handlers are installed before opening, because TIFFClientOpen already reports errors
    // through them.
    TIFFSetErrorHandler(keep_error);
    TIFFSetWarningHandler(ignore_warning);
    g_last_error.clear();
    MemoryFile file{data, size, 0};
    // The 'm' in the mode turns memory mapping off. The handle keeps a pointer to file, which
    // therefore has to live until TIFFClose.
    TIFF* tif = TIFFClientOpen("input", "rm", &file, mem_read, mem_write, mem_seek, mem_close, mem_size,
                               mem_map, mem_unmap);
    if (!tif)
        return tiff_error("bad TIFF file");
    std::string reason;
    int pages = 0;
    do {
        if (pages == kMaxPages) {
            reason = "more than " + std::to_string(kMaxPages) + " pages";
            break;
        }
        Page page;
        // Drops any message left from opening the file, so that it is not blamed on this page.
        g_last_error.clear();
        reason = read_page(tif, page);
        if (!reason.empty())
            break;
        float across = 0, down = 0;
        // Set only when both tags are present; otherwise the page keeps its default resolution.
        if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &across) && TIFFGetField(tif, TIFFTAG_YRESOLUTION, &down)) {
            page.x_resolution = across;
            page.y_resolution = down;
        }
        sink(std::move(page));
        ++pages;
        // After this, only TIFFReadDirectory can leave a message. That is how the test behind the
        // loop tells a damaged directory from the normal end of the file, where the call fails
        // silently.
        g_last_error.clear();
    } while (TIFFReadDirectory(tif));
    if (reason.empty() && !g_last_error.empty())
        reason = "bad TIFF directory: " + g_last_error;
    TIFFClose(tif);
    return reason;
}

#else

bool have_tiff() { return false; }

std::string decode_tiff(const uint8_t*, std::size_t, const PageSink&) {
    return "this talvread was built without TIFF support";
}

#endif

}  // namespace talvread
