#include "runtime/report.h"

#include <cstdarg>
#include <cstdio>

namespace talv::runtime {
namespace {

// The latest report of the thread (each thread formats into its own).
thread_local char g_reportBuffer[2048];

// The sink: messages stop here by design.
void Sink(const char* /*text*/, int /*errorCode*/) {}

}  // namespace

void ReportInfo(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(g_reportBuffer, sizeof g_reportBuffer, format, args);
    va_end(args);
    Sink(g_reportBuffer, 0);
}

void ReportError(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(g_reportBuffer, sizeof g_reportBuffer, format, args);
    va_end(args);
    Sink(g_reportBuffer, 0);
}

void ReportFailure(const char* sourceFile, int line, const char* date, const char* time, int errorCode) {
    std::snprintf(g_reportBuffer, sizeof g_reportBuffer, "%s %d %s %s", sourceFile, line, date, time);
    Sink(g_reportBuffer, errorCode);
}

const char* LastReportForTesting() {
    return g_reportBuffer;
}

}  // namespace talv::runtime
