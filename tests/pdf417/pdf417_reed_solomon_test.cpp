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
    data[0] = dataCount;
    for (int i = 1; i < dataCount; ++i) data[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(rng() % 929);
    return WithErrorCorrection(data, t);
}

bool Syndromes_Zero(const std::vector<std::int32_t>& c, int t) {
    int x = 1;
    for (int i = 1; i <= t; ++i) {
        x = x * 3 % 929;
        int s = 0;
        for (std::int32_t v : c) s = (s * x + v) % 929;
        if (s != 0) return false;
    }
    return true;
}

TEST(Pdf417ReedSolomon, EncoderMakesValidCodewords) {
    std::mt19937 rng(1);
    for (int level = 0; level <= 8; ++level) {
        const int t = 2 << level;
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
}

TEST(Pdf417ReedSolomon, OneErrorAnywhereIsRepaired) {
    std::mt19937 rng(3);
    const auto original = MakeSymbol(12, 4, rng);
    for (std::size_t pos = 0; pos < original.size(); ++pos) {
        auto c = original;
        c[pos] = (c[pos] + 1 + static_cast<std::int32_t>(pos)) % 929;
        EXPECT_EQ(CorrectErrors(c.data(), static_cast<int>(c.size()), 4), 0) << pos;
        EXPECT_EQ(c, original) << pos;
    }
}

// Up to t/2 errors at every level are repaired; an unreadable codeword
// arrives as 0 and counts as an error like any other.
TEST(Pdf417ReedSolomon, UpToHalfTErrorsAtEveryLevel) {
    std::mt19937 rng(4);
    for (int level = 0; level <= 8; ++level) {
        const int t = 2 << level;
        const int dataCount = level >= 8 ? 900 - t : (level >= 7 ? 400 : 40);
        const auto original = MakeSymbol(level == 8 ? 928 - t : dataCount, t, rng);
        for (int errors : {1, t / 4 > 0 ? t / 4 : 1, t / 2}) {
            auto c = original;
            std::vector<std::size_t> positions;
            while (static_cast<int>(positions.size()) < errors) {
                const std::size_t p = rng() % c.size();
                bool taken = false;
                for (std::size_t q : positions) taken = taken || q == p;
                if (taken) continue;
                positions.push_back(p);
                c[p] = positions.size() % 2 == 0 ? 0 : (c[p] + 1 + static_cast<std::int32_t>(rng() % 928)) % 929;
                if (c[p] == original[p]) c[p] = (c[p] + 1) % 929;
            }
            EXPECT_EQ(CorrectErrors(c.data(), static_cast<int>(c.size()), t), 0) << level << " " << errors;
            EXPECT_EQ(c, original) << level << " " << errors;
        }
    }
}

TEST(Pdf417ReedSolomon, BeyondCapacityIsNotReportedCorrect) {
    std::mt19937 rng(5);
    int wrongSuccess = 0;
    for (int trial = 0; trial < 50; ++trial) {
        const auto original = MakeSymbol(30, 8, rng);
        auto c = original;
        for (int i = 0; i < 7; ++i) c[static_cast<std::size_t>(i * 5)] = (c[static_cast<std::size_t>(i * 5)] + 7) % 929;
        const int r = CorrectErrors(c.data(), static_cast<int>(c.size()), 8);
        if (r == 0 && c != original) ++wrongSuccess;
        EXPECT_FALSE(r == 0 && c == original);
    }
    // A miscorrection into another codeword is possible but rare.
    EXPECT_LE(wrongSuccess, 2);
}

TEST(Pdf417ReedSolomon, ArgumentsOutOfRange) {
    std::vector<std::int32_t> c(929, 0);
    EXPECT_EQ(CorrectErrors(c.data(), 10, 1), -1);    // t = 1 is no level
    EXPECT_EQ(CorrectErrors(c.data(), 10, 1024), -1);
    EXPECT_EQ(CorrectErrors(c.data(), 929, 8), -1);   // more than 928 codewords
    c[3] = 929;                                        // not a field element
    EXPECT_EQ(CorrectErrors(c.data(), 10, 4), -1);
}

}  // namespace
}  // namespace talv::pdf417
