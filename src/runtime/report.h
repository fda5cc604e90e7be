// Report routes of the image-file code.  Messages are formatted and then
// handed to an error sink that keeps nothing: they never reach the caller,
// the trace output or a file.
#pragma once

namespace talv::runtime {

// Library error numbers passed and returned by the image-file code.
inline constexpr int kErrInsufficientMemory = 21;
inline constexpr int kErrFileOpen = 22;
inline constexpr int kErrFileWrite = 24;
inline constexpr int kErrInvalidPermission = 25;
inline constexpr int kErrFilePositioning = 26;

void ReportInfo(const char* format, ...);
void ReportError(const char* format, ...);
// "%s %d %s %s" from the source file, line, build date and build time.
void ReportFailure(const char* sourceFile, int line, const char* date, const char* time, int errorCode);

// The text of the calling thread's latest report (tests only).
const char* LastReportForTesting();

}  // namespace talv::runtime
