// Running talvread over many files, in order, optionally with worker
// processes (the library's state is process-wide, so workers cannot be
// threads).
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "recognize.h"

namespace talvread {

struct Input {
    std::string path;
    std::string error;  // set when the input could not even be listed
};

// Files in argument order; directories give their image files in name
// order (with recursive, also those of their subdirectories).
std::vector<Input> expand_inputs(const std::vector<std::string>& arguments, bool recursive);

// True for the file names a directory walk picks up.
bool has_image_extension(const std::string& path);

// What one file gave: its standard output and standard error text.
struct FileReport {
    std::string out;
    std::string err;
    long pages = 0;
    long codes = 0;
    bool failed = false;
};

FileReport process_file(const Input& input, const Options& options, const RecognizeSettings& settings);

struct BatchTotals {
    long files = 0;
    long pages = 0;
    long codes = 0;
    long failed = 0;
};

// Processes every input and writes the reports in input order.
BatchTotals run_batch(const std::vector<Input>& inputs, const Options& options, const RecognizeSettings& settings);

}  // namespace talvread
