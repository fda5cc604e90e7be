/*
 * Turns the command line's arguments into the flat list of inputs to read. expand_inputs passes
 * file names through whatever their extension and hands directories to list_directory, which keeps
 * only regular files that has_image_extension accepts. A directory that cannot be read becomes an
 * entry carrying the error text, so the listing goes on with the remaining arguments.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "batch.h"

namespace talvread {

namespace fs = std::filesystem;

bool has_image_extension(const std::string& path) {
    // Lower case first, so "SCAN.TIF" gives ".tif" and matches.
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* known : {".pbm", ".pgm", ".ppm", ".pnm", ".png", ".tif", ".tiff", ".jpg", ".jpeg", ".webp"})
        if (ext == known)
            return true;
    return false;
}

namespace {

void list_directory(const fs::path& dir, bool recursive, std::vector<Input>& out) {
    std::error_code ec;
    std::vector<fs::path> files, dirs;
    fs::directory_iterator it(dir, ec), end;
    if (ec) {
        out.push_back({dir.string(), ec.message()});
        return;
    }
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        // Symbolic links to directories are not followed: no loops.
        std::error_code type_ec;
        if (it->is_directory(type_ec) && !it->is_symlink(type_ec)) {
            if (recursive)
                dirs.push_back(it->path());
        } else if (it->is_regular_file(type_ec) && has_image_extension(it->path().string())) {
            files.push_back(it->path());
        }
    }
    if (ec)
        out.push_back({dir.string(), ec.message()});
    // Directory iteration has no specified order; sorting makes the list repeatable. A directory's
    // own files come before those of its subdirectories.
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    for (const fs::path& file : files)
        out.push_back({file.string(), {}});
    for (const fs::path& sub : dirs)
        list_directory(sub, recursive, out);
}

}  // namespace

std::vector<Input> expand_inputs(const std::vector<std::string>& arguments, bool recursive) {
    std::vector<Input> out;
    for (const std::string& arg : arguments) {
        std::error_code ec;
        // A name that cannot be examined, such as a missing file, counts as no directory and stays
        // listed as a plain input.
        if (arg != "-" && fs::is_directory(arg, ec))
            list_directory(arg, recursive, out);
        else
            out.push_back({arg, {}});
    }
    return out;
}

}  // namespace talvread
