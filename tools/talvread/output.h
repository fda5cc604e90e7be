// The text and JSON Lines forms of talvread's results.
#pragma once

#include <string>

#include "recognize.h"

namespace talvread {

// A JSON string literal.  A text that is valid UTF-8 throughout is kept as it
// is; any other text has every byte taken as Latin-1 (so every text gives
// valid JSON and its bytes can be told back); control characters are escaped.
std::string json_string(const std::string& bytes);

// A field of the tab-separated text output: backslash, tab, line breaks and
// other control characters are written as escapes so a result stays on one
// line.
std::string text_field(const std::string& bytes);

struct PageInfo {
    std::string file;
    int page = 1;  // counted from 1
    int width = 0;
    int height = 0;
    // The square-pixel page recognition ran on, when the file's pixels were
    // not square (0 when the page was read as it is).
    int resampled_width = 0;
    int resampled_height = 0;
};

// One line per result: file, page, symbology name, text.
std::string text_lines(const PageInfo& info, const PageOutcome& outcome);

// One JSON object (and a line feed) for the page.
std::string json_line(const PageInfo& info, const PageOutcome& outcome);

// A JSON object for a file or page that could not be read; page 0 when the
// error is not tied to a page.
std::string json_error_line(const std::string& file, int page, const std::string& message);

// "12/40 files, 9 codes, 23.4 pages/s, 0:02 left"
std::string progress_text(std::size_t done, std::size_t total, long codes, double pages_per_second,
                          double seconds_left);

// "3 files, 4 pages, 2 codes, 0.52 s"
std::string summary_text(long files, long pages, long codes, double seconds);

}  // namespace talvread
