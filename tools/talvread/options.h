// Command-line options of talvread and their mapping onto the request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binarize.h"

namespace talvread {

// Symbology bits of the request's SymbologyMask.
constexpr uint32_t kLinearBits = 0x7FFFF;
constexpr uint32_t kPatchcodeBit = 0x100000;
constexpr uint32_t kPdf417Bit = 0x80000;
constexpr uint32_t kDataMatrixBit = 0x200000;
constexpr uint32_t kPostNetBit = 0x400000;
constexpr uint32_t kQrCodeBit = 0x800000;
constexpr uint32_t kAllBits =
    kLinearBits | kPatchcodeBit | kPdf417Bit | kDataMatrixBit | kPostNetBit | kQrCodeBit;

// The longest parameter string the library takes whole.
constexpr std::size_t kMaxParamsLength = 1999;
constexpr int kMaxResultsLimit = 10000;
constexpr int kMaxJobs = 256;
// A progress line is drawn for runs of more files than this.
constexpr std::size_t kProgressMinFiles = 5;

struct SymbologyName {
    const char* name;
    uint32_t bits;
};
const std::vector<SymbologyName>& symbology_names();

// The mask for a comma-separated list of names; an unknown or empty name
// gives nothing and its text in unknown.
std::optional<uint32_t> parse_symbologies(const std::string& list, std::string& unknown);

struct Options {
    std::vector<std::string> inputs;
    uint32_t symbologies = kAllBits;
    int orientation = 0;  // 0 both, 1 vertical only, 2 horizontal only
    int bar_colour = 0;   // 0 both, 1 white bars on black, 2 black bars on white
    bool region = false;
    int region_bounds[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool show_all = false;
    int decode_lines = 0;  // 0: the library's default
    int max_results = 100;
    std::string params;
    std::string annotate_dir;  // empty: no pictures
    bool json = false;
    bool quiet = false;
    bool recursive = false;
    int jobs = 1;
    BinarizeSettings binarize;
    bool help = false;
    bool version = false;
};

struct ParseOutcome {
    Options options;
    std::string error;  // empty when the command line was good
};

ParseOutcome parse_options(const std::vector<std::string>& args);

// The keys a library parameter string may hold.
const std::vector<std::string>& parameter_keys();
// Empty when every item of a parameter string has a known key and a value,
// else the message for the first that has not.
std::string check_params(const std::string& text);

// The --help text.
std::string help_text();

}  // namespace talvread
