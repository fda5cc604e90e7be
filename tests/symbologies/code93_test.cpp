/*
 * Checks how Code 93 uses its two check characters, C and K, and how run lengths are fitted to its
 * modules. Symbols are built from lists of character values, where -1 stands for a character that
 * could not be read. The same kinds of damage go to the decoder directly, through the dispatcher
 * and through the second pass, since a wrong check is a result of its own for the decoder but none
 * for the other two. The last tests start one step earlier, from measured runs, and expect the
 * exact module string or a refusal.
 */
#include "symbologies/code93.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "symbologies/decoder.h"
#include "symbologies/dispatch.h"
#include "symbologies/line_fixture.h"
#include "symbologies/symbol_widths.h"

namespace talv::symbologies {
namespace {

using testing::Code93Character;
using testing::Code93Symbol;
using testing::Code93WithChecks;

// The position of a character is its value, so A is 10 and % is 42.
const std::string kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The data must consist of characters from kChars, as the result of the search is used without a
// check.
std::vector<int> Values(const std::string& data) {
    std::vector<int> values;
    for (char c : data) values.push_back(static_cast<int>(kChars.find(c)));
    return values;
}

std::string TextOf(const std::vector<int>& values) {
    std::string text;
    // Check characters can have values from 43 to 46, which have no printed form and appear here
    // as a space. The list must not hold -1, which would pass the comparison and index far outside
    // the string.
    for (int v : values) text += v < 43 ? kChars[static_cast<std::size_t>(v)] : ' ';
    return text;
}

struct Decoded {
    int Result;
    std::string Text;
    std::uint16_t Confidence;
};

Decoded Decode(const std::vector<int>& values) {
    const std::string widths = Code93Symbol(values);
    std::vector<char> text(kTextCapacity);
    std::uint16_t confidence = 0;
    // The six start elements are skipped, so the first character the decoder sees is data.
    const int result = DecodeCode93(widths.c_str() + 6, text.data(), nullptr, &confidence);
    return Decoded{result, text.data(), confidence};
}

// The checks fill in a character the line could not read, at its known
// place, when both then verify; a character that was read is never
// replaced, so a substitution gives a failed check and no repair.
TEST(Code93, ChecksFillOnlyErasures) {
    // Eight characters: an erasure costs its six elements, trunc(100.5 - 600 / 48) = 88.
    const std::vector<int> clean = Code93WithChecks(Values("TEST93"));
    // Positions 6 and 7 are C and K behind six data characters. Both must lie below 43 so that the
    // expected texts can show them and adding one modulo 43 gives a different printable character.
    ASSERT_LT(clean[6], 43);
    ASSERT_LT(clean[7], 43);
    const std::vector<int> longClean = Code93WithChecks(Values("CODE93REPAIRTST"));  // 17 characters
    const std::string cleanText = TextOf(clean);

    // The list is taken by value, so the clean one is unchanged for the next row and calls can be
    // nested to damage two places.
    auto with = [](std::vector<int> values, std::size_t at, int value) {
        values.at(at) = value;
        return values;
    };
    const int f = static_cast<int>(kChars.find('F'));
    const int a = static_cast<int>(kChars.find('A'));
    struct Case {
        const char* Name;
        std::vector<int> Values;
        int Result;
        std::string Text;
        std::uint16_t Confidence;
    };
    const Case cases[] = {
        {"clean", clean, 0, cleanText, 100},
        {"unreadable data character filled in", with(clean, 2, -1), 0, cleanText, 88},
        {"unreadable first data character", with(clean, 0, -1), 0, cleanText, 88},
        {"unreadable C", with(clean, 6, -1), 0, cleanText, 88},
        {"unreadable K: only C would confirm", with(clean, 7, -1), kDecodeNone, "", 0},
        {"substituted data character", with(clean, 1, f), kDecodeWrongCheck, TextOf(with(clean, 1, f)), 100},
        {"substituted, too low", with(clean, 3, a), kDecodeWrongCheck, TextOf(with(clean, 3, a)), 100},
        {"wrong K is not replaced", with(clean, 7, (clean[7] + 1) % 43), kDecodeWrongCheck,
         TextOf(with(clean, 7, (clean[7] + 1) % 43)), 100},
        {"wrong C is not replaced", with(clean, 6, (clean[6] + 1) % 43), kDecodeWrongCheck,
         TextOf(with(clean, 6, (clean[6] + 1) % 43)), 100},
        {"17 characters, substituted", with(longClean, 4, kChars.find('X')), kDecodeWrongCheck,
         TextOf(with(longClean, 4, kChars.find('X'))), 100},
        {"erasure beside a substitution", with(with(clean, 1, f), 4, -1), kDecodeNone, "", 0},
        {"two unreadable characters", with(with(clean, 1, -1), 3, -1), kDecodeNone, "", 0},
    };
    for (const Case& c : cases) {
        const Decoded d = Decode(c.Values);
        EXPECT_EQ(d.Result, c.Result) << c.Name;
        // Text and confidence are compared only when something was decoded; the values in the
        // kDecodeNone rows are fillers.
        if (c.Result != kDecodeNone) {
            EXPECT_EQ(d.Text, c.Text) << c.Name;
            EXPECT_EQ(d.Confidence, c.Confidence) << c.Name;
        }
    }
}

// Every single substitution of every character of a symbol: the first
// pass reports nothing (a failed check of a symbology that always prints
// its checks is no result).
TEST(Code93, NoSubstitutionIsReported) {
    // Seven data characters and two checks make nine places with 42 wrong values each, 378 lines
    // in all.
    const std::vector<int> clean = Code93WithChecks(Values("TALV-93"));
    int refused = 0;
    for (std::size_t at = 0; at < clean.size(); ++at) {
        // The generator's table has the 43 data characters only.
        for (int v = 0; v < 43; ++v) {
            if (v == clean[at]) continue;
            std::vector<int> values = clean;
            values[at] = v;
            testing::LineFixture line(0x400);
            line.SetWidths(Code93Symbol(values));
            EXPECT_EQ(DecodeMultiWidth(&line.Entry(), &line.State(), &line.Stats()), kDecodeNone)
                << "character " << at << " read as " << v << ": " << line.Text();
            ++refused;
        }
    }
    // This also proves that no character of the clean symbol lies above 42. Such a character would
    // never be skipped as equal and would add 43 instead of 42.
    EXPECT_EQ(refused, static_cast<int>(clean.size()) * 42);
}

// In the second pass a Code 93 decode is perfect when its checks hold,
// whatever its confidence; one whose checks fail is not kept.
TEST(Code93, SecondPassThreshold) {
    std::vector<int> repaired = Code93WithChecks(Values("TEST93"));
    repaired[2] = -1;
    std::vector<int> unrepaired = Code93WithChecks(Values("CODE93REPAIRTST"));
    unrepaired[4] = static_cast<int>(kChars.find('X'));
    struct Case {
        std::vector<int> Values;
        int Result;
        std::uint16_t Confidence;
        int CheckOk;
    };
    // The repaired symbol has eight characters and one erasure, hence 88, and still returns 0. For
    // the other one the entry must keep confidence 0 and a cleared check flag, as nothing was
    // stored.
    const Case cases[] = {{repaired, 0, 88, 1}, {unrepaired, kDecodeNone, 0, 0}};
    for (const Case& c : cases) {
        const std::string widths = Code93Symbol(c.Values);
        const std::vector<std::uint8_t> codes(widths.size(), kAltNone);
        const LinePair pair{widths.c_str(), codes.data(), codes.size()};
        testing::LineFixture line(0x400);
        line.Entry().BarTypes = 4;
        EXPECT_EQ(RedecodeLine(&line.Entry(), &line.State(), &pair), c.Result);
        EXPECT_EQ(line.Entry().Confidence, c.Confidence);
        EXPECT_EQ(line.Entry().CheckOk, c.CheckOk);
    }
}

TEST(Code93, TooShort) {
    std::vector<char> text(kTextCapacity);
    std::uint16_t confidence = 0;
    // One character before the stop: no room for C and K.
    const std::string one = Code93Character(1) + "1111411";
    EXPECT_EQ(DecodeCode93(one.c_str(), text.data(), nullptr, &confidence), kDecodeNone);
    EXPECT_EQ(DecodeCode93("1111411", text.data(), nullptr, &confidence), kDecodeNone);
    EXPECT_EQ(DecodeCode93("", text.data(), nullptr, &confidence), kDecodeNone);
}

}  // namespace
}  // namespace talv::symbologies

namespace talv::symbologies {
namespace {

// The output takes one digit a run, and the 8 extra bytes leave room for the terminator. "refused"
// holds no digits, so it cannot be confused with a fitted string.
std::string Fitted(const std::vector<std::uint16_t>& runs) {
    std::vector<char> out(runs.size() + 8);
    if (!FitCode93Runs(runs.data(), runs.size(), out.data(), out.size())) return "refused";
    return out.data();
}

TEST(FitCode93Runs, ReadsEachCharacterInItsOwnModules) {
    // The text includes a space, so the fit is tested on more than letters and digits.
    const std::string modules = Code93Symbol(Code93WithChecks(Values("PERSPECTIVE 93")));
    // With unequal From and To the module width changes along the line, so one width for the whole
    // line would fail. Three modules of 2.0 measure 6, which at 3.4 is closer to two modules, 6.8.
    struct Case {
        double From, To;
        int Spread;
    } cases[] = {{3.0, 3.0, 0}, {3.4, 2.0, 0}, {2.0, 3.4, 1}, {4.0, 2.6, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(Fitted(testing::DrawnRuns(modules, c.From, c.To, c.Spread)), modules) << c.From << " " << c.To;
    }
    // Two stray elements at either end are written as narrow.
    std::vector<std::uint16_t> runs = testing::DrawnRuns(modules, 3.0, 3.0, 0);
    // Two runs are added at the front, so bars stay at even positions. The 9 would be three
    // modules wide at 3.0 but must still come out as 1, because it belongs to no character.
    runs.insert(runs.begin(), {3, 9});
    runs.insert(runs.end(), {9, 3});
    EXPECT_EQ(Fitted(runs), "11" + modules + "11");
}

TEST(FitCode93Runs, RefusesWhatIsNoCode93) {
    const std::string modules = Code93Symbol(Code93WithChecks(Values("CODE93")));
    std::vector<std::uint16_t> runs = testing::DrawnRuns(modules, 3.0, 3.0, 0);
    std::vector<std::uint16_t> broken = runs;
    // Runs 0 to 5 are the start and each character takes six more, so 14 is the third element of
    // the second character. A run of 3 becomes 9 there, two modules too many.
    broken[14] = static_cast<std::uint16_t>(broken[14] * 2 + 3);  // a character measures as none
    std::vector<std::uint16_t> jump = runs;
    // Doubling six runs together keeps the character's proportions, so only the sudden change
    // against its neighbours can give it away.
    for (std::size_t i = 12; i < 18; ++i) jump[i] = static_cast<std::uint16_t>(jump[i] * 2);  // one character twice as wide
    std::vector<std::uint16_t> noStart = runs;
    // Element 4 of the start pattern 111141 is the one four modules wide. Cut to a single module,
    // nothing marks the start any more.
    noStart[4] = 3;
    // Takes off six of the seven stop elements, so the line has a valid start and characters but
    // no end.
    std::vector<std::uint16_t> shortened(runs.begin(), runs.end() - 6);
    for (const auto& r : {broken, jump, noStart, shortened}) EXPECT_EQ(Fitted(r), "refused");
}

}  // namespace
}  // namespace talv::symbologies
