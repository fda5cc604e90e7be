#include "symbologies/dispatch.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

#include "symbologies/code128.h"
#include "symbologies/code39.h"
#include "symbologies/symbology_table.h"

namespace talv::symbologies {

namespace {

constexpr std::size_t kCode32Length = 6;
// The working copies of one dispatcher call: the line forward and reversed
// (with their alternatives in the second pass) and the decoders' text.
struct WorkCopies {
    char Widths[2][kWidthCapacity];
    std::uint8_t Alternatives[2][kWidthCapacity];
    bool HasAlternatives;
    char Text[kTextCapacity];
};

// Copies the line into the forward copy and reversed into the second;
// false when it does not fit (or has no terminator within reach).
bool PrepareCopies(WorkCopies& work, const char* widths, std::size_t bound, const std::uint8_t* alternatives,
                   std::size_t alternativeCount, int classes) {
    if (widths == nullptr) return false;
    bound = std::min(bound, kWidthCapacity);
    const std::size_t length = strnlen(widths, bound);
    if (length >= bound) return false;
    std::memcpy(work.Widths[0], widths, length + 1);
    work.HasAlternatives = alternatives != nullptr;
    if (work.HasAlternatives) {
        for (std::size_t i = 0; i < length; ++i) {
            work.Alternatives[0][i] = i < alternativeCount ? alternatives[i] : kAltNone;
        }
        work.Alternatives[0][length] = kAltNone;
        ClampWidthClasses(work.Widths[0], work.Alternatives[0], classes);
    }
    for (std::size_t i = 0; i < length; ++i) work.Widths[1][i] = work.Widths[0][length - 1 - i];
    work.Widths[1][length] = '\0';
    if (work.HasAlternatives) {
        for (std::size_t i = 0; i < length; ++i) work.Alternatives[1][i] = work.Alternatives[0][length - 1 - i];
        work.Alternatives[1][length] = kAltNone;
    }
    return true;
}

bool Enabled(const Symbology& s, std::uint32_t mask) {
    if ((mask & s.Enable) == 0) return false;
    // UPC-A is read by the EAN 13 decoder and never tried beside EAN 13.
    return s.Handle != Handling::UpcA || (mask & kBitEan13) == 0;
}

// Symbologies whose check characters are always printed: a failed check
// means a misread, never a symbol printed without them.
constexpr std::uint32_t kMandatoryCheck = kBitCode93 | kBitCode128 | kBitEan8;

bool Accepted(const Symbology& s, int result, const char* text, std::uint32_t mask) {
    if (result != kDecodeOk && result != kDecodeWrongCheck) return false;
    if (result != kDecodeOk && (s.Bit & kMandatoryCheck) != 0) return false;
    switch (s.Handle) {
        case Handling::Ean13:
        case Handling::UpcA:
            return result == kDecodeOk;
        case Handling::Code128:
            // An EAN 128 symbol needs the EAN 128 bit; a plain one is taken
            // with either bit.
            return (text[0] == kCode128Plain && (mask & kBitCode128) != 0) || (mask & kBitEan128) != 0;
        default:
            return true;
    }
}

// Writes a decode into the result: symbology, name, text, check flag and
// the reading direction of the copy it came from.
void Store(const LineView& line, LineResult& out, const Symbology& s, int result, const char* text, int copy,
           std::uint16_t confidence) {
    const std::uint32_t mask = line.SymbologyMask;
    std::uint32_t bit = s.Bit;
    const char* name = s.Name;
    const char* decoded = text;
    std::int32_t checkOk = result == kDecodeOk ? 1 : 0;
    switch (s.Handle) {
        case Handling::Code128:
            if (text[0] != kCode128Plain) {
                bit = kBitEan128;
                name = "EAN 128";
            }
            decoded = text + 1;
            break;
        case Handling::UpcA:
            decoded = text + 1;
            break;
        case Handling::Code39:
            // Italian pharmaceutical codes: six Code 39 characters read for a
            // Code 32 request become a Code 32 result, which the recognition
            // call turns into its nine digits.  Its check is the last of
            // those digits, not a Code 39 check character.
            if ((mask & kBitCode32) != 0 && (mask & kBitCode39) == 0 && std::strlen(text) == kCode32Length) {
                bit = kBitCode32;
                name = "Code 32";
                checkOk = Code32CheckDigitValid(std::string_view(text, kCode32Length)) ? 1 : 0;
            }
            break;
        default:
            break;
    }
    out.SymbologyType = bit;
    SetResultName(out, name);
    SetResultText(out, decoded);
    out.Confidence = confidence;
    out.CheckOk = checkOk;
    out.ReadBackwards = copy == 0 ? line.Direction : static_cast<std::uint16_t>(1 - line.Direction);
}

int FirstPass(std::span<const Symbology> table, const LineView& line, LineResult& out, std::uint16_t* counters) {
    WorkCopies work;
    const std::size_t bound = line.WidthBound == 0 ? kWidthCapacity : line.WidthBound;
    if (!PrepareCopies(work, line.Widths, bound, nullptr, 0, 0)) return kDecodeNone;
    const std::uint32_t mask = line.SymbologyMask;
    for (const Symbology& s : table) {
        if (!Enabled(s, mask)) continue;
        for (int copy = 0; copy < 2; ++copy) {
            for (std::uint8_t l = 0; l < s.LocatorCount; ++l) {
                char* widths = work.Widths[copy];
                const LocateResult located = s.Locate[l](widths, nullptr, kFirstPass);
                if (located.Status != 100) continue;
                if (counters != nullptr) ++counters[s.Index];
                const std::size_t at = static_cast<std::size_t>(located.Start) + s.DataOffset;
                if (at > std::strlen(widths)) continue;
                work.Text[0] = static_cast<char>(l + 1);  // the Code 128 start set
                std::uint16_t confidence = 0;
                const int result = s.Decode(widths + at, work.Text, nullptr, &confidence, kFirstPass);
                if (!Accepted(s, result, work.Text, mask)) continue;
                Store(line, out, s, result, work.Text, copy, 100);
                return 0;
            }
        }
    }
    return kDecodeNone;
}

bool IsPerfect(const Symbology& s, int result, std::uint16_t confidence) {
    switch (s.PerfectWhen) {
        case Perfect::FullAndValid: return confidence == 100 && result == kDecodeOk;
        case Perfect::Full: return confidence == 100;
        case Perfect::AtLeast85: return confidence >= 85;
        case Perfect::Valid: return result == kDecodeOk;
    }
    return false;
}

}  // namespace

int DecodeTwoWidth(const LineView& line, LineResult& result, std::uint16_t* counters) {
    return FirstPass(TwoWidthSymbologies(), line, result, counters);
}

int DecodeMultiWidth(const LineView& line, LineResult& result, std::uint16_t* counters) {
    return FirstPass(ModuleSymbologies(), line, result, counters);
}

int RedecodeLine(const LineView& line, const LinePair& pair, LineResult& out) {
    if (pair.Alternatives == nullptr) return kDecodeNone;
    WorkCopies work;
    const bool twoWidth = line.BarTypes < 3;
    if (!PrepareCopies(work, pair.Widths, kWidthCapacity, pair.Alternatives, pair.AlternativeCount,
                       line.BarTypes == 2 ? 2 : 4)) {
        return kDecodeNone;
    }
    const std::uint32_t mask = line.SymbologyMask;
    for (const Symbology& s : twoWidth ? TwoWidthSymbologies() : ModuleSymbologies()) {
        if (!Enabled(s, mask)) continue;
        for (int copy = 0; copy < 2; ++copy) {
            for (std::uint8_t l = 0; l < s.LocatorCount; ++l) {
                char* widths = work.Widths[copy];
                std::uint8_t* alternatives = work.Alternatives[copy];
                const LocateResult located = s.Locate[l](widths, alternatives, kSecondPass);
                if (located.Status <= 50) continue;
                const std::size_t at = static_cast<std::size_t>(located.Start) + s.DataOffset;
                if (at > std::strlen(widths)) continue;
                work.Text[0] = static_cast<char>(l + 1);
                std::uint16_t confidence = 0;
                const int result = s.Decode(widths + at, work.Text, alternatives + at, &confidence, kSecondPass);
                if (!Accepted(s, result, work.Text, mask)) continue;
                if (twoWidth) {
                    // The longer decode wins, then the more confident one.
                    const std::size_t n = strnlen(work.Text, kTextCapacity);
                    const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(
                        s.PerCharacter * n + s.Frame, 0xFFFF));
                    const bool better = count > out.ElementCount ||
                                        (count == out.ElementCount && confidence > out.Confidence);
                    if (!better) continue;
                    Store(line, out, s, result, work.Text, copy, confidence);
                    out.ElementCount = count;
                } else {
                    if (confidence <= out.Confidence) continue;
                    Store(line, out, s, result, work.Text, copy, confidence);
                }
                if (IsPerfect(s, result, confidence)) return 0;
            }
        }
    }
    return kDecodeNone;
}

}  // namespace talv::symbologies
