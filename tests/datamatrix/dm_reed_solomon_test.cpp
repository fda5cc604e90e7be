#include "datamatrix/dm_reed_solomon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "datamatrix/dm_blocks.h"
#include "datamatrix/dm_symbol_sizes.h"

namespace talv::datamatrix {
namespace {

// Check codewords of ECC 200: the remainder of data(x) x^k by the generator
// with the roots 2^1 .. 2^k.
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& data, int k) {
    std::vector<std::uint8_t> generator{1};
    for (int i = 1; i <= k; ++i) {
        std::vector<std::uint8_t> next(generator.size() + 1, 0);
        for (std::size_t j = 0; j < generator.size(); ++j) {
            next[j] ^= generator[j];
            next[j + 1] ^= GfMultiply(generator[j], GfPower(i));
        }
        generator = next;
    }
    std::vector<std::uint8_t> remainder(static_cast<std::size_t>(k), 0);
    for (std::uint8_t d : data) {
        const std::uint8_t factor = d ^ remainder[0];
        for (int j = 0; j < k - 1; ++j) remainder[j] = remainder[j + 1] ^ GfMultiply(factor, generator[j + 1]);
        remainder[k - 1] = GfMultiply(factor, generator[k]);
    }
    std::vector<std::uint8_t> block = data;
    block.insert(block.end(), remainder.begin(), remainder.end());
    return block;
}

TEST(DmReedSolomon, FieldUsesPolynomial301) {
    EXPECT_EQ(GfPower(0), 1);
    EXPECT_EQ(GfPower(7), 128);
    EXPECT_EQ(GfPower(8), 45);  // 256 ^ 301
    EXPECT_EQ(GfPower(255), 1);
    EXPECT_EQ(GfMultiply(GfPower(100), GfPower(200)), GfPower(45));
    EXPECT_EQ(GfMultiply(0, 77), 0);
}

TEST(DmReedSolomon, KnownCheckCodewords) {
    // ISO/IEC 16022 Annex O: "123456" in a 10 x 10 symbol.
    const auto block = Encode({142, 164, 186}, 5);
    EXPECT_EQ(block, (std::vector<std::uint8_t>{142, 164, 186, 114, 25, 5, 88, 102}));
    auto copy = block;
    EXPECT_EQ(CorrectBlock(copy.data(), 8, 5), kBlockClean);
    EXPECT_EQ(copy, block);
}

// Up to k / 2 errors are repaired; one more is never taken for the original.
TEST(DmReedSolomon, RepairsUpToHalfTheCheckCodewords) {
    struct Case {
        int Data, Check;
    } cases[] = {{3, 5}, {5, 7}, {18, 14}, {102, 42}, {156, 62}, {155, 62}, {49, 28}, {1, 1}};
    std::mt19937 random(9);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Data) + " data, " + std::to_string(c.Check) + " check");
        const int n = c.Data + c.Check;
        int failedPastCapacity = 0;
        const int trials = 16;
        for (int trial = 0; trial < trials; ++trial) {
            std::vector<std::uint8_t> data(static_cast<std::size_t>(c.Data));
            for (auto& d : data) d = static_cast<std::uint8_t>(random());
            const auto original = Encode(data, c.Check);
            for (int errors = 0; errors <= c.Check / 2 + 1; ++errors) {
                auto block = original;
                std::vector<int> positions(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) positions[i] = i;
                std::shuffle(positions.begin(), positions.end(), random);
                for (int e = 0; e < errors; ++e) {
                    block[positions[e]] ^= static_cast<std::uint8_t>(1 + random() % 255);
                }
                const int status = CorrectBlock(block.data(), n, c.Check);
                if (errors <= c.Check / 2) {
                    ASSERT_EQ(status, kBlockClean) << errors << " errors";
                    ASSERT_EQ(block, original) << errors << " errors";
                } else {
                    EXPECT_NE(block, original);
                    if (status != kBlockClean) ++failedPastCapacity;
                }
            }
        }
        // Past the capacity a block may rarely land on another codeword;
        // mostly it is refused.
        if (c.Check >= 5) {
            EXPECT_GE(failedPastCapacity, trials * 3 / 4);
        }
    }
}

TEST(DmReedSolomon, RefusesImpossibleBlocks) {
    std::vector<std::uint8_t> block(300, 0);
    EXPECT_EQ(CorrectBlock(block.data(), 256, 10), kBlockRefused);
    EXPECT_EQ(CorrectBlock(block.data(), 10, 11), kBlockRefused);
    EXPECT_EQ(CorrectBlock(block.data(), 255, 254), kBlockClean);
}

// All-zero codewords form a valid symbol of every size; damage lands in the
// interleaved blocks by position (block j holds j, j + B, ...).  Any block
// past repair fails the symbol, wherever it lies among the blocks.
TEST(DmReedSolomon, EveryInterleavedBlockMustCorrect) {
    struct Case {
        int Rows, Columns;
        std::vector<int> BrokenBlocks;  // one codeword more than the block repairs
        std::vector<int> RepairedBlocks;  // as many as it repairs
        int Expected;
    } cases[] = {
        {52, 52, {}, {0, 1}, kBlockClean},
        {52, 52, {0}, {1}, kBlockUncorrectable},  // the last block is clean
        {52, 52, {1}, {}, kBlockUncorrectable},
        {144, 144, {3}, {0, 9}, kBlockUncorrectable},
        {144, 144, {}, {0, 8, 9}, kBlockClean},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Rows) + " broken " + std::to_string(c.BrokenBlocks.size()));
        const DmSizeRow* size = FindSymbolSize(c.Rows, c.Columns);
        ASSERT_NE(size, nullptr);
        const int blocks = size->Blocks;
        const int repairable = size->CheckCodewords / blocks / 2;
        std::vector<std::uint8_t> codewords(static_cast<std::size_t>(TotalCodewords(*size)), 0);
        auto damage = [&](int block, int count) {
            for (int i = 0; i < count; ++i) codewords[static_cast<std::size_t>(block + i * blocks)] = 0x5A;
        };
        for (int j : c.BrokenBlocks) damage(j, repairable + 1);
        for (int j : c.RepairedBlocks) damage(j, repairable);
        EXPECT_EQ(CorrectBlocks(*size, codewords.data()), c.Expected);
        for (int j : c.RepairedBlocks) EXPECT_EQ(codewords[static_cast<std::size_t>(j)], 0) << "block " << j;
    }
}

}  // namespace
}  // namespace talv::datamatrix
