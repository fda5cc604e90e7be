// The caller's source position for allocation and failure reports.  Uses
// std::source_location where the standard library provides it; compilers
// whose library lacks it (clang 14 with libstdc++ 12) fall back to the
// file/line builtins that GCC, Clang and MSVC all accept as default arguments.
#pragma once

#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace talv::runtime {

#if defined(__cpp_lib_source_location)
using SourcePosition = std::source_location;
#else
class SourcePosition {
public:
    static constexpr SourcePosition current(const char* file = __builtin_FILE(),
                                            unsigned line = __builtin_LINE()) noexcept {
        return SourcePosition(file, line);
    }
    constexpr const char* file_name() const noexcept { return file_; }
    constexpr unsigned line() const noexcept { return line_; }

private:
    constexpr SourcePosition(const char* file, unsigned line) noexcept : file_(file), line_(line) {}
    const char* file_;
    unsigned line_;
};
#endif

}  // namespace talv::runtime
