// Helpers shared by the TIFF writer tests: image records filled by a rule,
// and little-endian reads from a written file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "image/image.h"

namespace talv::tiff::testing {

struct ImageDeleter {
    void operator()(image::ImgHnd* image) const { image::FreeImage(image); }
};
using ImagePtr = std::unique_ptr<image::ImgHnd, ImageDeleter>;

// An image whose byte i of row y is byteAt(y, i), padding bytes included.
inline ImagePtr MakeImage(int width, int height, int bytesPerLine,
                          const std::function<std::uint8_t(int y, int i)>& byteAt) {
    ImagePtr image(image::CreateImage(width, height, bytesPerLine));
    if (image == nullptr) {
        ADD_FAILURE() << "no memory for the image";
        return image;
    }
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < bytesPerLine; ++i) {
            image->Pixels[static_cast<std::size_t>(y) * bytesPerLine + i] = byteAt(y, i);
        }
    }
    return image;
}

// The rows of an image cut to ceil(width / 8) bytes, as the writer stores them.
inline std::vector<std::uint8_t> TightRows(const image::ImgHnd& image) {
    const int rowBytes = (image.Width + 7) / 8;
    std::vector<std::uint8_t> rows;
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* row = image.Pixels + static_cast<std::size_t>(y) * image.BytesPerLine;
        rows.insert(rows.end(), row, row + rowBytes);
    }
    return rows;
}

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool FileExists(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

inline std::uint32_t U16(const std::vector<std::uint8_t>& file, std::size_t at) {
    if (at + 2 > file.size()) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8);
}

inline std::uint32_t U32(const std::vector<std::uint8_t>& file, std::size_t at) {
    if (at + 4 > file.size()) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8 |
           static_cast<std::uint32_t>(file[at + 2]) << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
}

// The value field of directory entry index (0 = the first entry).
inline std::uint32_t EntryValue(const std::vector<std::uint8_t>& file, int index) {
    return U32(file, 10 + 12 * static_cast<std::size_t>(index) + 8);
}

}  // namespace talv::tiff::testing
