/*
 * Brings a whole input into memory and hands it to the decoder that its leading bytes call for;
 * the file name plays no part in that choice. read_input fills the buffer, and decode_image then
 * matches signatures and passes the caller's sink on to one decoder. Failures travel as text: an
 * empty string from read_input means success, and decode_image returns the decoder's own result.
 * Each optional format is recognised before its have_ function is asked, so a missing decoder gets
 * its own message.
 */
#include "image_loader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace talvread {

namespace {

// unique_ptr calls this only for a non-null file, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A short fread means end of input or an error, and ferror tells them apart. After a failure,
// bytes keeps what was read so far.
std::string read_stream(std::FILE* file, std::vector<uint8_t>& bytes) {
    bytes.clear();
    uint8_t chunk[65536];
    for (;;) {
        std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        if (got > 0) {
            // Checked before appending, so the buffer never grows past the limit.
            if (bytes.size() + got > kMaxInputBytes)
                return "input is larger than " + std::to_string(kMaxInputBytes >> 20) + " MB";
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        if (got < sizeof chunk) {
            if (std::ferror(file))
                return std::string("read error: ") + std::strerror(errno);
            return {};
        }
    }
}

// The length is passed in because some signatures contain zero bytes, which strlen would stop at.
bool starts_with(const std::vector<uint8_t>& bytes, const char* magic, std::size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), magic, length) == 0;
}

}  // namespace

std::string read_input(const std::string& path, std::vector<uint8_t>& bytes) {
    if (path == "-")
        return read_stream(stdin, bytes);
    // With an error code the test does not throw; a path that does not exist yields false and gets
    // its message from fopen below.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return "is a directory";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::strerror(errno);
    return read_stream(file.get(), bytes);
}

std::string decode_image(const std::vector<uint8_t>& bytes, const PageSink& sink) {
    if (bytes.empty())
        return "empty file";
    if (bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6')
        return decode_pnm(bytes.data(), bytes.size(), sink);
    if (starts_with(bytes, "\x89PNG\r\n\x1a\n", 8)) {
        if (!have_png())
            return "PNG file, but this talvread was built without PNG support";
        return decode_png(bytes.data(), bytes.size(), sink);
    }
    // II marks little-endian and MM big-endian files; '*' (42) is classic TIFF, '+' (43) BigTIFF.
    if (starts_with(bytes, "II*\0", 4) || starts_with(bytes, "MM\0*", 4) ||
        starts_with(bytes, "II+\0", 4) || starts_with(bytes, "MM\0+", 4)) {
        if (!have_tiff())
            return "TIFF file, but this talvread was built without TIFF support";
        return decode_tiff(bytes.data(), bytes.size(), sink);
    }
    if (starts_with(bytes, "\xff\xd8\xff", 3)) {
        if (!have_jpeg())
            return "JPEG file, but this talvread was built without JPEG support";
        return decode_jpeg(bytes.data(), bytes.size(), sink);
    }
    // RIFF also wraps other formats such as WAV, so the type at offset 8 must match too; bytes 4
    // to 7 hold a size and are skipped.
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
        std::memcmp(bytes.data() + 8, "WEBP", 4) == 0) {
        if (!have_webp())
            return "WebP file, but this talvread was built without WebP support";
        return decode_webp(bytes.data(), bytes.size(), sink);
    }
    return "not an image format talvread reads (" + supported_formats() + ")";
}

std::string supported_formats() {
    std::string formats = "PBM/PGM/PPM";
    if (have_png())
        formats += ", PNG";
    if (have_tiff())
        formats += ", TIFF";
    if (have_jpeg())
        formats += ", JPEG";
    if (have_webp())
        formats += ", WebP";
    return formats;
}

}  // namespace talvread
