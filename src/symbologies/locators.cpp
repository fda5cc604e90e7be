/*
 * Tests whether a width string, one digit per element, has the frame of a given symbology, and
 * reports a score with the element where the start stands. The locators hand patterns and element
 * counts to one of three helpers: a searched start with a stop behind whole characters, fixed
 * patterns at both ends, or guards at fixed distances. Each comparison gives 0 or 100 and the
 * helper returns the mean, so 100 means the whole frame matched. A length that does not fit scores
 * 0.
 */
#include "symbologies/locators.h"

#include <cstring>
#include <initializer_list>
#include <span>

#include "symbologies/code128_patterns.h"

namespace talv::symbologies {

namespace {

using Patterns = std::span<const std::string_view>;
constexpr std::string_view kIndustryStart[] = {"21211"};
constexpr std::string_view kIndustryStop[] = {"21112"};
constexpr std::string_view kInvertedStart[] = {"1212111"};
constexpr std::string_view kInvertedStop[] = {"211121"};
constexpr std::string_view kMatrixStartStop[] = {"21111"};
// Start and stop are matched independently, so a line may begin with one of these and end with
// another.
constexpr std::string_view kCodabarStartStop[] = {"1122121", "1212112", "1112122", "1112221"};
constexpr std::string_view kCode93Start[] = {"111141"};
// The start pattern with one closing bar behind it, hence seven elements instead of six.
constexpr std::string_view kCode93Stop[] = {"1111411"};
constexpr std::string_view kCode128StartA[] = {kCode128Patterns[103]};
constexpr std::string_view kCode128StartB[] = {kCode128Patterns[104]};
constexpr std::string_view kCode128StartC[] = {kCode128Patterns[105]};
constexpr std::string_view kCode128Stops[] = {kCode128Stop};

struct StartFound {
    long Offset;
    double Score;
};

// Tries offsets 0, 2, ... up to maxOffset; the first offset with the best
// score (over all given patterns) wins, offset 0 when nothing matches.
StartFound SearchStart(std::string_view widths, Patterns patterns, long maxOffset) {
    StartFound best{0, 0.0};
    // Bars and spaces alternate, so steps of 2 keep the pattern on a bar. Offsets beyond the
    // string score 0, so maxOffset may exceed its length.
    for (long offset = 0; offset <= maxOffset; offset += 2) {
        double score = 0.0;
        for (std::string_view pattern : patterns) {
            const double s = MatchPattern(pattern, widths, static_cast<std::size_t>(offset));
            if (s > score) score = s;
        }
        if (score > best.Score) best = StartFound{offset, score};
    }
    return best;
}

double BestMatch(std::string_view widths, Patterns patterns, long position) {
    if (position < 0) return 0.0;
    double score = 0.0;
    for (std::string_view pattern : patterns) {
        const double s = MatchPattern(pattern, widths, static_cast<std::size_t>(position));
        if (s > score) score = s;
    }
    return score;
}

std::uint16_t MeanStatus(std::initializer_list<double> scores) {
    double sum = 0.0;
    for (double s : scores) sum += s;
    // The cast truncates; the 0.001 keeps a mean that rounding left just below a whole number from
    // losing one.
    return static_cast<std::uint16_t>(sum / static_cast<double>(scores.size()) + 0.001);
}

// The slack counts pairs of a bar and a space, this counts elements: a slack of 3 lets a start
// stand at 0, 2, 4 or 6.
long TwiceSlack(const DecodeOptions& options) { return 2L * options.StartSlack; }

// A searched start, then data characters of `step` elements with a stop
// pattern of stopLength elements behind them; rest - base is a multiple of
// step except for r trailing elements (at most twice the slack when
// limited).
struct FramedRule {
    Patterns Starts;
    // Must not be less than Base, or the remainder taken in LocateFramed could turn negative.
    // Rules are filled by position and the lengths share one type, so swapped values still
    // compile.
    long MinRest;
    // Start and stop plus any space that neither pattern includes: 5 + 1 + 5 = 11 for Industry, 7
    // + 6 = 13 for Inverted.
    long Base;
    long Step;
    Patterns Stops;
    long StopLength;
    bool LimitTrailing;
};

LocateResult LocateFramed(const char* raw, const FramedRule& rule, long maxOffset, const DecodeOptions& options) {
    const std::string_view widths(raw);
    const StartFound start = SearchStart(widths, rule.Starts, maxOffset);
    const LocateResult failed{0, static_cast<std::uint16_t>(start.Offset)};
    const long rest = static_cast<long>(widths.size()) - start.Offset;
    if (rest < rule.MinRest) return failed;
    // With 35 elements and an Industry start at 2, rest is 33 and trailing (33 - 11) % 10 = 2. The
    // stop is then expected at 2 + 33 - 2 - 5 = 28, behind two characters.
    const long trailing = (rest - rule.Base) % rule.Step;
    if (rule.LimitTrailing && trailing > TwiceSlack(options)) return failed;
    const double stop = BestMatch(widths, rule.Stops, start.Offset + rest - trailing - rule.StopLength);
    return LocateResult{MeanStatus({start.Score, stop}), static_cast<std::uint16_t>(start.Offset)};
}

// Start at offset 0 and stop at the end; (length - base) a multiple of step.
LocateResult LocateAtEnds(const char* raw, std::string_view startPattern, long minLength, long base, long step,
                          std::string_view stopPattern) {
    const std::string_view widths(raw);
    const long length = static_cast<long>(widths.size());
    // Nothing may be left over: Interleaved accepts 27 elements, as 27 - 7 is a multiple of 10,
    // and refuses 28. The minimum also keeps the stop position below from wrapping.
    if (length < minLength || (length - base) % step != 0) return LocateResult{0, 0};
    const double start = MatchPattern(startPattern, widths, 0);
    const double stop = MatchPattern(stopPattern, widths, static_cast<std::size_t>(length) - stopPattern.size());
    return LocateResult{MeanStatus({start, stop}), 0};
}

// The retail symbols: a searched guard, a fixed length up to twice the slack
// longer, and guards at fixed distances from the start.
LocateResult LocateGuarded(const char* raw, std::string_view startPattern, long minRest,
                           std::string_view guardPattern, std::initializer_list<long> guardOffsets,
                           const DecodeOptions& options) {
    const std::string_view widths(raw);
    const StartFound start = SearchStart(widths, Patterns(&startPattern, 1), TwiceSlack(options));
    const long rest = static_cast<long>(widths.size()) - start.Offset;
    const auto offset = static_cast<std::uint16_t>(start.Offset);
    // The upper bound separates symbols that begin alike. Both add-ons open with 112 and show 11
    // at 7, but at a slack of 3 the 2-digit one ends at 13 + 6 = 19 elements while the 5-digit one
    // needs 31.
    if (rest < minRest || rest > minRest + TwiceSlack(options)) return LocateResult{0, offset};
    double sum = start.Score;
    for (long at : guardOffsets) sum += MatchPattern(guardPattern, widths, static_cast<std::size_t>(start.Offset + at));
    const double mean = sum / static_cast<double>(guardOffsets.size() + 1);
    return LocateResult{static_cast<std::uint16_t>(mean + 0.001), offset};
}

}  // namespace

double MatchPattern(std::string_view pattern, std::string_view widths, std::size_t position) {
    // The first test must precede the subtraction, which is unsigned and would wrap for a position
    // beyond the end.
    if (position > widths.size() || widths.size() - position < pattern.size()) return 0.0;
    return widths.compare(position, pattern.size(), pattern) == 0 ? 100.0 : 0.0;
}

LocateResult LocateIndustry25(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    return LocateFramed(widths, FramedRule{kIndustryStart, 21, 11, 10, kIndustryStop, 5, true}, TwiceSlack(options),
                        options);
}

LocateResult LocateInverted25(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    return LocateFramed(widths, FramedRule{kInvertedStart, 23, 13, 10, kInvertedStop, 6, true}, TwiceSlack(options),
                        options);
}

// Interleaved and IATA share one frame.  Their start is four narrow
// elements, the fourth the space before the first character: a wide one
// there is no start.
LocateResult LocateInterleaved25(char* widths, const std::uint8_t*, const DecodeOptions&) {
    // Ten elements carry two interleaved digits, so only an even number of digits fits.
    return LocateAtEnds(widths, "1111", 17, 7, 10, "211");
}

LocateResult LocateIata25(char* widths, const std::uint8_t* alternatives, const DecodeOptions& options) {
    // The result is identical for both, so the frame alone cannot tell them apart.
    return LocateInterleaved25(widths, alternatives, options);
}

LocateResult LocateMatrix25(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    return LocateFramed(widths, FramedRule{kMatrixStartStop, 17, 11, 6, kMatrixStartStop, 5, true}, TwiceSlack(options),
                        options);
}

LocateResult LocateDatalogic25(char* widths, const std::uint8_t*, const DecodeOptions&) {
    return LocateAtEnds(widths, "1111", 13, 7, 6, "211");  // four narrow, as above
}

LocateResult LocateBcdMatrix(char* widths, const std::uint8_t*, const DecodeOptions&) {
    return LocateAtEnds(widths, "11221", 15, 11, 4, "11221");
}

// Any of the four start/stop characters A to D at either end.
LocateResult LocateCodabar(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    // Up to seven elements behind the stop are tolerated whatever the slack, because the remainder
    // is not limited here.
    return LocateFramed(widths, FramedRule{kCodabarStartStop, 23, 15, 8, kCodabarStartStop, 7, false}, TwiceSlack(options),
                        options);
}

LocateResult LocateEan13(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    // The centre guard fills elements 27 to 31, behind 3 + 24; the pattern at 28 covers its middle
    // three.
    return LocateGuarded(widths, "111", 59, "111", {28, 56}, options);
}

LocateResult LocateEan8(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    return LocateGuarded(widths, "111", 43, "111", {20, 40}, options);
}

LocateResult LocateUpcE(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    // The closing guard starts at 27 and has six elements, of which the last five are compared.
    return LocateGuarded(widths, "111", 33, "11111", {28}, options);
}

LocateResult LocateAddOn5(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    // Separators follow each four-element digit but the last: the first at 3 + 4 = 7, the others 6
    // apart.
    return LocateGuarded(widths, "112", 31, "11", {7, 13, 19, 25}, options);
}

LocateResult LocateAddOn2(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    return LocateGuarded(widths, "112", 13, "11", {7}, options);
}

// Code 93 searches its start over a fixed range, whatever the slack.
LocateResult LocateCode93(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    // The minimum of 25 is 13 + 12, room for the two check characters.
    return LocateFramed(widths, FramedRule{kCode93Start, 25, 13, 6, kCode93Stop, 7, false}, 6, options);
}

LocateResult LocateCode128A(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    // The three Code 128 locators differ only in the start pattern. A line with another start can
    // still score 50 through its stop.
    return LocateFramed(widths, FramedRule{kCode128StartA, 19, 13, 6, kCode128Stops, 7, false}, TwiceSlack(options),
                        options);
}

LocateResult LocateCode128B(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    return LocateFramed(widths, FramedRule{kCode128StartB, 19, 13, 6, kCode128Stops, 7, false}, TwiceSlack(options),
                        options);
}

LocateResult LocateCode128C(char* widths, const std::uint8_t*, const DecodeOptions& options) {
    return LocateFramed(widths, FramedRule{kCode128StartC, 19, 13, 6, kCode128Stops, 7, false}, TwiceSlack(options),
                        options);
}

}  // namespace talv::symbologies
