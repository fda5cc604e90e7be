/*
 * Checks by table that the mask for an index holds that index's own bits, and of those just the
 * ones set in the saved mask.
 */
#include <gtest/gtest.h>

#include "linear/decoding_driver.h"

namespace talv::linear {
namespace {

TEST(SecondPassMask, NarrowsToTheCountedSymbology) {
    // Indexes 5 and 6 map crosswise to 0x40 and 0x20. Index 8 owns 0x180, so a saved 0x80 leaves
    // 0x80; 17 and -1 own no bit and give 0.
    const struct {
        int index;
        std::uint32_t saved;
        std::uint32_t expected;
    } cases[] = {
        {0, 0x7FFFF, 0x1},     {5, 0x7FFFF, 0x40},     {6, 0x7FFFF, 0x20},      {7, 0x80, 0x80},
        {8, 0x7FFFF, 0x180},   {8, 0x80, 0x80},        {8, 0x100, 0x100},       {9, 0x7FFFF, 0x200},
        {10, 0x7FFFF, 0x400},  {11, 0x7FFFF, 0x40800}, {11, 0x800, 0x800},      {12, 0x7FFFF, 0x5000},
        {12, 0x4000, 0x4000},  {13, 0x7FFFF, 0x2000},  {16, 0x7FFFF, 0x20000},  {17, 0x7FFFF, 0},
        {-1, 0x7FFFF, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecondPassMask(c.index, c.saved), c.expected) << c.index << " " << std::hex << c.saved;
    }
}

}  // namespace
}  // namespace talv::linear
