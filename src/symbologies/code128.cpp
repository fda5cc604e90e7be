#include "symbologies/code128.h"

#include <array>
#include <cstring>
#include <string_view>

#include "symbologies/code128_patterns.h"
#include "symbologies/decoder.h"
#include "symbologies/width_trie.h"

namespace talv::symbologies {

namespace {

// The data characters 0 to 102; the start characters and the stop pattern
// are left to the locators.
constexpr auto kCode128 = [] {
    std::array<std::string_view, 103> data{};
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = kCode128Patterns[i];
    return data;
}();

constexpr auto kCode128Storage = BuildTrie<4, 6>(kCode128);
constexpr WidthTrie kCode128Trie = kCode128Storage.View();
static_assert(TrieMatchesTable(kCode128Trie, kCode128));
// Every character, start characters included, spans eleven modules.
constexpr bool ElevenModules() {
    for (std::string_view p : kCode128Patterns) {
        int modules = 0;
        for (char c : p) modules += c - '0';
        if (modules != 11) return false;
    }
    return true;
}
static_assert(ElevenModules());

constexpr std::uint16_t kShift = 98;
constexpr std::uint16_t kCodeC = 99;
constexpr std::uint16_t kCodeB = 100;  // FNC4 in set B
constexpr std::uint16_t kCodeA = 101;  // FNC4 in set A
constexpr std::uint16_t kFnc1 = 102;

enum class CodeSet { A, B, C };

// Set A: values 0 to 63 are " " to "_", the control characters 64 to 94
// become a space; set B: values 0 to 94 are " " to "~"; set C: "00" to
// "99".  The function characters give no text.
void AppendText(TextWriter& writer, CodeSet set, std::uint16_t value) {
    switch (set) {
        case CodeSet::A:
            if (value < 64) writer.Append(static_cast<char>(value + 32));
            else if (value < 95) writer.Append(' ');
            break;
        case CodeSet::B:
            if (value < 95) writer.Append(static_cast<char>(value + 32));
            break;
        case CodeSet::C:
            if (value < 100) {
                writer.Append(static_cast<char>('0' + value / 10));
                writer.Append(static_cast<char>('0' + value % 10));
            }
            break;
    }
}

}  // namespace

int DecodeCode128(const char* widths, char* text, const std::uint8_t* alternatives,
                  std::uint16_t* confidence, const DecodeOptions& options) {
    const char marker = text[0];
    text[0] = kCode128Plain;
    TextWriter writer(text + 1, kTextCapacity - 1);
    std::uint16_t startValue = 0;
    CodeSet set = CodeSet::A;
    switch (marker) {
        case kCode128SetA: startValue = 103; set = CodeSet::A; break;
        case kCode128SetB: startValue = 104; set = CodeSet::B; break;
        case kCode128SetC: startValue = 105; set = CodeSet::C; break;
        default: return kDecodeNone;
    }
    const std::size_t n = CharacterCount(std::strlen(widths), 7, 6);
    if (n == 0) return kDecodeNone;

    std::uint16_t values[kMaxSymbolValues];
    unsigned corrections = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const CharResult r = DecodeChar(widths + 6 * i, kCode128Trie, AltAt(alternatives, 6 * i), options.Correcting);
        if (r.Status >= kNoCharacter) return kDecodeNone;
        values[i] = r.Value;
        corrections += r.Status;
    }
    // The weighted sum can exceed 16 bits on long symbols; it is reduced as
    // a whole.
    std::uint32_t sum = startValue;
    for (std::size_t i = 0; i + 1 < n; ++i) sum += static_cast<std::uint32_t>(i + 1) * values[i];

    bool shift = false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::uint16_t value = values[i];
        if (value == kCodeB) {
            set = CodeSet::B;  // in set B this is FNC4, which changes nothing
            continue;
        }
        if (value == kCodeA) {
            set = CodeSet::A;
            continue;
        }
        if (value == kFnc1 && i == 0) {
            text[0] = kCode128Ean;
            continue;
        }
        if (set != CodeSet::C && value == kShift) {
            shift = true;
            continue;
        }
        if (set != CodeSet::C && value == kCodeC) {
            set = CodeSet::C;
            continue;
        }
        // A shift reads one character from set B in set A and from set A
        // otherwise; a set switch leaves a pending shift in place.
        if (shift) {
            AppendText(writer, set == CodeSet::A ? CodeSet::B : CodeSet::A, value);
            shift = false;
        } else {
            AppendText(writer, set, value);
        }
    }
    *confidence = CorrectedConfidence(corrections, static_cast<unsigned>(6 * n));
    return sum % 103 == values[n - 1] ? kDecodeOk : kDecodeWrongCheck;
}

}  // namespace talv::symbologies
