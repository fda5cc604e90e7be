// What the test dialog library reports back to its caller.
#pragma once

#include <cstdint>

struct TestDialogRecord {
    std::int32_t Calls;
    std::intptr_t Arguments[3];  // the second to fourth argument
    void* ModuleGiven;           // the fifth argument
    void* ModuleOwn;             // the module that answered
    wchar_t Path[1024];          // its file
};

inline constexpr std::int32_t kTestDialogResult = 4711;
