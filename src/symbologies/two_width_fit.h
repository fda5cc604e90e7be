// Narrow and wide elements of a decoding line's pixel runs for the
// two-width symbologies, each element judged against the elements of its
// own colour around it: perspective changes the module along the symbol and
// ink spread or a threshold widens one colour, so a line whose elements no
// single pair of class limits separates is still read element by element.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talv::symbologies {

// Whether the module is taken as one for the whole line, or as the mean
// element width around each element: only for lines whose module changes
// strongly from end to end (perspective), since it follows noise as well.
enum class ModuleScale { Line, Local };

// Writes one digit per run, '1' narrow or '2' wide, and the terminator into
// out (capacity bytes).  Runs alternate in colour from the first.  False
// (out untouched) when the line is too short or too long for out, a colour
// shows no two widths at all, or a local module is asked for a line whose
// module hardly changes.
bool FitTwoWidthRuns(const std::uint16_t* runs, std::size_t count, char* out, std::size_t capacity,
                     ModuleScale module = ModuleScale::Line);

}  // namespace talv::symbologies
