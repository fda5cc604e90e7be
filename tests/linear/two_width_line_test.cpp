// Two-width reading of whole decoding lines and of the mean widths of
// several lines, through the decoders: a blot that spoils one element of
// each row makes every row unreadable, while the mean of the rows reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linear/engine_fixture.h"
#include "linear/two_width_line.h"

namespace talv::linear {
namespace {

// Code 39 "AB" with its check character "L", as zint prints it.
constexpr const char* kCode39Abl = "1211212111211112112111211211211121111221121121211";

std::vector<std::uint16_t> RunsOf(const std::string& widths, int blotted) {
    std::vector<std::uint16_t> runs;
    for (char c : widths) runs.push_back(c == '2' ? 7 : 3);
    if (blotted >= 0) runs[static_cast<std::size_t>(blotted)] = 7;
    return runs;
}

struct Samples {
    std::vector<std::vector<std::uint16_t>> Runs;
    std::vector<LineSample> Records;
    LineSampleList List{};

    void Add(std::vector<std::uint16_t> runs, std::uint16_t direction) {
        Runs.push_back(std::move(runs));
        Records.clear();
        for (auto& r : Runs) {
            LineSample s{};
            s.RunCount = static_cast<std::uint16_t>(r.size());
            s.ReadDirection = direction;
            s.Runs = r.data();
            Records.push_back(s);
        }
        List = LineSampleList{Records.data(), static_cast<std::uint16_t>(Records.size()),
                              static_cast<std::uint16_t>(Records.size())};
    }
};

TEST(TwoWidthLines, MeanOfRowsReadsWhereEveryRowIsSpoilt) {
    testing::Engine e(talv::testing::BitImage(8, 8), 0x100);
    const std::string widths = kCode39Abl;
    // Each row has another narrow element of a data character blotted wide.
    std::vector<int> blotted;
    for (std::size_t i = 10; i < widths.size() - 10 && blotted.size() < 8; i += 2) {
        if (widths[i] == '1') blotted.push_back(static_cast<int>(i));
    }
    ASSERT_EQ(blotted.size(), 8u);
    Samples rows;
    for (int b : blotted) {
        rows.Add(RunsOf(widths, b), 0);
        EXPECT_FALSE(DecodeTwoWidthFit(e.Entry, &e.State, e.Line, rows.Records.back())) << "blot at " << b;
    }
    ASSERT_TRUE(DecodeMeanTwoWidthFit(e.Entry, &e.State, rows.List, static_cast<std::uint16_t>(widths.size()), 0));
    EXPECT_EQ(std::string(e.Entry->Text), "ABL");
    EXPECT_EQ(std::string(e.Entry->SymbologyName), "Code 39");

    // Only rows of that run count, read that way, are averaged.
    EXPECT_FALSE(DecodeMeanTwoWidthFit(e.Entry, &e.State, rows.List, static_cast<std::uint16_t>(widths.size()), 1));
    Samples one;
    one.Add(RunsOf(widths, -1), 0);
    EXPECT_FALSE(DecodeMeanTwoWidthFit(e.Entry, &e.State, one.List, static_cast<std::uint16_t>(widths.size()), 0));
    // A clean row reads by itself, and hands its runs back to the line.
    EXPECT_TRUE(DecodeTwoWidthFit(e.Entry, &e.State, e.Line, one.Records[0]));
    EXPECT_EQ(e.Runs(), std::vector<int>(one.Runs[0].begin(), one.Runs[0].end()));
    // Not for a request without a two-width symbology.
    e.State.SymbologyMask = 0x800;
    EXPECT_FALSE(DecodeTwoWidthFit(e.Entry, &e.State, e.Line, one.Records[0]));
}

}  // namespace
}  // namespace talv::linear
