// PBM, PGM and PPM, plain and raw, also several images in one stream.
#include <cstring>

#include "image_loader.h"

namespace talvread {

namespace {

// A cursor over bytes the caller owns, so the data must outlive it. The cursor moves forward only.
// here() and advance() do no checking: code that uses them has to compare remaining() with its
// need first, while number() and bit() check for themselves.
class PnmReader {
public:
    PnmReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool at_end() const { return pos_ >= size_; }
    std::size_t remaining() const { return size_ - pos_; }
    const uint8_t* here() const { return data_ + pos_; }
    void advance(std::size_t count) { pos_ += count; }

    // Skips white space and comments; a comment runs to the end of its line.
    void skip_space() {
        while (pos_ < size_) {
            uint8_t c = data_[pos_];
            if (c == '#') {
                // Stops on the line break itself, which the next turn of the outer loop skips as
                // white space.
                while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r')
                    ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++pos_;
            } else {
                return;
            }
        }
    }

    // A decimal number of the header or of a plain raster; refuses values
    // above limit instead of letting them overflow.
    bool number(uint32_t limit, uint32_t& value) {
        skip_space();
        if (pos_ >= size_ || data_[pos_] < '0' || data_[pos_] > '9')
            return false;
        uint64_t v = 0;
        while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
            // v is no larger than the 32-bit limit before this step, so ten times it plus a digit
            // fits in 64 bits. With limit 255 the text "256" goes 2, 25, 256 and is refused at its
            // last digit.
            v = v * 10 + (data_[pos_] - '0');
            if (v > limit)
                return false;
            ++pos_;
        }
        value = uint32_t(v);
        return true;
    }

    // One '0' or '1' of a plain PBM raster; digits need not be separated.
    bool bit(bool& black) {
        skip_space();
        if (pos_ >= size_ || (data_[pos_] != '0' && data_[pos_] != '1'))
            return false;
        // Takes a single character, so "0110" gives four pixels, where number() would take it as
        // one value.
        black = data_[pos_++] == '1';
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

uint8_t luminance(uint32_t r, uint32_t g, uint32_t b) {
    // The weights add up to 1000 and the 500 rounds to nearest, so white stays white: (255 * 1000
    // + 500) / 1000 = 255.
    return uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
}

// Reads one image and leaves the cursor just behind its raster; an empty string means success. The
// cursor must stand on the 'P' with the kind digit behind it, as both are stepped over without a
// test.
std::string read_one(PnmReader& in, Page& page) {
    const char kind = char(in.here()[1]);
    in.advance(2);
    uint32_t width = 0, height = 0, maxval = 1;
    if (!in.number(UINT32_MAX, width) || !in.number(UINT32_MAX, height))
        return "bad PNM header: width and height expected";
    // Must come before the dimensions are multiplied, cast to int or used to allocate the page.
    if (std::string reason = check_dimensions(width, height); !reason.empty())
        return reason;
    const bool pbm = kind == '1' || kind == '4';
    // The bitmap kinds have no maxval field; reading one would swallow the start of the raster.
    if (!pbm) {
        if (!in.number(65535, maxval) || maxval == 0)
            return "bad PNM header: maxval must be 1 to 65535";
    }
    const bool plain = kind <= '3';
    const bool colour = kind == '3' || kind == '6';
    if (!plain) {
        // Exactly one white-space byte separates the header from raw data.
        if (in.at_end())
            return "truncated PNM file: no raster";
        in.advance(1);
    }
    // Every pixel needs at least one byte (raw PBM: one bit) of the file, so
    // a short file is refused before the page is allocated.
    const uint64_t pixels = uint64_t(width) * height;
    // Only a lower bound. A raw PBM of 10 x 10 gives 100 / 8 = 12 here, though its padded rows
    // take 2 bytes each, 20 in all; the exact tests follow further down.
    const uint64_t least = kind == '4' ? pixels / 8 : kind == '5' ? pixels * (maxval > 255 ? 2 : 1)
                         : kind == '6' ? pixels * (maxval > 255 ? 6 : 3) : kind == '3' ? pixels * 3 : pixels;
    if (in.remaining() < least)
        return kind == '4' ? "truncated PBM raster" : plain ? "truncated or bad plain PNM raster" : "truncated PNM raster";
    page = make_page(int(width), int(height), pbm);

    if (kind == '4') {
        const std::size_t row = (std::size_t(width) + 7) / 8;
        // Dividing instead of multiplying keeps the test free of overflow. Once it passes, the row
        // loop can read without further checks.
        if (in.remaining() / row < height)
            return "truncated PBM raster";
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* out = page.pixels.data() + y * page.stride;
            // In PBM a set bit is black, in the page a set bit is white, so every byte is
            // inverted.
            for (std::size_t i = 0; i < row; ++i)
                out[i] = uint8_t(~in.here()[i]);
            // Turns the unused bits of the last byte white, whatever the file held there. For
            // width 10, 0xFF >> 2 = 0x3F sets the low six bits.
            if (width % 8)
                out[row - 1] |= uint8_t(0xFF >> (width % 8));
            in.advance(row);
        }
        return {};
    }
    if (kind == '1') {
        for (uint32_t y = 0; y < height; ++y) {
            uint8_t* out = page.pixels.data() + y * page.stride;
            for (uint32_t x = 0; x < width; ++x) {
                bool black = false;
                if (!in.bit(black))
                    return "truncated or bad plain PBM raster";
                // Only black pixels are written; white ones keep the bit make_page left there.
                // Pixel 10 is bit 0x80 >> 2 = 0x20 of byte 1.
                if (black)
                    out[x >> 3] &= uint8_t(~(0x80 >> (x & 7)));
            }
        }
        return {};
    }

    const unsigned samples = colour ? 3 : 1;
    const unsigned sample_bytes = maxval > 255 ? 2 : 1;
    // The exact size test for raw samples, which the unchecked here() and advance() calls in the
    // loop depend on.
    if (!plain && in.remaining() / (uint64_t(width) * samples * sample_bytes) < height)
        return "truncated PNM raster";
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* out = page.pixels.data() + y * page.stride;
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v[3] = {0, 0, 0};
            for (unsigned s = 0; s < samples; ++s) {
                if (plain) {
                    if (!in.number(maxval, v[s]))
                        return "truncated or bad plain PNM raster";
                } else {
                    const uint8_t* p = in.here();
                    // Two-byte samples are stored high byte first.
                    v[s] = sample_bytes == 2 ? (uint32_t(p[0]) << 8 | p[1]) : p[0];
                    in.advance(sample_bytes);
                    // A larger sample would scale to more than 255 and wrap in the byte. For plain
                    // files number() enforces the same limit.
                    if (v[s] > maxval)
                        return "PNM sample above maxval";
                }
                // Scales to 0..255, rounding to nearest: sample 7 of maxval 15 gives (1785 + 7) /
                // 15 = 119. The largest case, 65535 * 255 + 32767, still fits in 32 bits.
                v[s] = (v[s] * 255 + maxval / 2) / maxval;
            }
            out[x] = colour ? luminance(v[0], v[1], v[2]) : uint8_t(v[0]);
        }
    }
    return {};
}

}  // namespace

// Hands each image to the sink as soon as it is read, so pages before a damaged one have been
// delivered when the error comes back.
std::string decode_pnm(const uint8_t* data, std::size_t size, const PageSink& sink) {
    PnmReader in(data, size);
    for (int pages = 0;; ++pages) {
        // Tested only when a further image has begun, so a stream of exactly kMaxPages images
        // succeeds.
        if (pages == kMaxPages)
            return "more than " + std::to_string(kMaxPages) + " pages";
        Page page;
        if (std::string reason = read_one(in, page); !reason.empty())
            return reason;
        sink(std::move(page));
        // Another image may follow in the same stream; anything else ends it.
        in.skip_space();
        if (in.remaining() < 2 || in.here()[0] != 'P' || in.here()[1] < '1' || in.here()[1] > '6')
            return {};
    }
}

}  // namespace talvread
