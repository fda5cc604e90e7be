// Reading a linear fixture at an arbitrary angle and polarity, and judging
// the read: correct, not read, or wrong (a symbology or text that is not in
// the image).  Shared by the pose sweep and its regression table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "endtoend/fixture_reading.h"

namespace talv::endtoend {

// Every fixture of the linear, retail, Code 2/5 and Code 128 folders with
// every result it holds.
std::vector<FixtureCase> AllLinearPoseFixtures();

// The case of "folder/file" among cases, or null.
const FixtureCase* FindFixture(const std::vector<FixtureCase>& cases, const std::string& name);

// Turned clockwise by degrees (0 to 359): whole quarter turns first, the
// rest (-45 to 44 degrees) by a small turn; complemented when inverted.
BitImage PosedImage(const BitImage& image, int degrees, bool inverted);

enum class Outcome { Correct, Partial, NotRead, Wrong };
const char* OutcomeName(Outcome outcome);

// Correct: every expected result read, nothing else decoded; partial: some
// of them and nothing else; not read: nothing decoded; wrong: any decoded
// result whose symbology name and text are not among the expected ones.
// Repeats of an expected result and its check flag are not judged.
Outcome Judge(const Read& read, const std::vector<ExpectedResult>& expected);

struct PoseRead {
    Outcome Result = Outcome::NotRead;
    Read Raw;
};

// Reads the posed fixture with both passes and the bar colour of its
// polarity; mask 0 asks for every linear symbology (and expects what
// UnderDefaultMask says).
PoseRead ReadPosed(const FixtureCase& c, const BitImage& posed, bool inverted, std::uint32_t mask);

}  // namespace talv::endtoend
