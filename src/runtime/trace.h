// The one trace output of the library.  Level 0: silent; level 1: each line
// goes to the debugger output; level 2: also appended to "barc.prt".
#pragma once

namespace talv::runtime {

// The line buffer holds this many characters; longer lines are cut there.
inline constexpr int kTraceLineSize = 200;

// One formatted line; the format supplies its own line end.
void TraceFormat(const char* format, ...);

// TraceFormat("%s\n", text).
void TraceLine(const char* text);

}  // namespace talv::runtime
