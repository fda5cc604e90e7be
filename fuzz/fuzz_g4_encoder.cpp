// The Group 4 encoder of the debug TIFF files: any 1-bit image is encoded,
// and the code, decoded back by libtiff, must give the image again.
//
// Input: bytes 0-1 width (1..1024), byte 2 height (1..256), then the rows
// (ceil(width / 8) bytes each, a set bit black); missing rows are white.
#include <tiffio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tiff/g4_encoder.h"

namespace {

// A TIFF file in memory for libtiff's client interface.
struct MemoryFile {
    std::vector<std::uint8_t> bytes;
    std::size_t pos = 0;
};

tmsize_t Read(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(n), f->bytes.size() - std::min(f->pos, f->bytes.size()));
    if (count > 0) std::memcpy(buffer, f->bytes.data() + f->pos, count);
    f->pos += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t Write(thandle_t h, void* buffer, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    const auto count = static_cast<std::size_t>(n);
    if (f->pos + count > f->bytes.size()) f->bytes.resize(f->pos + count);
    std::memcpy(f->bytes.data() + f->pos, buffer, count);
    f->pos += count;
    return n;
}

toff_t Seek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    const std::uint64_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->bytes.size() : 0;
    f->pos = static_cast<std::size_t>(base + offset);
    return f->pos;
}

int Close(thandle_t) { return 0; }
toff_t Size(thandle_t h) { return static_cast<MemoryFile*>(h)->bytes.size(); }
int Map(thandle_t, void**, toff_t*) { return 0; }
void Unmap(thandle_t, void*, toff_t) {}

void Silent(const char*, const char*, va_list) {}

TIFF* Open(MemoryFile& file, const char* mode) {
    return TIFFClientOpen("memory", mode, &file, &Read, &Write, &Seek, &Close, &Size, &Map, &Unmap);
}

// Decodes the Group 4 code of a width x height image with libtiff.
bool DecodeWithLibtiff(const std::uint8_t* code, std::uint32_t codeSize, std::int32_t width, std::int32_t height,
                       std::vector<std::uint8_t>& rows) {
    MemoryFile file;
    TIFF* out = Open(file, "w");
    if (out == nullptr) return false;
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    const bool written = TIFFWriteRawStrip(out, 0, const_cast<std::uint8_t*>(code), codeSize) >= 0;
    TIFFClose(out);
    if (!written) return false;
    file.pos = 0;
    TIFF* in = Open(file, "r");
    if (in == nullptr) return false;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    rows.assign(rowBytes * static_cast<std::size_t>(height), 0);
    const tmsize_t got = TIFFReadEncodedStrip(in, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
    TIFFClose(in);
    return got == static_cast<tmsize_t>(rows.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    talv::fuzz::FreshLibrary();
    TIFFSetErrorHandler(&Silent);
    TIFFSetWarningHandler(&Silent);
    const std::int32_t width = 1 + (data[0] | (data[1] << 8)) % 1024;
    const std::int32_t height = 1 + data[2];
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(height), 0);
    std::memcpy(pixels.data(), data + 3, std::min(pixels.size(), size - 3));
    // The padding bits of each row's last byte carry no pixels.
    const auto lastMask = static_cast<std::uint8_t>(0xFF00u >> (width - 8 * (static_cast<std::int32_t>(rowBytes) - 1)));
    for (std::int32_t y = 0; y < height; ++y) pixels[rowBytes * static_cast<std::size_t>(y + 1) - 1] &= lastMask;

    // Room for the worst code: single-pixel runs under a reference row that
    // gives no vertical mode cost up to 6 bits a pixel in horizontal mode.  A
    // fit into the uncompressed size is what the writer needs, so a short
    // buffer must be refused, never overrun (below).
    std::vector<std::uint8_t> code(pixels.size() * 8 + 64);
    const std::uint32_t codeSize =
        talv::tiff::EncodeG4Into(pixels.data(), width, height, code.data(), static_cast<std::uint32_t>(code.size()));
    TALV_FUZZ_CHECK(codeSize > 0 && codeSize <= code.size());
    std::vector<std::uint8_t> rows;
    TALV_FUZZ_CHECK(DecodeWithLibtiff(code.data(), codeSize, width, height, rows));
    for (std::int32_t y = 0; y < height; ++y) rows[rowBytes * static_cast<std::size_t>(y + 1) - 1] &= lastMask;
    TALV_FUZZ_CHECK(rows == pixels);

    // Into the uncompressed size: the same code, or 0 when it does not fit.
    // A code that ends on a byte boundary gets a closing zero byte only where
    // there is room for it.
    std::vector<std::uint8_t> tight(pixels.size() + 1, 0xEE);
    const std::uint32_t tightSize =
        talv::tiff::EncodeG4Into(pixels.data(), width, height, tight.data(), static_cast<std::uint32_t>(pixels.size()));
    TALV_FUZZ_CHECK(tight.back() == 0xEE);
    if (tightSize != 0) {
        const bool closingZeroLeftOut = tightSize + 1 == codeSize && code[tightSize] == 0;
        TALV_FUZZ_CHECK(tightSize == codeSize || closingZeroLeftOut);
        TALV_FUZZ_CHECK(std::memcmp(tight.data(), code.data(), tightSize) == 0);
    } else {
        TALV_FUZZ_CHECK(codeSize > pixels.size());
    }
    return 0;
}
