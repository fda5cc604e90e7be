// What every linear family decoder shares: its signature, result codes and
// the bounded text writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace talv::symbologies {

inline constexpr int kDecodeOk = 0;
inline constexpr int kDecodeNone = -7;        // not decoded
inline constexpr int kDecodeWrongCheck = -8;  // decoded, check character wrong

// The text buffer a decoder writes into holds this many bytes, terminator
// included; decoders never write past it.
inline constexpr std::size_t kTextCapacity = 5000;
// Most symbol characters one line can carry (a width string of up to 999
// elements needs fewer); longer data parts are not decoded.
inline constexpr std::size_t kMaxSymbolValues = 502;

// The options of one decoding pass, handed to every locator and decoder.
// The engine's first pass reads each line as measured; its second pass lets
// the locators skip stray elements and the walker switch uncertain elements
// to their alternative widths.
struct DecodeOptions {
    // The start slack s lets the searching locators skip up to 2s stray
    // leading elements and accept up to 2s trailing ones.
    std::uint16_t StartSlack = 1;
    // Characters are walked with the correcting walker (else exactly).
    bool Correcting = false;
};
inline constexpr DecodeOptions kFirstPass{};
inline constexpr DecodeOptions kSecondPass{3, true};

// A decoder reads the NUL-terminated width string from the first data
// element on.  alternatives holds one code per element of it, or is null in
// the first pass.  The text is NUL-terminated in text (kTextCapacity bytes);
// confidence is 0 to 100.  Returns kDecodeOk, kDecodeWrongCheck or
// kDecodeNone.
using Decoder = int (*)(const char* widths, char* text, const std::uint8_t* alternatives,
                        std::uint16_t* confidence, const DecodeOptions& options);

// What a decoding of one line reports, and where its text goes.  The
// second pass also reads it: the best decode so far.
struct LineResult {
    char* Text;                   // TextCapacity bytes, or null
    std::size_t TextCapacity;
    std::uint32_t SymbologyType;
    char SymbologyName[40];
    std::uint16_t Confidence;
    std::int32_t CheckOk;
    std::uint16_t ElementCount;   // elements of the best second-pass decode
    std::uint16_t ReadBackwards;
};

// Copies a NUL-terminated text into the result's buffer, cut to fit.
inline void SetResultText(LineResult& result, const char* text) {
    if (result.Text == nullptr || result.TextCapacity == 0) return;
    const std::size_t length = strnlen(text, result.TextCapacity - 1);
    std::memcpy(result.Text, text, length);
    result.Text[length] = '\0';
}

inline void SetResultName(LineResult& result, const char* name) {
    std::memset(result.SymbologyName, 0, sizeof result.SymbologyName);
    std::strncpy(result.SymbologyName, name, sizeof result.SymbologyName - 1);
}

// The alternatives of the element at offset, or null when there are none.
inline const std::uint8_t* AltAt(const std::uint8_t* alternatives, std::size_t offset) {
    return alternatives == nullptr ? nullptr : alternatives + offset;
}

// Appends to a NUL-terminated text in a buffer of `capacity` bytes.
class TextWriter {
public:
    explicit TextWriter(char* text, std::size_t capacity = kTextCapacity) : text_(text), capacity_(capacity) {
        text_[0] = '\0';
    }
    void Append(std::string_view piece) {
        const std::size_t room = capacity_ - 1 - length_;
        const std::size_t n = piece.size() < room ? piece.size() : room;
        std::memcpy(text_ + length_, piece.data(), n);
        length_ += n;
        text_[length_] = '\0';
    }
    void Append(char c) { Append(std::string_view(&c, 1)); }

private:
    char* text_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

// The number of characters of a data part of `length` elements: characters
// of `step` elements followed by a trailer of `trailer` elements.  0 when the
// part is too short, or too long for the value buffer.
inline std::size_t CharacterCount(std::size_t length, std::size_t trailer, std::size_t step) {
    if (length < trailer + step) return 0;
    const std::size_t n = (length - trailer) / step;
    return n > kMaxSymbolValues ? 0 : n;
}

// Fits runs [lead, count - trail) of a line with up to two stray elements
// at either end, as the searching locators skip them, the fewest first:
// fitInner(lead, inner) writes the inner elements' digits at out + lead.
// The strays are written as narrow ('1'), then the terminator.
template <class FitInner>
bool FitWithStrays(std::size_t count, char* out, FitInner fitInner) {
    for (std::size_t lead = 0; lead <= 2; lead += 2) {
        for (std::size_t trail = 0; trail <= 2; trail += 2) {
            if (count < lead + trail || !fitInner(lead, count - lead - trail)) continue;
            for (std::size_t i = 0; i < lead; ++i) out[i] = '1';
            for (std::size_t i = count - trail; i < count; ++i) out[i] = '1';
            out[count] = '\0';
            return true;
        }
    }
    return false;
}

}  // namespace talv::symbologies
