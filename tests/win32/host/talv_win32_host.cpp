// A Windows host of talvbarcd.dll: loads the library at run time, looks up
// every export under both names and drives it end to end with real GDI
// bitmaps, as an application would.  Prints one line per check and closes
// with "N passed, N failed".
//
// Usage: talv_win32_host TALVBARCD_DLL TEST_DIALOG_DLL [FIXTURE_DIR]
//
// With the fixture folder, one fixture of each reader is read from a real
// HBITMAP.
// The library is copied into a scratch folder of the current directory, so
// that the folder beside it holds a dialog library only when a check puts
// one there.  Message boxes of the library appear on a desktop; run without
// a display (as under Wine in CI) they return at once.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog/test_dialog.h"
#include "talvbarcd.h"

// Compiles to a console program that puts each test result through Check, which counts it and goes
// on after a failure, so one run shows the whole picture. main stages scratch folders, loads the
// copied library, has ResolveAll fill a Library table of function pointers and hands that table to
// the groups of checks. Pictures exist twice, as bytes computed by Picture and as GDI bitmaps, so
// the two can be compared. The groups share the library's process-wide parameters, so a group that
// changes one puts it back. Their order counts: the start values are checked first and the dialog
// library is loaded last.
static_assert(sizeof(void*) == 4, "the host is a 32-bit program");
static_assert(sizeof(BarcodeRequest) == 124);
// The library reads and writes these records by offset, so a change of size here must stop the
// build and not surface as garbled fields at run time.
static_assert(sizeof(BarcodeResult) == 3216);
// One full record (3216 bytes) is larger than four compact ones (768 bytes). A buffer of compact
// records must therefore not be passed with the full-layout selector.
static_assert(sizeof(BarcodeResultCompact) == 192);

namespace {

// ---------------------------------------------------------------- checks

int g_passed = 0;
// Check alone changes the two counters; main turns them into the closing line and the exit code.
int g_failed = 0;

// Records a result and returns, so a caller that can't go on after a failure must test the
// condition again itself. The detail is printed for failures only, though callers build it either
// way.
void Check(bool ok, const std::string& name, const std::string& detail = {}) {
    if (ok) {
        ++g_passed;
        std::printf("ok   %s\n", name.c_str());
    } else {
        ++g_failed;
        std::printf("FAIL %s%s%s\n", name.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
}

// Both values are widened to long long, so signed codes and unsigned masks such as 0x400000
// compare by value.
void CheckEqual(long long actual, long long expected, const std::string& name) {
    Check(actual == expected, name, "got " + std::to_string(actual) + ", expected " + std::to_string(expected));
}

void CheckText(const std::string& actual, const std::string& expected, const std::string& name) {
    Check(actual == expected, name, "got \"" + actual + "\", expected \"" + expected + "\"");
}

// Replaces every character from 128 up with '?', so two paths that differ only in such characters
// compare equal after narrowing.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// ---------------------------------------------------------------- files

std::wstring Widen(const char* text) {
    // With a length of -1 the count includes the terminating null: "ab" gives 3, so the string
    // gets 2 characters and the second call writes the null onto the string's own terminator. A
    // failed conversion gives 0 and an empty string.
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring out(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1) MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), length);
    return out;
}

std::wstring FullPath(const std::wstring& path) {
    wchar_t buffer[4096];
    const DWORD length = GetFullPathNameW(path.c_str(), 4096, buffer, nullptr);
    // A result of 4096 or more is the size the buffer would have needed, not a length written. In
    // that case, and on failure (0), the path comes back as it was given.
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : path;
}

// Keeps the final slash, so a file name can be appended directly: "C:\a\b.exe" gives "C:\a\". A
// path without a slash gives an empty string.
std::wstring DirectoryOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring OwnDirectory() {
    wchar_t buffer[4096];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
    return DirectoryOf(std::wstring(buffer, length));
}

// Returns the raw bytes, so "\r\n" stays visible to the checks. A file that can't be opened gives
// the same empty string as an empty file, and the open also fails while another handle holds the
// file open for writing.
std::string ReadText(const std::wstring& path) {
    std::string text;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// Empties a scratch folder (one level of files and folders of files).
void ClearFolder(const std::wstring& folder) {
    // The folder must end in a backslash, because "*" and the entry names are appended to it
    // directly.
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = entry.cFileName;
        // Skipping "." and ".." keeps the recursion from entering the folder itself or climbing to
        // its parent.
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + name;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // The contents go first because RemoveDirectoryW refuses a folder that isn't empty.
            // The call recurses, so deeper levels are emptied as well.
            ClearFolder(path + L"\\");
            RemoveDirectoryW(path.c_str());
        } else {
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

// ---------------------------------------------------------------- the library

using ProcessBarcodeFn = std::int32_t(__stdcall*)(BarcodeRequest*, void*);
using ProcessBarcodeStrFn = std::int32_t(__stdcall*)(const char*, BarcodeRequest*, void*);
using SetParmFn = std::int32_t(__stdcall*)(std::int32_t, void*);
using GetParmFn = std::int32_t(__stdcall*)(std::uint32_t, void*);
using SetParmStrFn = std::int32_t(__stdcall*)(const char*, BarcodeRequest*);
using GetParmStrFn = std::int32_t(__stdcall*)(char*, std::int32_t, BarcodeRequest*);
using CallDialogStrFn = std::int32_t(__stdcall*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t);
using UnloadDllFn = std::int32_t(__stdcall*)();
using ExpandUpcEFn = std::int32_t(__stdcall*)(const char*, char*, std::uint32_t*);

// Module must be set before ResolveAll fills the pointers. The pointers are valid as long as the
// module stays loaded, and main keeps it loaded until the process ends.
struct Library {
    HMODULE Module = nullptr;
    ProcessBarcodeFn ProcessBarcode = nullptr;
    ProcessBarcodeStrFn ProcessBarcodeStr = nullptr;
    SetParmFn SetParm = nullptr;
    GetParmFn GetParm = nullptr;
    SetParmStrFn SetParmStr = nullptr;
    GetParmStrFn GetParmStr = nullptr;
    CallDialogStrFn CallDialogStr = nullptr;
    UnloadDllFn UnloadDll = nullptr;
    ExpandUpcEFn ExpandUpcE = nullptr;
};

// Looks an export up under its plain and its decorated name; both must lead
// to the same function.
template <typename Fn>
bool Resolve(HMODULE module, const char* plain, const char* decorated, Fn& out) {
    const FARPROC byPlain = GetProcAddress(module, plain);
    const FARPROC byDecorated = GetProcAddress(module, decorated);
    Check(byPlain != nullptr, std::string("export ") + plain);
    Check(byDecorated != nullptr, std::string("export ") + decorated);
    Check(byPlain == byDecorated, std::string(plain) + " and " + decorated + " are one function");
    // Through void*: FARPROC stands for any entry and is never called as such.
    out = reinterpret_cast<Fn>(reinterpret_cast<void*>(byPlain != nullptr ? byPlain : byDecorated));
    // One of the two names is enough to go on with; a missing one has already been counted as a
    // failure above.
    return out != nullptr;
}

// Uses &= and not &&, so the remaining exports are still looked up after one is missing. The
// number after @ is the size of the arguments in bytes, as __stdcall decoration has it: three
// 4-byte arguments give @12.
bool ResolveAll(Library& lib) {
    bool all = true;
    all &= Resolve(lib.Module, "TALV_ProcessBarcode", "_TALV_ProcessBarcode@8", lib.ProcessBarcode);
    all &= Resolve(lib.Module, "TALV_ProcessBarcodeStr", "_TALV_ProcessBarcodeStr@12", lib.ProcessBarcodeStr);
    all &= Resolve(lib.Module, "TALV_SetParm", "_TALV_SetParm@8", lib.SetParm);
    all &= Resolve(lib.Module, "TALV_GetParm", "_TALV_GetParm@8", lib.GetParm);
    all &= Resolve(lib.Module, "TALVSetParmStr", "_TALVSetParmStr@8", lib.SetParmStr);
    all &= Resolve(lib.Module, "TALVGetParmStr", "_TALVGetParmStr@12", lib.GetParmStr);
    all &= Resolve(lib.Module, "TALV_CallDialogStr", "_TALV_CallDialogStr@16", lib.CallDialogStr);
    all &= Resolve(lib.Module, "TALV_UnloadDll", "_TALV_UnloadDll@0", lib.UnloadDll);
    all &= Resolve(lib.Module, "TALV_Expand_UPC_E_to_UPC_A", "_TALV_Expand_UPC_E_to_UPC_A@12", lib.ExpandUpcE);
    return all;
}

// Exactly eighteen names: nothing of the runtime leaks into the export table.
void CheckExportTable(HMODULE module) {
    // A module handle is the address at which the image is mapped, so the offsets in its headers
    // can be added to it directly.
    auto* base = reinterpret_cast<const unsigned char*>(module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The 32-bit header type fits because a 32-bit process can only load 32-bit code, and the host
    // is asserted to be one.
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    // Nine functions under two names each make 18. A new export changes both numbers here and
    // needs a line in ResolveAll.
    CheckEqual(exports->NumberOfNames, 18, "export table holds 18 names");
    // The two names of a function lead to the same address but take up an entry each, so this
    // count is 18 and not 9.
    CheckEqual(exports->NumberOfFunctions, 18, "export table holds 18 entries");
}

// ---------------------------------------------------------------- pictures

// A 1-bit picture in the layout of a GDI bitmap: rows top down, each a whole
// number of 16-bit words, most significant bit first, a set bit white.
struct Picture {
    int Width = 0;
    int Height = 0;
    int RowBytes = 0;
    std::vector<unsigned char> Bits;

    // Rounds a row up to whole 16-bit words: width 100 gives 115 / 16 = 7 words, or 14 bytes.
    // RowBytes is declared before Bits and so is already set when Bits is sized from it. The
    // picture starts all white.
    Picture(int width, int height)
        : Width(width), Height(height), RowBytes((width + 15) / 16 * 2), Bits(static_cast<std::size_t>(RowBytes) * height, 0xFF) {}
    void SetBlack(int x, int y) {
        // Clears one bit: x = 10 lies in byte 1 under mask 0x80 >> 2 = 0x20. Blackening a pixel
        // twice does no harm. The coordinates aren't checked, so the caller must keep them inside
        // the picture.
        Bits[static_cast<std::size_t>(y) * RowBytes + x / 8] &= static_cast<unsigned char>(~(0x80 >> (x % 8)));
    }
};

// Compares the pixels only: the padding bits at the end of a row are the
// system's.
bool SamePixels(const Picture& expected, const std::vector<unsigned char>& bits) {
    // The sizes must agree first, as the loop indexes both buffers with the row length of the
    // expected picture.
    if (bits.size() != expected.Bits.size()) return false;
    for (int y = 0; y < expected.Height; ++y) {
        for (int x = 0; x < expected.Width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * expected.RowBytes + x / 8;
            const int mask = 0x80 >> (x % 8);
            if ((bits[at] & mask) != (expected.Bits[at] & mask)) return false;
        }
    }
    return true;
}

// The bars the host draws: x, width.
constexpr int kBars[][2] = {{10, 2}, {14, 4}, {20, 2}, {24, 6}, {33, 2}, {37, 4}, {45, 2}, {50, 8}};

// Computes in memory what DrawBars draws through GDI, so the two must change together. The last
// bar covers x = 50 to 57, so the width must be at least 58.
Picture ExpectedBars(int width, int height) {
    Picture picture(width, height);
    for (const auto& bar : kBars) {
        for (int y = 4; y < height - 4; ++y) {
            for (int x = bar[0]; x < bar[0] + bar[1]; ++x) picture.SetBlack(x, y);
        }
    }
    return picture;
}

// A white monochrome bitmap with the bars drawn into it through GDI.
HBITMAP DrawBars(int width, int height) {
    Picture white(width, height);
    // CreateBitmap copies the bits, so the local picture may go away on return. The returned
    // bitmap belongs to the caller, who must pass it to DeleteObject.
    HBITMAP bitmap = CreateBitmap(width, height, 1, 1, white.Bits.data());
    if (bitmap == nullptr) return nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        DeleteObject(bitmap);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Starts at row 4 with height - 8 rows: for a height of 40 that is rows 4 to 35, the same as
    // the loop in ExpectedBars.
    for (const auto& bar : kBars) PatBlt(dc, bar[0], 4, bar[1], height - 8, BLACKNESS);
    // GDI may hold drawing calls back in a batch; flushing carries them out before the bitmap is
    // handed on.
    GdiFlush();
    // The bitmap has to leave the device context before the context is deleted, so that others can
    // select, read or delete it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

// ---------------------------------------------------------------- requests

BarcodeRequest BitmapRequest(HBITMAP bitmap, std::int32_t capacity) {
    // The other fields start at zero, which lets the library fill in its defaults; CheckDefaults
    // looks for them afterwards. The capacity must not exceed the number of records in the buffer
    // passed along with the request.
    BarcodeRequest request{};
    request.Bitmap = bitmap;
    request.ResultCapacity = capacity;
    return request;
}

// The mask is a parameter because the default differs by path: 0x7FFFF on the main path and
// 0x3FFFF on the legacy path.
void CheckDefaults(const BarcodeRequest& r, std::uint32_t mask, const std::string& what) {
    Check(r.DecodeLines == 30 && r.Reserved1 == 20 && r.SymbologyMask == mask && r.Reserved2 == 1 &&
              r.Reserved3 == 100 && r.Reserved4 == 1 && r.Analyse == 1 && r.UseEngineDefaults == 0,
          what + ": request defaults written back");
}

std::string StatisticsText(const Library& lib) {
    char text[256];
    // The filling makes a text without a terminator show up as a run of x, and the null forced
    // into the last byte keeps the conversion to a string inside the buffer.
    std::memset(text, 'x', sizeof text);
    lib.GetParm(8, text);
    text[sizeof text - 1] = '\0';
    return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size test must come first, since the unsigned subtraction would wrap for a text shorter
    // than the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// ---------------------------------------------------------------- checks

void CheckParameters(const Library& lib) {
    // Holds only while no barcode call has been made, which is why main runs this group before the
    // others.
    CheckText(StatisticsText(lib),
              "no total duration no maximal duration lastimage no duration no maximal duration bps unlimited",
              "statistics text right after loading");
    // Preset to a value other than the expected one, so a call that writes nothing fails the
    // check.
    std::int32_t value = -1;
    lib.GetParm(397, &value);
    CheckEqual(value, 1, "main path is on after loading");
    value = -1;
    lib.GetParm(398, &value);
    CheckEqual(value, 0, "no dumps after loading");
    std::int32_t two = 2;
    CheckEqual(lib.SetParm(398, &two), 0, "SetParm(398, 2) returns 0");
    lib.GetParm(398, &value);
    CheckEqual(value, 2, "per-call dumps read back");
    // Dumps are switched off again so that the later groups run without them.
    std::int32_t zero = 0;
    lib.SetParm(398, &zero);
    // The return value is 0 for a parameter that isn't written as well, so the untouched 77 is
    // what shows the difference.
    std::int32_t untouched = 77;
    CheckEqual(lib.GetParm(301, &untouched), 0, "GetParm(301) returns 0");
    CheckEqual(untouched, 77, "GetParm(301) writes nothing");
    std::int32_t any = 1;
    CheckEqual(lib.SetParm(12345, &any), 0, "unknown parameter id returns 0 after its notice");

    BarcodeRequest request{};
    CheckEqual(lib.SetParmStr("-SearchBarcode=0x80000 -Orientation=vertical", &request), 0, "TALVSetParmStr returns 0");
    CheckEqual(request.SymbologyMask, 0x80000, "parameter string sets the mask");
    CheckEqual(request.Orientation, 1, "parameter string sets the orientation");
    char text[512];
    CheckEqual(lib.GetParmStr(text, sizeof text, &request), 0, "TALVGetParmStr returns 0");
    // Compares the first 44 characters, the length of the two options, so further options may
    // follow them in the text.
    Check(std::strncmp(text, "-SearchBarcode=0x80000 -Orientation=vertical", 44) == 0,
          "parameter string reads back", text);
    // The x in the first byte makes sure that the null found there afterwards was written by the
    // library.
    std::memset(text, 'x', 8);
    CheckEqual(lib.GetParmStr(text, 8, &request), TALV_ERR_BUFFER_TOO_SMALL, "TALVGetParmStr into 8 bytes returns 119");
    CheckEqual(text[0], 0, "a text that does not fit leaves an empty string");
}

void CheckBitmapCalls(const Library& lib) {
    constexpr int kWidth = 100;
    constexpr int kHeight = 40;
    HBITMAP bitmap = DrawBars(kWidth, kHeight);
    Check(bitmap != nullptr, "CreateBitmap and GDI drawing");
    if (bitmap == nullptr) return;

    BITMAP description{};
    // 24 is the size of BITMAP in a 32-bit program: four 4-byte fields, two 2-byte fields and a
    // 4-byte pointer.
    CheckEqual(GetObjectA(bitmap, sizeof description, &description), 24, "GetObject of the drawn bitmap");
    const Picture expected = ExpectedBars(kWidth, kHeight);
    std::vector<unsigned char> bits(expected.Bits.size());
    GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data());
    // Shows that GDI and Picture agree on layout and colour before the library is involved, so a
    // later failure isn't down to the drawing.
    Check(SamePixels(expected, bits), "the drawn bitmap holds the bars");

    std::vector<BarcodeResult> full(4);
    // The first four bytes of the result buffer tell the library which record layout to write; 3
    // asks for the full one. The word must be in place before the call.
    std::uint32_t selector = 3;
    std::memcpy(full.data(), &selector, sizeof selector);
    BarcodeRequest request = BitmapRequest(bitmap, 4);
    // A negative count can't be mistaken for a result, so the 0 expected below must have been
    // written by the call.
    request.ResultCount = -5;
    CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, "bitmap, full layout: code 0");
    CheckEqual(request.ResultCount, 0, "bitmap, full layout: no symbol in the bars");
    CheckDefaults(request, 0x7FFFF, "bitmap, full layout");
    std::memcpy(&selector, full.data(), sizeof selector);
    CheckEqual(selector, 3, "bitmap, full layout: selector word kept when nothing is found");

    std::vector<BarcodeResultCompact> compact(4);
    // A value other than 3 selects the compact layout; CheckFixtures gets the same layout with a
    // zero word.
    selector = 0x55;
    std::memcpy(compact.data(), &selector, sizeof selector);
    request = BitmapRequest(bitmap, 4);
    CheckEqual(lib.ProcessBarcode(&request, compact.data()), 0, "bitmap, compact layout: code 0");
    CheckEqual(request.ResultCount, 0, "bitmap, compact layout: no symbol in the bars");
    CheckDefaults(request, 0x7FFFF, "bitmap, compact layout");
    std::memcpy(&selector, compact.data(), sizeof selector);
    CheckEqual(selector, 0x55, "bitmap, compact layout: selector word kept when nothing is found");

    // These bits lie above the default mask 0x7FFFF, so the readers behind them run only when a
    // request names them. The buffer still starts with 3, so the full layout applies.
    for (std::uint32_t mask : {0x80000u, 0x200000u, 0x400000u}) {
        request = BitmapRequest(bitmap, 4);
        request.SymbologyMask = mask;
        char name[64];
        std::snprintf(name, sizeof name, "bitmap, mask 0x%x: code 0", mask);
        CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, name);
        CheckEqual(request.SymbologyMask, mask, "the mask is kept");
    }

    request = BitmapRequest(bitmap, 4);
    request.UseEngineDefaults = 1;
    CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, "bitmap, engine defaults: code 0");
    // The field stays at the zero set by BitmapRequest, where a call without this flag would have
    // written 30.
    CheckEqual(request.DecodeLines, 0, "engine defaults: the request is not defaulted");

    request = BitmapRequest(bitmap, 4);
    CheckEqual(lib.ProcessBarcodeStr("-SearchBarcode=0x400000", &request, full.data()), 0,
               "TALV_ProcessBarcodeStr with a bitmap: code 0");
    // The string is applied to the caller's own request, so the mask can be read from it after the
    // call.
    CheckEqual(request.SymbologyMask, 0x400000, "TALV_ProcessBarcodeStr applied its string");

    std::int32_t off = 0;
    std::int32_t on = 1;
    lib.SetParm(397, &off);
    request = BitmapRequest(bitmap, 4);
    CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, "bitmap, legacy path: code 0");
    CheckEqual(request.ResultCount, 0, "legacy path reports nothing");
    CheckDefaults(request, 0x3FFFF, "legacy path");
    // The setting holds for the whole library, not for one request. Left off, the later checks
    // would meet the legacy default mask and an empty result.
    lib.SetParm(397, &on);

    // The debug dump keeps its Windows name: the image lands in C:\.
    std::int32_t dumps = 1;
    // Removes a dump left from earlier, so that the file read below can only come from this call.
    DeleteFileW(L"C:\\bctest.tif");
    lib.SetParm(398, &dumps);
    request = BitmapRequest(bitmap, 4);
    CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, "bitmap with the debug dump: code 0");
    dumps = 0;
    lib.SetParm(398, &dumps);
    const std::string dump = ReadText(L"C:\\bctest.tif");
    // "II*" and a null byte open a little-endian TIFF file, whose header is 8 bytes long. The
    // length 4 is given because the null would otherwise end the string early.
    Check(dump.size() > 8 && dump.compare(0, 4, std::string("II*\0", 4)) == 0, "debug dump written as C:\\bctest.tif",
          std::to_string(dump.size()) + " bytes");
    DeleteFileW(L"C:\\bctest.tif");

    // A device-independent 1-bit bitmap is a bitmap of the same kind.
    struct {
        BITMAPINFOHEADER Header;
        // BITMAPINFO declares a single colour, but a 1-bit image needs two, hence a structure of
        // its own that is cast for the call.
        RGBQUAD Colours[2];
    } info{};
    info.Header.biSize = sizeof info.Header;
    info.Header.biWidth = kWidth;
    // A negative height makes the rows run top down, as in Picture.
    info.Header.biHeight = -kHeight;
    info.Header.biPlanes = 1;
    info.Header.biBitCount = 1;
    // Entry 0 stays black from the zero initialisation, so a set bit is white here too. Rows of a
    // section are padded to 4 bytes, so 100 pixels take 16 bytes instead of 14.
    info.Colours[1] = RGBQUAD{255, 255, 255, 0};
    void* dibBits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &dibBits, nullptr, 0);
    Check(dib != nullptr, "CreateDIBSection with 1 bit per pixel");
    if (dib != nullptr) {
        request = BitmapRequest(dib, 4);
        CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, "1-bit section: code 0");
        DeleteObject(dib);
    }

    // The raw-buffer path with the same pixels; the buffer is never written.
    std::vector<unsigned char> raw = expected.Bits;
    // Starts from an empty request: with no bitmap handle set, the library takes the image from
    // the pixel fields.
    request = BarcodeRequest{};
    request.ImageWidth = kWidth;
    request.ImageHeight = kHeight;
    request.ImageBytesPerLine = expected.RowBytes;
    request.ImagePixels = raw.data();
    request.ImageBitsPerPixel = 1;
    request.ResultCapacity = 4;
    CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, "raw buffer: code 0");
    CheckEqual(request.ResultCount, 0, "raw buffer: no symbol in the bars");
    // The copy in raw went to the library while expected.Bits stayed here, so comparing them shows
    // whether a byte was written.
    Check(raw == expected.Bits, "raw buffer left as it was");
    request.ImageBitsPerPixel = 8;
    request.ResultCount = -5;
    CheckEqual(lib.ProcessBarcode(&request, full.data()), TALV_ERR_NOT_BINARY, "raw buffer of 8 bits per pixel: 902");
    CheckEqual(request.ResultCount, -5, "902 leaves the result count alone");

    // Comes last because the requests above hold this handle without owning it.
    DeleteObject(bitmap);
}

void CheckBadBitmaps(const Library& lib, const std::wstring& workFolder) {
    std::vector<BarcodeResult> full(2);
    std::uint32_t selector = 3;
    std::memcpy(full.data(), &selector, sizeof selector);

    // Trace level 2: the lines also go to "barc.prt" in the current folder.
    std::int32_t level = 2;
    lib.SetParm(399, &level);

    BarcodeRequest request = BitmapRequest(reinterpret_cast<HBITMAP>(static_cast<std::uintptr_t>(0x0BADF00D)), 2);
    CheckEqual(lib.ProcessBarcode(&request, full.data()), TALV_ERR_BITMAP_UNREADABLE, "invalid handle: 901");
    // The defaults are written back even though the call fails on the bitmap.
    CheckDefaults(request, 0x7FFFF, "invalid handle");

    HBITMAP gone = CreateBitmap(16, 16, 1, 1, nullptr);
    DeleteObject(gone);
    request = BitmapRequest(gone, 2);
    CheckEqual(lib.ProcessBarcode(&request, full.data()), TALV_ERR_BITMAP_UNREADABLE, "deleted bitmap: 901");

    // GetObject succeeds on a pen but returns the 16 bytes of a LOGPEN, less than the 24 of a
    // BITMAP. The library must therefore compare the size and not just test for zero.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    request = BitmapRequest(reinterpret_cast<HBITMAP>(pen), 2);
    CheckEqual(lib.ProcessBarcode(&request, full.data()), TALV_ERR_BITMAP_UNREADABLE, "a pen handle: 901");
    DeleteObject(pen);

    HBITMAP colour = CreateBitmap(32, 8, 1, 24, nullptr);
    Check(colour != nullptr, "CreateBitmap with 24 bits per pixel");
    request = BitmapRequest(colour, 2);
    CheckEqual(lib.ProcessBarcode(&request, full.data()), TALV_ERR_NOT_BINARY, "24-bit bitmap: 902");
    DeleteObject(colour);

    // Tracing is switched off before the file is read, so the later groups add nothing to it.
    level = 0;
    lib.SetParm(399, &level);
    // The protocol file is a text file: Windows line ends.
    const std::string protocol = ReadText(workFolder + L"barc.prt");
    Check(protocol.find("ERR: GetObject got only 0 bytes \r\n") != std::string::npos, "901 traced to barc.prt", protocol);
    Check(protocol.find("ERR: GetObject got only 16 bytes \r\n") != std::string::npos, "a pen traced as 16 bytes",
          protocol);
    Check(protocol.find("ERR: BITMAP associated with the handle has to be binary !\r\n") != std::string::npos,
          "902 traced to barc.prt", protocol);
}

void CheckSmallExports(const Library& lib) {
    char digits[16] = {};
    std::uint32_t numberSystem = 9;
    CheckEqual(lib.ExpandUpcE("123456", digits, &numberSystem), 1, "UPC-E expansion returns 1");
    // A last digit of 5 to 9 is moved behind four zeros: 12345, 0000 and 6 make 1234500006. The
    // result has ten digits, without number system and check digit.
    CheckText(digits, "1234500006", "UPC-E 123456 expands");
    CheckEqual(lib.ExpandUpcE("12", digits, &numberSystem), 0, "two digits do not expand");

    CheckEqual(lib.UnloadDll(), 0, "TALV_UnloadDll returns 0");
    // Reading a parameter after the unload call shows that the function table can still be used,
    // which the groups after this one depend on.
    std::int32_t value = -1;
    lib.GetParm(397, &value);
    CheckEqual(value, 1, "the library keeps working after TALV_UnloadDll");

    std::int32_t limit = 5;
    lib.SetParm(295, &limit);
    const std::string text = StatisticsText(lib);
    Check(EndsWith(text, " maximal 5 bps"), "statistics text shows the limit", text);
    // The groups before this one have made barcode calls, so an empty total here shows that
    // setting the limit cleared it. Searching from position 0 backwards tests for a prefix.
    Check(text.rfind("no total duration", 0) == 0, "limit resets the totals", text);
    limit = 0;
    lib.SetParm(295, &limit);
}

// A P4 portable bitmap (a 1 bit is black) as a GDI monochrome bitmap (a
// set bit is white); null when the file cannot be read.
HBITMAP LoadPbmBitmap(const std::wstring& path) {
    const std::string file = ReadText(path);
    std::size_t at = 0;
    // Returns the next word of the header and skips white space and comments before it. It stops
    // on the white space after the word without consuming it, and at the end of the file it
    // returns an empty word.
    auto token = [&]() {
        std::string word;
        while (at < file.size()) {
            const char c = file[at];
            if (c == '#') {
                while (at < file.size() && file[at] != '\n') ++at;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (!word.empty()) break;
                ++at;
            } else {
                word += c;
                ++at;
            }
        }
        return word;
    };
    if (token() != "P4") return nullptr;
    // A missing or unreadable number becomes 0 and is turned down by the size test below.
    const int width = std::atoi(token().c_str());
    const int height = std::atoi(token().c_str());
    ++at;  // the single white-space character before the raster
    // File rows are padded to bytes and Picture rows to 16-bit words: 20 pixels take 3 bytes in
    // the file and 4 in the picture. The extra byte stays white.
    const int fileRow = (width + 7) / 8;
    // Makes sure that the raster is complete before the loop reads it. Bytes after it are ignored.
    if (width <= 0 || height <= 0 || file.size() < at + static_cast<std::size_t>(fileRow) * height) return nullptr;
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < fileRow; ++i) {
            picture.Bits[static_cast<std::size_t>(y) * picture.RowBytes + i] =
                static_cast<unsigned char>(~file[at + static_cast<std::size_t>(y) * fileRow + i]);
        }
    }
    // The bits are copied into the new bitmap, which the caller must release with DeleteObject.
    return CreateBitmap(width, height, 1, 1, picture.Bits.data());
}

// File is relative to the fixture folder. A Mask of 0 leaves the choice to the library's default
// set, which covers the linear case; the other cases name a single bit.
struct FixtureCase {
    const wchar_t* File;
    std::uint32_t Mask;
    const char* Name;
    const char* Text;
};

// One fixture of each reader, read through the bitmap handle.
void CheckFixtures(const Library& lib, const std::wstring& fixtureFolder) {
    const FixtureCase cases[] = {
        {L"linear\\ean13_s2.pbm", 0, "EAN 13", "4006381333931"},
        {L"pdf417\\text_s1.pbm", 0x80000, "PDF-417", "Hello World"},
        {L"datamatrix\\size_16x16.pbm", 0x200000, "DataMatrix", "16x16"},
        {L"postnet\\postnet_12345_s2_r0.pbm", 0x400000, "PostNet", "12345"},
    };
    for (const FixtureCase& c : cases) {
        const std::string label = Narrow(c.File);
        HBITMAP bitmap = LoadPbmBitmap(fixtureFolder + c.File);
        Check(bitmap != nullptr, label + ": loaded into a bitmap");
        // The failed load has been counted, so the remaining fixtures still get their turn.
        if (bitmap == nullptr) continue;

        std::vector<BarcodeResult> full(4);
        std::uint32_t selector = 3;
        std::memcpy(full.data(), &selector, sizeof selector);
        BarcodeRequest request = BitmapRequest(bitmap, 4);
        request.SymbologyMask = c.Mask;
        CheckEqual(lib.ProcessBarcode(&request, full.data()), 0, label + ": code 0");
        CheckEqual(request.ResultCount, 1, label + ": one symbol");
        // The record is read only if the call reported one; otherwise its fields would still hold
        // the initial zeros.
        if (request.ResultCount >= 1) {
            CheckText(full[0].SymbologyName, c.Name, label + ": symbology");
            CheckText(full[0].Text, c.Text, label + ": text");
            // The reported length includes the terminating null, so "12345" counts as 6.
            CheckEqual(full[0].TextLength, static_cast<long long>(std::strlen(c.Text)) + 1, label + ": text length");
        }

        std::vector<BarcodeResultCompact> compact(4);
        request = BitmapRequest(bitmap, 4);
        request.SymbologyMask = c.Mask;
        CheckEqual(lib.ProcessBarcode(&request, compact.data()), 0, label + ", compact layout: code 0");
        CheckEqual(request.ResultCount, 1, label + ", compact layout: one symbol");
        if (request.ResultCount >= 1) {
            // The length is bounded by the field, so a text that fills it without a terminator
            // isn't read past its end.
            CheckText(std::string(compact[0].Text, strnlen(compact[0].Text, sizeof compact[0].Text)), c.Text,
                      label + ", compact layout: text");
        }
        DeleteObject(bitmap);
    }
}

// The dialog library is taken only from the folder of talvbarcd.dll: copies
// in the current folder, the program's folder or on PATH are never loaded.
void CheckDialog(const Library& lib, const std::wstring& libraryFolder, const std::wstring& dialogSource) {
    wchar_t found[MAX_PATH] = L"";
    // Shows that the planted copies can be found by an ordinary search. Without this, the 444
    // below would prove nothing about where the library looks.
    Check(SearchPathW(nullptr, L"talvdlg.dll", nullptr, MAX_PATH, found, nullptr) != 0,
          "the standard search order would find a planted copy");
    TestDialogRecord record{};
    // The address travels as a plain integer, and the test entry casts it back and fills the
    // record. The record must therefore live until the call returns.
    const auto recordArgument = reinterpret_cast<std::intptr_t>(&record);
    CheckEqual(lib.CallDialogStr(recordArgument, 22, 33, 44), TALV_ERR_DIALOG_LIBRARY,
               "dialog library only planted elsewhere: 444");
    CheckEqual(record.Calls, 0, "no planted dialog library was called");
    // Catches a planted copy that was loaded but not called. It needs a process in which no dialog
    // library has been loaded before.
    Check(GetModuleHandleW(L"talvdlg.dll") == nullptr, "no planted dialog library was loaded");
    CheckEqual(lib.CallDialogStr(recordArgument, 22, 33, 44), TALV_ERR_DIALOG_LIBRARY, "a second try: 444 again");

    const std::wstring beside = libraryFolder + L"talvdlg.dll";
    // Copied only now, as the checks above need the folder without it. The success that follows
    // also shows that the two failed tries aren't remembered.
    Check(CopyFileW(dialogSource.c_str(), beside.c_str(), FALSE) != 0, "dialog library put beside talvbarcd.dll");
    CheckEqual(lib.CallDialogStr(recordArgument, 22, 33, 44), kTestDialogResult,
               "dialog library beside talvbarcd.dll is found and its result returned");
    CheckEqual(record.Calls, 1, "the dialog entry ran once");
    Check(record.Arguments[0] == 22 && record.Arguments[1] == 33 && record.Arguments[2] == 44,
          "the dialog entry got the arguments unchanged");
    // The host passes four arguments and the library adds the fifth, the handle of the dialog
    // module. The entry looks its own handle up independently, so the two can be compared.
    Check(record.ModuleGiven != nullptr && record.ModuleGiven == record.ModuleOwn,
          "the dialog entry got its own module handle");
    CheckText(Narrow(FullPath(record.Path)), Narrow(FullPath(beside)), "the dialog library beside talvbarcd.dll answered");

    // A fresh record starts its count at 0, and the same module handle in both records shows that
    // the second call was answered by the same loaded copy.
    TestDialogRecord second{};
    lib.CallDialogStr(reinterpret_cast<std::intptr_t>(&second), 1, 2, 3);
    Check(second.Calls == 1 && second.ModuleOwn == record.ModuleOwn, "the dialog library stays loaded");
}

}  // namespace

// Returns 0 when checks ran and none failed, 1 on a failure and 2 on wrong usage.
int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: talv_win32_host TALVBARCD_DLL TEST_DIALOG_DLL [FIXTURE_DIR]\n");
        return 2;
    }
    // Without buffering, the lines printed so far survive if a call into the library crashes the
    // host.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Relative arguments must be resolved here, before the current folder changes further down.
    const std::wstring librarySource = FullPath(Widen(argv[1]));
    const std::wstring dialogSource = FullPath(Widen(argv[2]));
    const std::wstring fixtureFolder = argc == 4 ? FullPath(Widen(argv[3])) + L"\\" : std::wstring();

    // scratch\lib: the library alone; scratch\work: the current folder;
    // scratch\path: a folder put first on PATH.  The last two and the
    // program's folder each get a planted dialog library.
    const std::wstring scratch = FullPath(L"host-scratch") + L"\\";
    const std::wstring libraryFolder = scratch + L"lib\\";
    const std::wstring workFolder = scratch + L"work\\";
    const std::wstring pathFolder = scratch + L"path\\";
    CreateDirectoryW(scratch.c_str(), nullptr);
    // Clears what an earlier run left, above all a dialog library in the lib folder, which would
    // spoil the 444 checks.
    ClearFolder(scratch);
    CreateDirectoryW(libraryFolder.c_str(), nullptr);
    CreateDirectoryW(workFolder.c_str(), nullptr);
    CreateDirectoryW(pathFolder.c_str(), nullptr);
    const std::wstring libraryPath = libraryFolder + L"talvbarcd.dll";
    const std::wstring plantedBesideProgram = OwnDirectory() + L"talvdlg.dll";
    // The copies are made one by one even if one fails, and a failure is reported once for all of
    // them.
    bool staged = CopyFileW(librarySource.c_str(), libraryPath.c_str(), FALSE) != 0;
    staged &= CopyFileW(dialogSource.c_str(), (workFolder + L"talvdlg.dll").c_str(), FALSE) != 0;
    staged &= CopyFileW(dialogSource.c_str(), (pathFolder + L"talvdlg.dll").c_str(), FALSE) != 0;
    staged &= CopyFileW(dialogSource.c_str(), plantedBesideProgram.c_str(), FALSE) != 0;
    Check(staged, "scratch folders staged");
    wchar_t oldPath[32768] = L"";
    GetEnvironmentVariableW(L"PATH", oldPath, 32768);
    // Must be set before the dialog checks, whose search has to meet the planted folder first on
    // PATH.
    SetEnvironmentVariableW(L"PATH", (pathFolder + L";" + oldPath).c_str());
    SetCurrentDirectoryW(workFolder.c_str());

    Library lib;
    // Loaded by its full path, so it is the copy in the lib folder, and the folder beside it is
    // one the host controls.
    lib.Module = LoadLibraryW(libraryPath.c_str());
    Check(lib.Module != nullptr, "LoadLibrary talvbarcd.dll", "error " + std::to_string(GetLastError()));
    if (lib.Module != nullptr) {
        CheckExportTable(lib.Module);
        // The groups call through the table without testing the pointers, so they run only when
        // every export was found.
        if (ResolveAll(lib)) {
            CheckParameters(lib);
            CheckBitmapCalls(lib);
            CheckBadBitmaps(lib, workFolder);
            CheckSmallExports(lib);
            if (!fixtureFolder.empty()) CheckFixtures(lib, fixtureFolder);
            // Stays last: it leaves the dialog library loaded in the process and a copy of it in
            // the lib folder.
            CheckDialog(lib, libraryFolder, dialogSource);
        }
    }
    // This copy lies outside the scratch folder, so the clearing at the next start wouldn't reach
    // it.
    DeleteFileW(plantedBesideProgram.c_str());

    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    // Asks for at least one passed check as well, so a run that checked nothing doesn't count as a
    // success.
    return g_failed == 0 && g_passed > 0 ? 0 : 1;
}
