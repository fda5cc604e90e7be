// What makes a symbol's codewords a reading: correction within capacity,
// clean syndromes, a length descriptor that fits, and a clean decoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "image/symbol_node.h"
#include "pdf417/pdf417_codewords.h"
#include "pdf417_test_support.h"

namespace talv::pdf417 {
namespace {

using image::SymbolNode;
using testing::WithErrorCorrection;

// "HELLO WORLD 123" style text codewords (alpha pairs), padded, with the
// length descriptor in front and t error-correction codewords behind.
std::vector<std::int32_t> TextSymbol(int level, int dataCount) {
    std::vector<std::int32_t> data(static_cast<std::size_t>(dataCount), 900);
    data[0] = dataCount;
    for (int i = 1; i < dataCount - 2; ++i) data[static_cast<std::size_t>(i)] = (i * 31) % 26 * 30 + (i * 7) % 26;
    return WithErrorCorrection(data, 2 << level);
}

struct Outcome {
    int Result;
    std::string Text;
};

Outcome Finish(std::vector<std::int32_t> c, int level, const std::vector<std::int32_t>& erasures) {
    SymbolNode node{};
    Outcome o;
    o.Result = CorrectAndDecode(c.data(), static_cast<std::int32_t>(c.size()), level, erasures.data(),
                                static_cast<std::int32_t>(erasures.size()), &node, true);
    if (node.Text != nullptr) o.Text.assign(reinterpret_cast<char*>(node.Text), node.TextLength);
    std::free(node.Text);
    std::free(node.Auxiliary);
    return o;
}

// Damages `errors` codewords by substitution and `erasures` more by erasure,
// at positions spread over the symbol.
std::vector<std::int32_t> Damage(std::vector<std::int32_t> c, int errors, int erasureCount,
                                 std::vector<std::int32_t>& erased, std::mt19937& rng) {
    std::vector<bool> used(c.size(), false);
    erased.clear();
    for (int k = 0; k < errors + erasureCount; ++k) {
        std::size_t p = rng() % c.size();
        while (used[p]) p = (p + 1) % c.size();
        used[p] = true;
        if (k < errors) {
            c[p] = (c[p] + 1 + static_cast<std::int32_t>(rng() % 928)) % 929;
        } else {
            c[p] = 0;
            erased.push_back(static_cast<std::int32_t>(p));
        }
    }
    return c;
}

// Errors and erasures mixed to exactly the capacity 2 e + s = t read; one
// more gives nothing.
TEST(Pdf417Acceptance, ExactlyAtCapacityReadsOneBeyondGivesNothing) {
    std::mt19937 rng(21);
    struct Case {
        int Level, Errors, Erasures;
    } const cases[] = {
        {1, 2, 0}, {2, 2, 4}, {2, 3, 2}, {2, 4, 0}, {3, 4, 8}, {3, 6, 4}, {4, 8, 16}, {5, 16, 32}, {5, 30, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.Level << " " << k.Errors << " " << k.Erasures);
        const int t = 2 << k.Level;
        ASSERT_EQ(2 * k.Errors + k.Erasures, t);
        const auto clean = TextSymbol(k.Level, 40);
        const Outcome reference = Finish(clean, k.Level, {});
        ASSERT_EQ(reference.Result, 0);
        ASSERT_FALSE(reference.Text.empty());
        std::vector<std::int32_t> erased;
        const Outcome at = Finish(Damage(clean, k.Errors, k.Erasures, erased, rng), k.Level, erased);
        EXPECT_GE(at.Result, k.Errors);
        EXPECT_EQ(at.Text, reference.Text);
        // One erasure more than the capacity is refused before correction;
        // one error more may not come out as a reading.
        EXPECT_EQ(Finish(Damage(clean, k.Errors, k.Erasures + 1, erased, rng), k.Level, erased).Result, -1);
        EXPECT_EQ(Finish(Damage(clean, k.Errors + 1, k.Erasures, erased, rng), k.Level, erased).Result, -1);
    }
}

// A correction that leaves no check over would accept any codewords at all:
// every correction codeword erased, or one error beside erasures filling
// the rest, is refused; one check to spare is enough for erasures alone.
TEST(Pdf417Acceptance, CorrectionMustLeaveEvidence) {
    std::mt19937 rng(22);
    for (int level : {0, 2, 4}) {
        SCOPED_TRACE(level);
        const int t = 2 << level;
        const auto clean = TextSymbol(level, 40);
        const std::string text = Finish(clean, level, {}).Text;
        std::vector<std::int32_t> erased;
        EXPECT_EQ(Finish(Damage(clean, 0, t, erased, rng), level, erased).Result, -1);
        EXPECT_EQ(Finish(Damage(clean, 1, t - 2, erased, rng), level, erased).Result, -1);
        const Outcome spare = Finish(Damage(clean, 0, t - 1, erased, rng), level, erased);
        EXPECT_EQ(spare.Text, text);
    }
}

TEST(Pdf417Acceptance, SoundCorrectionStillNeedsAFittingDescriptorAndCleanData) {
    const int level = 1;
    auto withDescriptor = [](std::int32_t descriptor) {
        std::vector<std::int32_t> data = {descriptor, 1, 2, 900, 900};
        return WithErrorCorrection(data, 4);
    };
    EXPECT_EQ(Finish(withDescriptor(5), level, {}).Text, "ABAC");
    EXPECT_EQ(Finish(withDescriptor(3), level, {}).Text, "ABAC");  // padding left out: still inside the data
    EXPECT_EQ(Finish(withDescriptor(0), level, {}).Result, -1);
    EXPECT_EQ(Finish(withDescriptor(6), level, {}).Result, -1);    // reaches into the correction codewords
    EXPECT_EQ(Finish(withDescriptor(928), level, {}).Result, -1);
    // Valid codewords whose data no encoder writes: a reserved codeword.
    std::vector<std::int32_t> reserved = {4, 1, 905, 2};
    EXPECT_EQ(Finish(WithErrorCorrection(reserved, 4), level, {}).Result, -1);
    // A level whose correction codewords would leave no data.
    EXPECT_EQ(Finish(withDescriptor(5), 3, {}).Result, -1);
}

}  // namespace
}  // namespace talv::pdf417
