#include "symbologies/width_trie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace talv::symbologies {
namespace {

// A small two-class table of three-element characters.
constexpr std::array<std::string_view, 4> kPatterns = {"112", "121", "211", "222"};
constexpr auto kStorage = BuildTrie<2, 3>(kPatterns);
constexpr WidthTrie kTrie = kStorage.View();
static_assert(TrieMatchesTable(kTrie, kPatterns));
static_assert(WalkTrie(kTrie, "111") == 0);
static_assert(kStorage.Size == 2 * 7);  // root, 2 first-level and 4 second-level nodes

// The wide/narrow notation builds the same trie.
constexpr std::array<std::string_view, 4> kBinaryPatterns = {"001", "010", "100", "111"};
static_assert(TrieMatchesTable(BuildTrie<2, 3>(kBinaryPatterns, '0').View(), kPatterns));

std::vector<std::uint8_t> Codes(std::initializer_list<int> codes) {
    std::vector<std::uint8_t> out;
    for (int c : codes) out.push_back(static_cast<std::uint8_t>(c));
    return out;
}

TEST(WidthTrie, ExactWalk) {
    EXPECT_EQ(DecodeCharExact("121", kTrie, nullptr).Status, 0);
    EXPECT_EQ(DecodeCharExact("121", kTrie, nullptr).Value, 1);
    EXPECT_EQ(DecodeCharExact("222", kTrie, nullptr).Value, 3);
    EXPECT_EQ(DecodeCharExact("111", kTrie, nullptr).Status, kNoCharacter);
    // Digits outside the classes are dead ends, not reads outside the table.
    EXPECT_EQ(DecodeCharExact("131", kTrie, nullptr).Status, kNoCharacter);
    EXPECT_EQ(DecodeCharExact("0\x7f" "1", kTrie, nullptr).Status, kNoCharacter);
}

struct CorrectingCase {
    const char* Digits;
    std::vector<std::uint8_t> Alternatives;
    std::uint16_t Status;
    std::uint16_t Value;  // checked when Status < kNoCharacter
};

TEST(WidthTrie, CorrectingWalk) {
    const CorrectingCase cases[] = {
        {"121", Codes({1, 3, 1}), 0, 1},            // valid as read: nothing switched
        {"111", Codes({6, 6, 3}), 1, 0},            // last element one class wider
        {"111", Codes({6, 3, 3}), 1, 0},            // the latest element is tried first
        {"111", Codes({3, 3, 6}), 1, 1},            // two fits: element 1 is switched before element 0
        {"212", Codes({6, 6, 6}), kNoCharacter, 0}, // nothing to try
        {"212", Codes({6, 6, 3}), kNoCharacter, 0}, // the tried alternative is taken back
        {"221", Codes({3, 6, 6}), kNoCharacter + 1, 0},  // gave up with element 0 switched
        {"122", Codes({1, 1, 6}), 1, 0},            // one class narrower: "112"
        {"111", Codes({0, 5, 2}), kNoCharacter, 0}, // unknown codes offer nothing
    };
    for (const CorrectingCase& c : cases) {
        std::string digits = c.Digits;
        std::vector<std::uint8_t> alternatives = c.Alternatives;
        const CharResult r = DecodeCharCorrecting(digits.data(), kTrie, alternatives.data());
        EXPECT_EQ(r.Status, c.Status) << c.Digits;
        if (c.Status < kNoCharacter) {
            EXPECT_EQ(r.Value, c.Value) << c.Digits;
        }
        EXPECT_EQ(digits, c.Digits);
        EXPECT_EQ(alternatives, c.Alternatives);
    }
    // Without alternatives the correcting walker is the exact one.
    EXPECT_EQ(DecodeCharCorrecting("111", kTrie, nullptr).Status, kNoCharacter);
}

TEST(WidthTrie, SelectedWalker) {
    const std::uint8_t alternatives[] = {6, 6, 3};
    EXPECT_EQ(DecodeChar("111", kTrie, alternatives, true).Status, 1);
    EXPECT_EQ(DecodeChar("111", kTrie, alternatives, false).Status, kNoCharacter);
}

TEST(WidthTrie, ClampWidthClasses) {
    struct Case {
        int Classes;
        const char* Widths;
        std::vector<std::uint8_t> Codes;
        const char* ClampedWidths;
        std::vector<std::uint8_t> ClampedCodes;
    };
    const Case cases[] = {
        {2, "3", Codes({3}), "2", Codes({6})},
        {2, "1", Codes({1}), "1", Codes({6})},
        {2, "1", Codes({3}), "1", Codes({3})},
        {2, "2", Codes({1}), "2", Codes({1})},
        {2, "4", Codes({1}), "2", Codes({1})},
        {2, "2", Codes({3}), "2", Codes({6})},
        {4, "4", Codes({3}), "4", Codes({6})},
        {4, "5", Codes({3}), "4", Codes({6})},
        {4, "23", Codes({1, 3}), "23", Codes({1, 3})},
        {4, "1", Codes({1}), "1", Codes({6})},
    };
    for (const Case& c : cases) {
        std::string widths = c.Widths;
        std::vector<std::uint8_t> codes = c.Codes;
        ClampWidthClasses(widths.data(), codes.data(), c.Classes);
        EXPECT_EQ(widths, c.ClampedWidths) << c.Widths;
        EXPECT_EQ(codes, c.ClampedCodes) << c.Widths;
    }
}

TEST(WidthTrie, CorrectedConfidence) {
    EXPECT_EQ(CorrectedConfidence(0, 30), 100);
    EXPECT_EQ(CorrectedConfidence(1, 30), 97);   // 100.5 - 3.33
    EXPECT_EQ(CorrectedConfidence(1, 54), 98);   // 100.5 - 1.85
    EXPECT_EQ(CorrectedConfidence(1, 200), 100); // 100.5 - 0.5
    EXPECT_EQ(CorrectedConfidence(30, 30), 0);
    EXPECT_EQ(CorrectedConfidence(40, 30), 0);
}

}  // namespace
}  // namespace talv::symbologies
