// Reed-Solomon correction over GF(256) with the QR Code polynomial 0x11D.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "qrcode/qr_reed_solomon.h"

namespace talv::qrcode {
namespace {

// A systematic codeword: data followed by k check codewords, the remainder
// of data(x) x^k by the generator with roots 2^0 .. 2^(k-1).
std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& data, int k) {
    // Coefficients run from the highest power down, starting with the constant 1. Each round
    // multiplies by (x + 2^i): the copy at j is the product with x, the one at j + 1 the product
    // with 2^i. For k = 2 this gives {1, 1} and then {1, 3, 2}, that is x^2 + 3x + 2.
    std::vector<std::uint8_t> generator{1};
    for (int i = 0; i < k; ++i) {
        std::vector<std::uint8_t> next(generator.size() + 1, 0);
        for (std::size_t j = 0; j < generator.size(); ++j) {
            next[j] ^= generator[j];
            next[j + 1] ^= GfMultiply(generator[j], GfPower(i));
        }
        generator = next;
    }
    std::vector<std::uint8_t> block = data;
    // The k zeros appended here are the multiplication by x^k and leave room for the remainder.
    block.resize(data.size() + k, 0);
    for (std::size_t i = 0; i < data.size(); ++i) {
        const std::uint8_t factor = block[i];
        // A zero leading term has nothing to subtract.
        if (factor == 0) continue;
        // The leading coefficient of the generator is 1, so this step turns block[i] into zero and
        // the division moves on to the next data codeword. The generator has k + 1 terms, so i + j
        // stays within the block.
        for (std::size_t j = 0; j < generator.size(); ++j) block[i + j] ^= GfMultiply(generator[j], factor);
    }
    // The division has zeroed the data part, so it is copied back; the last k codewords keep the
    // remainder.
    for (std::size_t i = 0; i < data.size(); ++i) block[i] = data[i];
    return block;
}

struct Damage {
    std::vector<int> Errors;    // positions changed and not named
    std::vector<int> Erasures;  // positions changed and named
};

std::vector<std::uint8_t> RandomData(std::mt19937& random, int n) {
    std::vector<std::uint8_t> data(n);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random() & 0xFF);
    return data;
}

TEST(QrReedSolomon, FieldAndGenerator) {
    // 2^8 is 0x100, which reduces by 0x11D to 0x1D. The multiplicative group has 255 elements, so
    // the power 255 is 1 again.
    EXPECT_EQ(GfPower(8), 0x1D);
    EXPECT_EQ(GfPower(255), 1);
    EXPECT_EQ(GfMultiply(0x80, 2), 0x1D);
    // The version 1-M block of 16 data codewords and 10 checks from ISO/IEC
    // 18004 Annex I ("01234567" at level M).
    const std::vector<std::uint8_t> data = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 0xEC, 0x11,
                                            0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11, 0xEC, 0x11};
    const std::vector<std::uint8_t> check = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    const auto block = Encode(data, 10);
    // Only the 10 codewords after the 16 data ones are compared. The tests below build their
    // blocks with Encode, so this ties it to a known answer first.
    EXPECT_EQ(std::vector<std::uint8_t>(block.begin() + 16, block.end()), check);
}

TEST(QrReedSolomon, CorrectsErrorsAndErasuresWithinTheBudget) {
    // The standard fixes the sequence of mt19937, so a seed gives the same damage in every run and
    // a failing trial can be repeated.
    std::mt19937 random(11);
    // An error costs two of the budget and an erasure one. Each case uses its budget up exactly: 3
    // errors and 10 erasures make 2 * 3 + 10 = 16, and 7 with 16 make 30. A case added here must
    // keep 2 * Errors + Erasures within Budget, and Data + Check within 255.
    const struct {
        int Data, Check, Budget, Errors, Erasures;
    } cases[] = {
        {19, 7, 4, 2, 0},    {16, 10, 8, 4, 0},  {9, 17, 16, 8, 0},   {28, 16, 16, 3, 10},
        {24, 26, 26, 0, 26}, {43, 24, 24, 12, 0}, {15, 30, 30, 7, 16}, {220, 30, 30, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Data << "+" << c.Check << " errors " << c.Errors << " erasures "
                                        << c.Erasures);
        for (int trial = 0; trial < 20; ++trial) {
            const auto clean = Encode(RandomData(random, c.Data), c.Check);
            auto block = clean;
            const int n = static_cast<int>(block.size());
            std::set<int> used;
            std::vector<int> erasures;
            while (static_cast<int>(used.size()) < c.Errors + c.Erasures) {
                const int position = static_cast<int>(random() % n);
                // A position drawn twice is skipped, since a second XOR could undo the first and
                // the count of damaged codewords would be off.
                if (!used.insert(position).second) continue;
                // The value is 1 to 255, never 0, so the codeword really changes.
                block[position] ^= static_cast<std::uint8_t>(1 + random() % 255);
                // The first c.Errors positions stay unnamed; those after them are handed to the
                // decoder as erasures. With 3 errors, the fourth position drawn is the first
                // erasure.
                if (static_cast<int>(used.size()) > c.Errors) erasures.push_back(position);
            }
            const int changed = CorrectBlock(block.data(), n, c.Check, erasures.data(),
                                             static_cast<int>(erasures.size()), c.Budget);
            // The count returned covers repaired erasures as well as errors, and all of them had
            // been changed.
            EXPECT_EQ(changed, c.Errors + c.Erasures);
            EXPECT_EQ(block, clean);
        }
    }
}

TEST(QrReedSolomon, RefusesBeyondTheBudgetAndLeavesTheBlock) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 50; ++trial) {
        const auto clean = Encode(RandomData(random, 19), 7);
        auto block = clean;
        // Three errors: within k / 2 = 3, beyond the budget of 4 (2 errors).
        block[1] ^= 0x11;
        block[7] ^= 0x22;
        block[20] ^= 0x33;
        const auto damaged = block;
        EXPECT_EQ(CorrectBlock(block.data(), 26, 7, nullptr, 0, 4), -1);
        // A refusal must not leave a half-corrected block. The next call relies on it too, as it
        // starts from the same three errors, which need 6 of its budget of 7.
        EXPECT_EQ(block, damaged);
        // And within the full budget it corrects.
        EXPECT_EQ(CorrectBlock(block.data(), 26, 7, nullptr, 0, 7), 3);
        EXPECT_EQ(block, clean);
    }
}

TEST(QrReedSolomon, RejectsBadArguments) {
    std::vector<std::uint8_t> block(26, 0);
    const int duplicate[2] = {3, 3};
    const int outside[1] = {26};
    EXPECT_EQ(CorrectBlock(block.data(), 26, 7, nullptr, 0, 8), -1);  // budget above k
    // More check codewords than the block has codewords.
    EXPECT_EQ(CorrectBlock(block.data(), 26, 27, nullptr, 0, 4), -1);
    // GF(256) has 255 nonzero elements to number positions with, so 256 is too long. The buffer
    // holds only 26 bytes, so the length has to be refused before the codewords are read.
    EXPECT_EQ(CorrectBlock(block.data(), 256, 7, nullptr, 0, 4), -1);
    // All zeros is a valid codeword with nothing to repair. One nonzero byte makes the next calls
    // face real damage along with their bad erasure lists.
    block[3] = 1;
    EXPECT_EQ(CorrectBlock(block.data(), 26, 7, duplicate, 2, 7), -1);
    // Position 26 is one past the last index, 25.
    EXPECT_EQ(CorrectBlock(block.data(), 26, 7, outside, 1, 7), -1);
    EXPECT_EQ(CorrectBlock(block.data(), 26, 7, nullptr, 0, 7), 1);  // the zero codeword
}

}  // namespace
}  // namespace talv::qrcode
