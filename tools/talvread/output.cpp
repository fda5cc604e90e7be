/*
 * Formats results, errors, progress and the summary as strings; nothing here writes to a stream.
 * Recognized text may hold arbitrary bytes, so text_lines passes it through text_field and
 * json_line through json_string, which keep each record on one line. The functions hold no shared
 * state and can be called in any order.
 */
#include "output.h"

#include <cstdio>

namespace talvread {

namespace {

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0.
std::size_t utf8_length(const unsigned char* p, std::size_t left) {
    // Reads p[0] unchecked, so left must be at least 1. A byte below 0x80 yields 0 here, which is
    // why json_string handles ASCII itself.
    const unsigned char c = p[0];
    std::size_t n;
    uint32_t cp;
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards only values past 0x10FFFF, so
    // they are no lead bytes. For C3 A9, cp starts as 3 and becomes 3 << 6 | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Tested before the loop, which would otherwise read past the end of a sequence cut short.
    if (left < n)
        return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values beyond the last code point.
    if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

// Works in two passes: the first decides whether the whole text is UTF-8, the second writes it.
// The bytes C3 A9 alone are copied as they are; in C3 A9 FF the last byte breaks the rule, so all
// three are written as Latin-1: C3 83, C2 A9, C3 BF.
std::string json_string(const std::string& bytes) {
    std::string out = "\"";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    // One reading for the whole text: a binary text that happens to hold a
    // well-formed sequence must not come out half UTF-8, half Latin-1, or its
    // bytes could not be told back.
    bool utf8 = true;
    for (std::size_t i = 0; i < size && utf8;) {
        const std::size_t n = p[i] < 0x80 ? 1 : utf8_length(p + i, size - i);
        utf8 = n > 0;
        i += n;
    }
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = p[i];
        char escape[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else if (c < 0x80) {
            out += char(c);
        } else if (std::size_t n = utf8 ? utf8_length(p + i, size - i) : 0; n > 0) {
            out.append(bytes, i, n);
            i += n;
            // The index already stands behind the sequence, so the step at the loop's end must be
            // skipped.
            continue;
        } else {
            // Latin-1 byte as its two-byte UTF-8 form.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        ++i;
    }
    out += '"';
    return out;
}

// Keeps tabs and line breaks out of a field, since they separate the fields and records of
// text_lines. The backslash is doubled so that a real tab and the two characters \t stay distinct.
// Bytes from 0x80 up pass unchanged.
std::string text_field(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += char(c);
        }
    }
    return out;
}

// A page without results gives an empty string, not an empty line.
std::string text_lines(const PageInfo& info, const PageOutcome& outcome) {
    std::string out;
    for (const Found& found : outcome.results)
        out += text_field(info.file) + '\t' + std::to_string(info.page) + '\t' + text_field(found.name) + '\t' +
               text_field(found.text) + '\n';
    return out;
}

std::string json_line(const PageInfo& info, const PageOutcome& outcome) {
    // The resampled object appears only when resampled_width is not zero.
    std::string out = "{\"file\":" + json_string(info.file) + ",\"page\":" + std::to_string(info.page) +
                      ",\"width\":" + std::to_string(info.width) + ",\"height\":" + std::to_string(info.height) +
                      (info.resampled_width ? ",\"resampled\":{\"width\":" + std::to_string(info.resampled_width) +
                                                  ",\"height\":" + std::to_string(info.resampled_height) + "}"
                                            : std::string()) +
                      ",\"code\":" + std::to_string(outcome.code()) + ",\"elapsed_ms\":" +
                      number(outcome.elapsed_ms()) + ",\"calls\":[";
    for (std::size_t i = 0; i < outcome.calls.size(); ++i) {
        const Call& call = outcome.calls[i];
        out += std::string(i ? "," : "") + "{\"reader\":\"" + reader_name(call.mask) +
               "\",\"mask\":" + std::to_string(call.mask) + ",\"code\":" + std::to_string(call.code) +
               ",\"count\":" + std::to_string(call.count) + ",\"elapsed_ms\":" + number(call.elapsed_ms) + "}";
    }
    out += "],\"results\":[";
    for (std::size_t i = 0; i < outcome.results.size(); ++i) {
        const Found& f = outcome.results[i];
        out += std::string(i ? "," : "") + "{\"symbology\":" + std::to_string(f.symbology) +
               ",\"name\":" + json_string(f.name) + ",\"text\":" + json_string(f.text) +
               ",\"check\":" + (f.check_ok ? "true" : "false") + ",\"confidence\":" + std::to_string(f.confidence) +
               ",\"angle\":" + std::to_string(f.angle) + ",\"white_bars\":" + (f.white_bars ? "true" : "false") +
               ",\"corners\":[";
        // corners is a flat array of pairs: corner 2 is at elements 4 and 5.
        for (int c = 0; c < 4; ++c)
            out += std::string(c ? "," : "") + "[" + std::to_string(f.corners[2 * c]) + "," +
                   std::to_string(f.corners[2 * c + 1]) + "]";
        // This is the time of the whole call that found the symbol, so results of one call repeat
        // it and must not be added up. An index outside calls gives 0.
        const double call_ms = f.call < outcome.calls.size() ? outcome.calls[f.call].elapsed_ms : 0;
        out += "],\"elapsed_ms\":" + number(call_ms) + "}";
    }
    out += "]}\n";
    return out;
}

std::string json_error_line(const std::string& file, int page, const std::string& message) {
    std::string out = "{\"file\":" + json_string(file);
    // A page of 0 leaves the field out, for errors that concern the file as a whole.
    if (page > 0)
        out += ",\"page\":" + std::to_string(page);
    return out + ",\"error\":" + json_string(message) + "}\n";
}

std::string progress_text(std::size_t done, std::size_t total, long codes, double pages_per_second,
                          double seconds_left) {
    // Clamped before the conversion, because a double too large for long has no defined result.
    // The cap shows as 5999:59; 125.4 seconds rounds to 125 and shows as 2:05.
    const long left = seconds_left < 0 ? 0 : seconds_left > 359999 ? 359999 : long(seconds_left + 0.5);
    char text[160];
    std::snprintf(text, sizeof text, "%zu/%zu files, %ld code%s, %.1f pages/s, %ld:%02ld left", done, total, codes,
                  codes == 1 ? "" : "s", pages_per_second, left / 60, left % 60);
    return text;
}

std::string summary_text(long files, long pages, long codes, double seconds) {
    // Adds a plain "s" unless n is 1, as in "1 file, 3 pages, 0 codes, 0.42 s".
    auto plural = [](long n, const char* word) {
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    return plural(files, "file") + ", " + plural(pages, "page") + ", " + plural(codes, "code") + ", " + time;
}

}  // namespace talvread
