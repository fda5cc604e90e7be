#include "runtime/trace.h"

#include <cstdarg>
#include <cstdio>

#include "platform/platform.h"
#include "runtime/settings.h"

namespace talv::runtime {
namespace {

char g_lineBuffer[kTraceLineSize];

void EmitLine() {
    platform::DebugOutput(g_lineBuffer);
    if (GlobalSettings().TraceLevel >= 2) {
        std::FILE* file = std::fopen("barc.prt", "a");
        if (file != nullptr) {
            std::fprintf(file, "%s", g_lineBuffer);
            std::fclose(file);
        }
    }
}

}  // namespace

void TraceFormat(const char* format, ...) {
    if (GlobalSettings().TraceLevel == 0) return;
    std::va_list args;
    va_start(args, format);
    // vsnprintf cuts an overlong line at the buffer and always terminates it.
    std::vsnprintf(g_lineBuffer, sizeof g_lineBuffer, format, args);
    va_end(args);
    EmitLine();
}

void TraceLine(const char* text) {
    TraceFormat("%s\n", text);
}

}  // namespace talv::runtime
