// Reads a written TIFF file back with libtiff (only for *_libtiff_test.cpp).
#pragma once

#include <tiffio.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace talv::tiff::testing {

struct ReadBack {
    bool Opened = false;
    bool RowsRead = false;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint16_t Compression = 0;
    std::uint16_t Photometric = 0;
    std::uint64_t StripBytes = 0;
    std::vector<std::uint8_t> Rows;  // ceil(width / 8) bytes per row
    std::string Errors;
};

inline std::string& LibtiffErrors() {
    static std::string errors;
    return errors;
}

inline void CollectLibtiffError(const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    LibtiffErrors() += std::string(module != nullptr ? module : "") + ": " + text + "\n";
}

// Reads the header fields and, when the strip is not empty, every row.
inline ReadBack ReadWithLibtiff(const std::string& path) {
    // The writer adds fields that libtiff does not expect in every file
    // (T4Options beside Group 4, for one); it warns about them.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(&CollectLibtiffError);
    LibtiffErrors().clear();
    ReadBack result;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (tif == nullptr) {
        result.Errors = LibtiffErrors();
        return result;
    }
    result.Opened = true;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &result.Width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &result.Height);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &result.Compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &result.Photometric);
    std::uint64_t* counts = nullptr;
    if (TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) == 1 && counts != nullptr) result.StripBytes = counts[0];
    const std::size_t rowBytes = (result.Width + 7) / 8;
    if (result.StripBytes > 0 && static_cast<std::size_t>(TIFFScanlineSize(tif)) == rowBytes) {
        result.Rows.resize(rowBytes * result.Height);
        result.RowsRead = true;
        for (std::uint32_t y = 0; y < result.Height; ++y) {
            if (TIFFReadScanline(tif, result.Rows.data() + rowBytes * y, y, 0) < 0) {
                result.RowsRead = false;
                break;
            }
        }
    }
    TIFFClose(tif);
    result.Errors = LibtiffErrors();
    return result;
}

// Compares rows of ceil(width / 8) bytes, ignoring the padding bits of each
// row's last byte; returns the first differing row or -1.
inline long FirstDifferentRow(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                              std::uint32_t width, std::uint32_t height) {
    const std::size_t rowBytes = (width + 7) / 8;
    if (a.size() < rowBytes * height || b.size() < rowBytes * height) return 0;
    const auto lastMask = static_cast<std::uint8_t>(0xFF00u >> (width - 8 * (rowBytes - 1)));
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* ra = a.data() + rowBytes * y;
        const std::uint8_t* rb = b.data() + rowBytes * y;
        for (std::size_t i = 0; i + 1 < rowBytes; ++i) {
            if (ra[i] != rb[i]) return static_cast<long>(y);
        }
        if (((ra[rowBytes - 1] ^ rb[rowBytes - 1]) & lastMask) != 0) return static_cast<long>(y);
    }
    return -1;
}

}  // namespace talv::tiff::testing
