/*
 * Tests error correction in the field of 929 elements by round trip: random messages get their
 * check codewords from WithErrorCorrection, are damaged at known places and go through
 * CorrectErrors, which repairs the array in place and returns a count, or -1 on failure.
 * Syndromes_Zero checks the encoder without using the corrector, since the other tests rely on
 * encoded symbols as the truth to compare with. Each test that draws random data seeds its own
 * generator, so its data repeat whichever other tests run.
 */
#include "pdf417/pdf417_reed_solomon.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pdf417_test_support.h"

namespace talv::pdf417 {
namespace {

using testing::WithErrorCorrection;

// A symbol's codewords: the length descriptor, data and the EC codewords.
std::vector<std::int32_t> MakeSymbol(int dataCount, int t, std::mt19937& rng) {
    std::vector<std::int32_t> data(static_cast<std::size_t>(dataCount));
    // The descriptor counts itself and the data but not the check codewords: 30 data codewords
    // with t = 8 store 30 here. dataCount must be at least 1.
    data[0] = dataCount;
    for (int i = 1; i < dataCount; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(rng() % 929);
    return WithErrorCorrection(data, t);
}

// A symbol is valid when its polynomial, first codeword as the highest coefficient, vanishes at
// the powers 3, 9, 27 and so on up to 3^t modulo 929.
bool Syndromes_Zero(const std::vector<std::int32_t>& c, int t) {
    int x = 1;
    for (int i = 1; i <= t; ++i) {
        x = x * 3 % 929;
        int s = 0;
        // Horner's rule; the largest intermediate value is 928 * 928 + 928 = 862112, well within
        // an int.
        for (std::int32_t v : c) s = (s * x + v) % 929;
        if (s != 0) return false;
    }
    return true;
}

TEST(Pdf417ReedSolomon, EncoderMakesValidCodewords) {
    std::mt19937 rng(1);
    for (int level = 0; level <= 8; ++level) {
        const int t = 2 << level;
        // Level 8 has t = 512, so 400 data codewords make 912, still under the limit of 928.
        const auto c = MakeSymbol(level == 8 ? 400 : 30, t, rng);
        EXPECT_TRUE(Syndromes_Zero(c, t)) << level;
    }
}

TEST(Pdf417ReedSolomon, CleanCodewordsAreLeftAlone) {
    std::mt19937 rng(2);
    auto c = MakeSymbol(20, 8, rng);
    const auto original = c;
    EXPECT_EQ(CorrectErrors(c.data(), static_cast<int>(c.size()), 8), 0);
    EXPECT_EQ(c, original);
    // Erasures over correct codewords change nothing either.
    const std::int32_t erased[] = {0, 5, 27};
    // The symbol has 20 + 8 = 28 codewords, so the positions cover the descriptor, a data codeword
    // and the last check codeword.
    EXPECT_EQ(CorrectErrors(c.data(), static_cast<int>(c.size()), 8, erased, 3), 0);
    EXPECT_EQ(c, original);
}

TEST(Pdf417ReedSolomon, OneErrorAnywhereIsRepaired) {
    std::mt19937 rng(3);
    const auto original = MakeSymbol(12, 4, rng);
    for (std::size_t pos = 0; pos < original.size(); ++pos) {
        auto c = original;
        // The shift runs from 1 to 16, never a multiple of 929, so the codeword really changes.
        c[pos] = (c[pos] + 1 + static_cast<std::int32_t>(pos)) % 929;
        EXPECT_EQ(CorrectErrors(c.data(), static_cast<int>(c.size()), 4), 1) << pos;
        EXPECT_EQ(c, original) << pos;
    }
}

// Errors and erasures mixed up to the capacity 2 e + s = t at every level,
// erasures holding any value.
TEST(Pdf417ReedSolomon, ErrorsAndErasuresToCapacityAtEveryLevel) {
    std::mt19937 rng(4);
    for (int level = 0; level <= 8; ++level) {
        const int t = 2 << level;
        // At level 8 this fills the symbol to exactly 928 codewords, the longest allowed.
        const int dataCount = level == 8 ? 928 - t : (level == 7 ? 400 : 40);
        const auto original = MakeSymbol(dataCount, t, rng);
        for (int errors : {0, 1, t / 4, t / 2}) {
            // An unknown error costs two check codewords and an erasure one: t = 8 with 2 errors
            // leaves room for 4 erasures.
            const int erasureCount = t - 2 * errors;
            auto c = original;
            std::vector<std::int32_t> positions;
            // Draws distinct positions. The first ones, as many as there are errors, stay
            // undisclosed; the rest are passed as erasures.
            while (static_cast<int>(positions.size()) < errors + erasureCount) {
                const auto p = static_cast<std::int32_t>(rng() % c.size());
                bool taken = false;
                for (std::int32_t q : positions) taken = taken || q == p;
                if (!taken) positions.push_back(p);
            }
            for (std::size_t k = 0; k < positions.size(); ++k) {
                auto& v = c[static_cast<std::size_t>(positions[k])];
                const bool erasure = static_cast<int>(k) >= errors;
                // Erasures at even k become 0, which may happen to be the right value. Everything
                // else shifts by 1 to 928 and so is surely wrong.
                v = erasure && k % 2 == 0 ? 0 : (v + 1 + static_cast<std::int32_t>(rng() % 928)) % 929;
            }
            const int r = CorrectErrors(c.data(), static_cast<int>(c.size()), t, positions.data() + errors, erasureCount);
            // Only a lower bound, because a zeroed erasure may already have been correct.
            EXPECT_GE(r, errors) << level << " " << errors;
            EXPECT_EQ(c, original) << level << " " << errors;
        }
    }
}

// One error more than the capacity: never reported as corrected into the
// original, and on failure the codewords stay as they were.
TEST(Pdf417ReedSolomon, BeyondCapacityFails) {
    std::mt19937 rng(5);
    int wrongSuccess = 0;
    for (int trial = 0; trial < 50; ++trial) {
        const int t = trial % 2 == 0 ? 8 : 16;
        const auto original = MakeSymbol(30, t, rng);
        auto c = original;
        const int errors = t / 2 + 1;
        // Five errors for t = 8 and nine for t = 16, at positions 0, 3, 6 and so on, so none is
        // hit twice.
        for (int i = 0; i < errors; ++i) c[static_cast<std::size_t>(i * 3)] = (c[static_cast<std::size_t>(i * 3)] + 7) % 929;
        const auto damaged = c;
        const int r = CorrectErrors(c.data(), static_cast<int>(c.size()), t);
        if (r >= 0) {
            ++wrongSuccess;
            EXPECT_NE(c, original);
        } else {
            EXPECT_EQ(c, damaged);
        }
        // With two erasures besides, one error too many as well.
        c = damaged;
        // Positions 1 and 2 are undamaged, so they only use up capacity: 2 * 5 + 2 = 12 against t
        // = 8.
        const std::int32_t erased[] = {1, 2};
        const int r2 = CorrectErrors(c.data(), static_cast<int>(c.size()), t, erased, 2);
        if (r2 >= 0) ++wrongSuccess;
    }
    // A miscorrection into another codeword is possible but rare.
    EXPECT_LE(wrongSuccess, 2);
}

TEST(Pdf417ReedSolomon, ArgumentsOutOfRange) {
    // Zeros satisfy every syndrome, so a -1 below comes from the argument checks and not from a
    // failed correction.
    std::vector<std::int32_t> c(929, 0);
    EXPECT_EQ(CorrectErrors(c.data(), 10, 1), -1);    // t = 1 is no level
    EXPECT_EQ(CorrectErrors(c.data(), 10, 1024), -1);
    EXPECT_EQ(CorrectErrors(c.data(), 929, 8), -1);   // more than 928 codewords
    c[3] = 929;                                        // not a field element
    EXPECT_EQ(CorrectErrors(c.data(), 10, 4), -1);
    // Restored so that the calls below fail for their own reason alone.
    c[3] = 0;
    EXPECT_EQ(CorrectErrors(c.data(), 4, 4), -1);     // no data codeword
    const std::int32_t outside[] = {10};
    EXPECT_EQ(CorrectErrors(c.data(), 10, 4, outside, 1), -1);
    const std::int32_t twice[] = {2, 2};
    EXPECT_EQ(CorrectErrors(c.data(), 10, 4, twice, 2), -1);
    const std::int32_t many[] = {0, 1, 2, 3, 4};
    EXPECT_EQ(CorrectErrors(c.data(), 10, 4, many, 5), -1);  // more erasures than t
}

}  // namespace
}  // namespace talv::pdf417
