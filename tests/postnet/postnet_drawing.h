// Pages and bars drawn for the PostNet tests.
#pragma once

#include <string>

#include "support/library_fixture.h"

namespace talv::testing {

// Copies the black pixels of piece onto page with its top-left at (x, y).
inline void Paste(BitImage& page, const BitImage& piece, int x, int y) {
    for (int py = 0; py < piece.Height; ++py) {
        for (int px = 0; px < piece.Width; ++px) {
            if (piece.IsBlack(px, py) && x + px >= 0 && x + px < page.Width && y + py >= 0 && y + py < page.Height) {
                page.SetBlack(x + px, y + py);
            }
        }
    }
}

inline void FillRect(BitImage& page, int left, int top, int width, int height) {
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            if (x >= 0 && x < page.Width && y >= 0 && y < page.Height) page.SetBlack(x, y);
        }
    }
}

// Bar geometry of a drawn symbol, in pixels.
struct BarStyle {
    int Pitch = 8;
    int Width = 4;
    int Full = 22;
    int Half = 8;
};

// Draws one bar per character of pattern ('1' full, '0' half) on a common
// baseline at y = baseline (exclusive), starting at x = left.
inline void DrawBars(BitImage& page, int left, int baseline, const std::string& pattern, const BarStyle& style = {}) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const int height = pattern[i] == '1' ? style.Full : style.Half;
        FillRect(page, left + static_cast<int>(i) * style.Pitch, baseline - height, style.Width, height);
    }
}

// The bar pattern of PostNet digits: frame bars around five bars a digit,
// weights 7, 4, 2, 1, 0, with 0 written as 7 + 4.
inline std::string PostNetPattern(const std::string& digits) {
    static const char* const kDigit[10] = {"11000", "00011", "00101", "00110", "01001",
                                           "01010", "01100", "10001", "10010", "10100"};
    std::string pattern = "1";
    for (char c : digits) pattern += kDigit[c - '0'];
    return pattern + "1";
}

// The digits followed by the check digit that makes their sum a multiple of 10.
inline std::string WithCheckDigit(const std::string& digits) {
    int sum = 0;
    for (char c : digits) sum += c - '0';
    return digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace talv::testing
