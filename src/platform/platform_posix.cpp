// POSIX implementation of the platform layer.
#include "platform/platform.h"

#if !defined(_WIN32)

#include <dlfcn.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "talvbarcd.h"

namespace talv::platform {
namespace {

Hooks g_hooks;

// The host's record behind a bitmap handle.
const TALV_BitmapInfo* AsBitmapInfo(void* bitmap) {
    return static_cast<const TALV_BitmapInfo*>(bitmap);
}

// Directory of the module that holds this code, with a trailing '/', or
// empty when it cannot be found.
std::string OwnDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

}  // namespace

std::int32_t QueryBitmap(void* bitmap, BitmapDescription& out) {
    if (g_hooks.QueryBitmap != nullptr) return g_hooks.QueryBitmap(bitmap, out);
    const TALV_BitmapInfo* info = AsBitmapInfo(bitmap);
    if (info == nullptr) return 0;
    out.Type = info->Type;
    out.Width = info->Width;
    out.Height = info->Height;
    out.WidthBytes = info->WidthBytes;
    out.Planes = info->Planes;
    out.BitsPerPixel = info->BitsPerPixel;
    out.Bits = info->Bits;
    return kBitmapDescriptionSize;
}

std::int32_t ReadBitmapBits(void* bitmap, std::int32_t byteCount, void* buffer) {
    if (g_hooks.ReadBitmapBits != nullptr) return g_hooks.ReadBitmapBits(bitmap, byteCount, buffer);
    const TALV_BitmapInfo* info = AsBitmapInfo(bitmap);
    if (info == nullptr || info->Bits == nullptr || buffer == nullptr || byteCount <= 0) return 0;
    if (info->Height <= 0 || info->WidthBytes <= 0) return 0;
    const long long available = static_cast<long long>(info->Height) * info->WidthBytes;
    const long long count = byteCount < available ? byteCount : available;
    std::memcpy(buffer, info->Bits, static_cast<std::size_t>(count));
    return static_cast<std::int32_t>(count);
}

void ShowMessageBox(const char* text, const char* caption) {
    if (g_hooks.MessageBox != nullptr) {
        g_hooks.MessageBox(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption, text);
}

void DebugOutput(const char* text) {
    if (g_hooks.DebugOutput != nullptr) {
        g_hooks.DebugOutput(text);
        return;
    }
    std::fputs(text, stderr);
}

std::int32_t ProcessClockMs() {
    if (g_hooks.Clock != nullptr) return g_hooks.Clock();
    // The 64-bit processor time, returned modulo 2^32 milliseconds (std::clock
    // wraps after about 36 minutes where its type has 32 bits).
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) != 0) return 0;
    const unsigned long long ms = static_cast<unsigned long long>(now.tv_sec) * 1000u +
                                  static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));
}

void SleepMs(std::int32_t milliseconds) {
    if (g_hooks.Sleep != nullptr) {
        g_hooks.Sleep(milliseconds);
        return;
    }
    if (milliseconds <= 0) return;
    timespec remaining{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal ends nanosleep early; sleep on for what is left.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void* AllocGlobalBlock(std::size_t bytes) {
    return std::calloc(bytes == 0 ? 1 : bytes, 1);
}

void FreeGlobalBlock(void* block) {
    std::free(block);
}

void* LoadDialogLibrary() {
    if (g_hooks.LoadDialogLibrary != nullptr) return g_hooks.LoadDialogLibrary();
    const std::string directory = OwnDirectory();
    // Never fall back to the search path: a library planted there would run
    // inside the host.
    if (directory.empty()) return nullptr;
    const std::string path = directory + "libtalvdlg.so";
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibraryEntry(void* library, const char* entryName) {
    if (g_hooks.FindLibraryEntry != nullptr) return g_hooks.FindLibraryEntry(library, entryName);
    if (library == nullptr || entryName == nullptr) return nullptr;
    // Strip the 32-bit Windows decoration "_Name@N" to the plain C name.
    std::string name = entryName;
    if (!name.empty() && name.front() == '_') name.erase(0, 1);
    const std::size_t at = name.rfind('@');
    if (at != std::string::npos) name.erase(at);
    return dlsym(library, name.c_str());
}

const char* DiagnosticFileName(const char* name) {
    if (name == nullptr) return name;
    const char* base = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    }
    return base;
}

void SetHooks(const Hooks& hooks) {
    g_hooks = hooks;
}

const Hooks& CurrentHooks() {
    return g_hooks;
}

}  // namespace talv::platform

#endif  // !_WIN32
