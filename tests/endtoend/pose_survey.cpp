/*
 * Gathers the linear fixtures, poses their images and grades what the recogniser returns.
 * ReadPosed takes an image already turned by PosedImage, runs the recognition and hands the raw
 * results to Judge with the expectations that suit the mask. Nothing is kept between calls, so
 * poses can be read in any order.
 */
#include "endtoend/pose_survey.h"

#include "support/poses.h"

namespace talv::endtoend {

std::vector<FixtureCase> AllLinearPoseFixtures() {
    std::vector<FixtureCase> all;
    // The sweep splits its shards by index into this list, so its order must be the same in every
    // shard's run.
    for (const char* folder : {"linear", "retail", "code25", "code128"}) {
        for (FixtureCase c : LoadCases(folder)) {
            // The older fixtures list only the add-on of a symbol printed
            // beside its main symbol.
            if (c.Folder == "linear" && c.File.find("addon") != std::string::npos) {
                c.Results.insert(c.Results.begin(), ExpectedResult{"EAN 13", "4006381333931", 1});
            }
            all.push_back(c);
        }
    }
    return all;
}

// The pointer refers into cases, so the vector must outlive it and stay unmodified.
const FixtureCase* FindFixture(const std::vector<FixtureCase>& cases, const std::string& name) {
    for (const FixtureCase& c : cases) {
        if (c.Folder + "/" + c.File == name) return &c;
    }
    return nullptr;
}

BitImage PosedImage(const BitImage& image, int degrees, bool inverted) {
    const int normal = ((degrees % 360) + 360) % 360;
    // Rounds to the nearest quarter: 100 gives 1 with rest 10, while 350 wraps to 0 with rest 350,
    // which becomes -10 below.
    const int quarters = ((normal + 45) / 90) % 4;
    int rest = normal - 90 * quarters;
    if (rest > 180) rest -= 360;
    BitImage posed = image;
    for (int q = 0; q < quarters; ++q) posed = testing::Turn90(posed);
    if (rest != 0) posed = testing::Rotate(posed, rest);
    return inverted ? testing::Invert(posed) : posed;
}

const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Correct: return "correct";
        case Outcome::Partial: return "partial";
        case Outcome::NotRead: return "not read";
        case Outcome::Wrong: return "WRONG";
    }
    return "?";
}

Outcome Judge(const Read& read, const std::vector<ExpectedResult>& expected) {
    std::vector<bool> seen(expected.size(), false);
    bool any = false;
    for (const BarcodeResult& r : read.Results) {
        if (r.SymbologyType == 0) continue;
        any = true;
        bool known = false;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (expected[i].Name == r.SymbologyName && expected[i].Text == r.Text) {
                // No break here: one read marks every equal expected entry, so duplicates in the
                // list need no second read.
                seen[i] = true;
                known = true;
            }
        }
        // One unknown result outweighs any number of correct ones.
        if (!known) return Outcome::Wrong;
    }
    if (!any) return Outcome::NotRead;
    for (bool s : seen) {
        if (!s) return Outcome::Partial;
    }
    return Outcome::Correct;
}

PoseRead ReadPosed(const FixtureCase& c, const BitImage& posed, bool inverted, std::uint32_t mask) {
    constexpr std::int32_t kBothOrientations = 0;
    constexpr std::int32_t kWhiteBars = 1;
    constexpr std::int32_t kBlackBars = 2;
    PoseRead out;
    out.Raw = Recognise(posed, mask, kBothOrientations, inverted ? kWhiteBars : kBlackBars);
    out.Result = Judge(out.Raw, mask == 0 ? UnderDefaultMask(c.Results) : c.Results);
    return out;
}

}  // namespace talv::endtoend
