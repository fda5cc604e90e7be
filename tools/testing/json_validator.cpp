/*
 * Checks that a text is exactly one JSON value, without building anything from it. A recursive
 * descent parser walks the text once: value() picks a method by the next character, and object()
 * and array() call value() again one level deeper. All of them share one cursor and one error
 * text. Each returns false on the first problem, which ends the walk and leaves the cursor near
 * the fault for the reported offset.
 */
#include "json_validator.h"

#include <cstdint>

namespace talvread::testing {

namespace {

class Checker {
public:
    explicit Checker(const std::string& text) : s_(text) {}

    bool document(std::string& reason) {
        space();
        // Trailing white space is skipped only after the value was accepted. If error_ is still
        // empty, the value was good and something follows it: "{} x" gives trailing characters at
        // offset 3.
        if (!value(0) || (space(), pos_ != s_.size())) {
            reason = error_.empty() ? "trailing characters" : error_;
            reason += " at offset " + std::to_string(pos_);
            return false;
        }
        return true;
    }

private:
    bool fail(const char* why) {
        // The first reason wins. When string() fails inside an object key, the outer "object key
        // expected" does not replace the more exact text.
        if (error_.empty())
            error_ = why;
        return false;
    }
    // Gives -1 at the end, which equals no character, so callers need no separate end test. The
    // cast keeps bytes from 0x80 up positive and thus distinct from the end.
    int peek() const { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_]) : -1; }
    void space() {
        while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')
            ++pos_;
    }
    bool literal(const char* word) {
        for (const char* p = word; *p; ++p, ++pos_)
            if (peek() != *p)
                return fail("bad literal");
        return true;
    }
    bool value(int depth) {
        // Bounds the recursion. The outermost value has depth 0, so 65 nested arrays pass if the
        // innermost is empty, and a value inside that one is refused.
        if (depth > 64)
            return fail("nesting too deep");
        switch (peek()) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            // Everything else lands here, the end of the text included, and fails with "value
            // expected" unless it is a number.
            return number();
        }
    }
    bool object(int depth) {
        ++pos_;
        space();
        if (peek() == '}')
            return ++pos_, true;
        for (;;) {
            space();
            // Also reached after a comma, so {"a":1,} is refused. Keys are not remembered, and
            // duplicates pass.
            if (peek() != '"' || !string())
                return fail("object key expected");
            space();
            if (peek() != ':')
                return fail("':' expected");
            ++pos_;
            space();
            if (!value(depth + 1))
                return false;
            space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}')
                return ++pos_, true;
            return fail("',' or '}' expected");
        }
    }
    bool array(int depth) {
        ++pos_;
        space();
        if (peek() == ']')
            return ++pos_, true;
        for (;;) {
            space();
            // After a comma a value is required: in [1,] the ']' reaches number() and fails.
            if (!value(depth + 1))
                return false;
            space();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']')
                return ++pos_, true;
            return fail("',' or ']' expected");
        }
    }
    bool digits() {
        const std::size_t start = pos_;
        while (peek() >= '0' && peek() <= '9')
            ++pos_;
        return pos_ > start;
    }
    bool number() {
        if (peek() == '-')
            ++pos_;
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
        // rejects the 1.
        if (peek() == '0')
            ++pos_;
        else if (!digits())
            return fail("value expected");
        if (peek() == '.') {
            ++pos_;
            if (!digits())
                return fail("digits expected after '.'");
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            if (peek() == '+' || peek() == '-')
                ++pos_;
            if (!digits())
                return fail("exponent digits expected");
        }
        return true;
    }
    bool hex4(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i, ++pos_) {
            const int c = peek();
            // Each digit shifts the earlier ones up by four bits: 00e9 goes 0, 0, 0xE, 0xE9.
            v <<= 4;
            if (c >= '0' && c <= '9')
                v |= uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                v |= uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                v |= uint32_t(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }
    // Expects the cursor on the opening quote and leaves it behind the closing one.
    bool string() {
        ++pos_;
        for (;;) {
            const int c = peek();
            if (c < 0)
                return fail("unterminated string");
            if (c == '"')
                return ++pos_, true;
            if (c < 0x20)
                return fail("raw control character in string");
            if (c == '\\') {
                ++pos_;
                // At the end of the text this is -1, which fails below as a bad escape.
                const int e = peek();
                ++pos_;
                if (e == 'u') {
                    uint32_t v;
                    if (!hex4(v))
                        return false;
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        uint32_t low;
                        if (peek() != '\\' || (++pos_, peek() != 'u') || (++pos_, !hex4(low)) || low < 0xDC00 ||
                            low > 0xDFFF)
                            return fail("lone surrogate escape");
                    } else if (v >= 0xDC00 && v <= 0xDFFF) {
                        return fail("lone surrogate escape");
                    }
                } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' &&
                           e != 't') {
                    return fail("bad escape");
                }
                continue;
            }
            if (c < 0x80) {
                ++pos_;
                continue;
            }
            if (!utf8())
                return fail("invalid UTF-8");
        }
    }
    // Reads one multi-byte character; n is the number of continuation bytes. Lead bytes 0xC0 and
    // 0xC1 are left out because they could only start overlong forms.
    bool utf8() {
        const int c = peek();
        int n;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF)
            n = 1, cp = uint32_t(c & 0x1F);
        else if (c >= 0xE0 && c <= 0xEF)
            n = 2, cp = uint32_t(c & 0x0F);
        else if (c >= 0xF0 && c <= 0xF4)
            n = 3, cp = uint32_t(c & 0x07);
        else
            return false;
        ++pos_;
        for (int i = 0; i < n; ++i, ++pos_) {
            if ((peek() & 0xC0) != 0x80 || peek() < 0)
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            cp = cp << 6 | uint32_t(peek() & 0x3F);
        }
        // Refuses what the lead byte alone cannot rule out: overlong forms (E0 80 80 gives 0),
        // surrogates (ED A0 80 gives 0xD800) and values past the Unicode range (F4 90 80 80 gives
        // 0x110000).
        return !((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
                 (cp >= 0xD800 && cp <= 0xDFFF));
    }

    // A reference, so the text has to outlive the checker.
    const std::string& s_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

// A new Checker for each call means no state carries over. reason is written only on failure.
bool valid_json(const std::string& text, std::string& reason) {
    return Checker(text).document(reason);
}

}  // namespace talvread::testing
