// Win32 implementation of the platform layer: GDI for bitmap handles, the
// user interface for notices, the kernel for the debugger output, global
// memory, the process clock and the settings-dialog library.
#include "platform/platform.h"

#include <windows.h>
// The hook of that name in platform.h; the ANSI function is called by name.
#undef MessageBox

#include <string>

namespace talv::platform {
namespace {

static_assert(sizeof(BITMAP) == kBitmapDescriptionSize || sizeof(void*) != 4,
              "the bitmap description of a 32-bit host is 24 bytes");

Hooks g_hooks;

constexpr wchar_t kDialogLibraryName[] = L"talvdlg.dll";

// Full path of the module that holds this code (the library itself, or the
// test program it is linked into), or empty when it cannot be found.
std::wstring OwnModulePath() {
    HMODULE self = nullptr;
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&OwnModulePath), &self)) return {};
    // The path may be longer than MAX_PATH; grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

}  // namespace

std::int32_t QueryBitmap(void* bitmap, BitmapDescription& out) {
    if (g_hooks.QueryBitmap != nullptr) return g_hooks.QueryBitmap(bitmap, out);
    BITMAP description{};
    const int got = GetObjectA(static_cast<HGDIOBJ>(bitmap), sizeof description, &description);
    if (got >= kBitmapDescriptionSize) {
        out.Type = description.bmType;
        out.Width = description.bmWidth;
        out.Height = description.bmHeight;
        out.WidthBytes = description.bmWidthBytes;
        out.Planes = description.bmPlanes;
        out.BitsPerPixel = description.bmBitsPixel;
        out.Bits = description.bmBits;
    }
    return got;
}

std::int32_t ReadBitmapBits(void* bitmap, std::int32_t byteCount, void* buffer) {
    if (g_hooks.ReadBitmapBits != nullptr) return g_hooks.ReadBitmapBits(bitmap, byteCount, buffer);
    if (buffer == nullptr || byteCount <= 0) return 0;
    return GetBitmapBits(static_cast<HBITMAP>(bitmap), byteCount, buffer);
}

void ShowMessageBox(const char* text, const char* caption) {
    if (g_hooks.MessageBox != nullptr) {
        g_hooks.MessageBox(text, caption);
        return;
    }
    MessageBoxA(nullptr, text, caption, MB_OK | MB_TASKMODAL);
}

void DebugOutput(const char* text) {
    if (g_hooks.DebugOutput != nullptr) {
        g_hooks.DebugOutput(text);
        return;
    }
    OutputDebugStringA(text);
}

std::int32_t ProcessClockMs() {
    if (g_hooks.Clock != nullptr) return g_hooks.Clock();
    FILETIME creation{};
    FILETIME exit{};
    FILETIME kernel{};
    FILETIME user{};
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    // 100-nanosecond units, returned modulo 2^32 milliseconds: callers take
    // differences as unsigned numbers, which a wrap leaves correct.
    const unsigned long long ms = (ticks(kernel) + ticks(user)) / 10000;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void SleepMs(std::int32_t milliseconds) {
    if (g_hooks.Sleep != nullptr) {
        g_hooks.Sleep(milliseconds);
        return;
    }
    if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

void* AllocGlobalBlock(std::size_t bytes) {
    return GlobalAlloc(GPTR, bytes == 0 ? 1 : bytes);
}

void FreeGlobalBlock(void* block) {
    if (block != nullptr) GlobalFree(block);
}

void* LoadDialogLibrary() {
    if (g_hooks.LoadDialogLibrary != nullptr) return g_hooks.LoadDialogLibrary();
    // Only the file beside this library is ever loaded, by its full path:
    // a copy planted in the current directory or on the search path must
    // never run inside the host.
    std::wstring path = OwnModulePath();
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return nullptr;
    path.erase(slash + 1);
    path += kDialogLibraryName;
    // The dialog library's own imports come from its directory and the
    // system directory only.  Systems without these flags refuse them as an
    // invalid parameter; there the altered search path does the same for a
    // full path.
    HMODULE library =
        LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr && GetLastError() == ERROR_INVALID_PARAMETER) {
        library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    return library;
}

void* FindLibraryEntry(void* library, const char* entryName) {
    if (g_hooks.FindLibraryEntry != nullptr) return g_hooks.FindLibraryEntry(library, entryName);
    if (library == nullptr || entryName == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), entryName));
}

const char* DiagnosticFileName(const char* name) {
    return name;
}

void SetHooks(const Hooks& hooks) {
    g_hooks = hooks;
}

const Hooks& CurrentHooks() {
    return g_hooks;
}

}  // namespace talv::platform
