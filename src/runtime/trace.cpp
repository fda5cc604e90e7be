#include "runtime/trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"
#include "runtime/settings.h"

namespace talv::runtime {
namespace {

// Lines of several threads go out whole and one after another.
std::mutex& OutputLock() {
    static std::mutex lock;
    return lock;
}

void EmitLine(const char* line, std::uint8_t level) {
    const std::lock_guard<std::mutex> hold(OutputLock());
    platform::DebugOutput(line);
    if (level >= 2) {
        std::FILE* file = std::fopen("barc.prt", "a");
        if (file != nullptr) {
            std::fprintf(file, "%s", line);
            std::fclose(file);
        }
    }
}

}  // namespace

void TraceFormat(const char* format, ...) {
    const std::uint8_t level = GlobalSettings().TraceLevel;
    if (level == 0) return;
    // Each line is formatted in a buffer of its own call.
    char line[kTraceLineSize];
    std::va_list args;
    va_start(args, format);
    // vsnprintf cuts an overlong line at the buffer and always terminates it.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    EmitLine(line, level);
}

void TraceLine(const char* text) {
    TraceFormat("%s\n", text);
}

}  // namespace talv::runtime
