// A stand-in settings-dialog library for the Windows tests.  Its entry
// records what it was called with into the record its first argument points
// to, so the caller can see the arguments, the module handle it was given and
// which file on disk answered.
#include <windows.h>

#include <cstdint>

#include "dialog/test_dialog.h"

extern "C" std::int32_t __stdcall TALVCallDialogStr(std::intptr_t a1, std::intptr_t a2, std::intptr_t a3,
                                                    std::intptr_t a4, void* module) {
    auto* record = reinterpret_cast<TestDialogRecord*>(a1);
    if (record == nullptr) return kTestDialogResult;
    record->Calls += 1;
    record->Arguments[0] = a2;
    record->Arguments[1] = a3;
    record->Arguments[2] = a4;
    record->ModuleGiven = module;
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&TALVCallDialogStr), &self);
    record->ModuleOwn = self;
    record->Path[0] = L'\0';
    GetModuleFileNameW(self, record->Path, sizeof record->Path / sizeof record->Path[0]);
    return kTestDialogResult;
}
