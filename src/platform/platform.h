// The library's only window onto the operating system.  Everything that a
// desktop platform provides (bitmap handles, message boxes, the debugger
// output, dynamic libraries, the processor clock, global memory) is reached
// through these functions; no other source file includes a system header of
// that kind.  The POSIX build implements them with standard facilities; each
// can be redirected by a test through the hooks at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talv::platform {

// The platform's 24-byte bitmap description (type, width, height, bytes per
// row, planes, bits per pixel, bits).
struct BitmapDescription {
    std::int32_t Type = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t WidthBytes = 0;
    std::uint16_t Planes = 0;
    std::uint16_t BitsPerPixel = 0;
    void* Bits = nullptr;
};

// Size of the description as the platform reports it when the query works.
inline constexpr std::int32_t kBitmapDescriptionSize = 24;

// Fills the description of a bitmap handle; returns the number of bytes the
// platform wrote (fewer than kBitmapDescriptionSize means it failed).
std::int32_t QueryBitmap(void* bitmap, BitmapDescription& out);

// Copies up to byteCount bytes of the bitmap's rows into buffer; returns the
// number of bytes copied (0 on failure).
std::int32_t ReadBitmapBits(void* bitmap, std::int32_t byteCount, void* buffer);

// A task-modal notice with one OK button.  On POSIX it never blocks.
void ShowMessageBox(const char* text, const char* caption);

// One line for the debugger output.
void DebugOutput(const char* text);

// Processor time of the process in milliseconds, modulo 2^32: subtract
// readings as unsigned numbers (see ElapsedMs) so that the wrap is harmless.
std::int32_t ProcessClockMs();

// Suspends the calling thread for at least milliseconds of wall time
// (nothing for 0 or less).
void SleepMs(std::int32_t milliseconds);

// Zero-filled block for temporary result arrays; FreeGlobalBlock accepts null.
void* AllocGlobalBlock(std::size_t bytes);
void FreeGlobalBlock(void* block);

// The settings-dialog library, looked up beside this library only.
void* LoadDialogLibrary();
// Looks up an entry by its platform name ("_Name@N" on 32-bit Windows; the
// POSIX build looks up the undecorated C name).
void* FindLibraryEntry(void* library, const char* entryName);

// Where a diagnostic file named in Windows form lands.  On POSIX a drive
// prefix and any directories are dropped, so "c:\\bctest.tif" is written as
// "bctest.tif" in the current directory.
const char* DiagnosticFileName(const char* name);

// Test hooks: a null argument restores the platform's own behaviour.  They
// are set between calls, never while a recognition runs; the library only
// reads them.
struct Hooks {
    void (*MessageBox)(const char* text, const char* caption) = nullptr;
    void (*DebugOutput)(const char* text) = nullptr;
    std::int32_t (*Clock)() = nullptr;
    std::int32_t (*QueryBitmap)(void* bitmap, BitmapDescription& out) = nullptr;
    std::int32_t (*ReadBitmapBits)(void* bitmap, std::int32_t byteCount, void* buffer) = nullptr;
    void* (*LoadDialogLibrary)() = nullptr;
    void* (*FindLibraryEntry)(void* library, const char* entryName) = nullptr;
    void (*Sleep)(std::int32_t milliseconds) = nullptr;
};
void SetHooks(const Hooks& hooks);
const Hooks& CurrentHooks();

}  // namespace talv::platform
