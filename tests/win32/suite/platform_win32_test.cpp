// The Win32 platform layer against the real system: GDI bitmaps, global
// memory, the process clock and the library loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interface/recognition.h"
#include "platform/platform.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

#include <windows.h>
#undef MessageBox

namespace talv::platform {
namespace {

using talv::testing::LibraryTest;

// Rows of a monochrome bitmap are whole 16-bit words.
int WordRowBytes(int width) {
    // Rounds up to whole words: 37 pixels give (37 + 15) / 16 = 3 words or 6 bytes, and 64 pixels
    // give 4 words or 8 bytes.
    return (width + 15) / 16 * 2;
}

// A bitmap of the given rows; a set bit is white.
HBITMAP MonochromeBitmap(int width, int height, const std::vector<unsigned char>& rows) {
    // The caller owns the returned handle and frees it with DeleteObject. CreateBitmap takes no
    // buffer length, so rows must hold WordRowBytes(width) * height bytes.
    return CreateBitmap(width, height, 1, 1, rows.data());
}

// Each byte depends on its row and on its place in the row, so a wrong row stride shows up as a
// mismatch: row 0 begins 0x0F, 0x0E and row 1 begins 0x0E, 0x0F.
std::vector<unsigned char> Stripes(int width, int height) {
    const int rowBytes = WordRowBytes(width);
    std::vector<unsigned char> rows(static_cast<std::size_t>(rowBytes) * height);
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < rowBytes; ++i) rows[static_cast<std::size_t>(y) * rowBytes + i] = static_cast<unsigned char>(0x0F ^ y ^ i);
    }
    return rows;
}

TEST(Win32Bitmap, DescribesAndReadsAMonochromeBitmap) {
    // 37 is a multiple of neither 8 nor 16, so the last word of a row holds 5 pixels and 11
    // padding bits.
    constexpr int kWidth = 37;
    constexpr int kHeight = 5;
    const std::vector<unsigned char> rows = Stripes(kWidth, kHeight);
    HBITMAP bitmap = MonochromeBitmap(kWidth, kHeight, rows);
    ASSERT_NE(bitmap, nullptr);

    BitmapDescription description;
    EXPECT_EQ(QueryBitmap(bitmap, description), kBitmapDescriptionSize);
    EXPECT_EQ(description.Width, kWidth);
    EXPECT_EQ(description.Height, kHeight);
    EXPECT_EQ(description.WidthBytes, WordRowBytes(kWidth));
    EXPECT_EQ(description.Planes, 1);
    EXPECT_EQ(description.BitsPerPixel, 1);

    std::vector<unsigned char> copy(rows.size() + 16, 0xAA);
    EXPECT_EQ(ReadBitmapBits(bitmap, static_cast<std::int32_t>(rows.size()), copy.data()),
              static_cast<std::int32_t>(rows.size()));
    // Only the pixels count: the padding bits of a row are the system's.
    const int rowBytes = WordRowBytes(kWidth);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * rowBytes + x / 8;
            // The leftmost pixel is the top bit of its byte: x = 10 lies in byte 1 under the mask
            // 0x80 >> 2 = 0x20.
            const int mask = 0x80 >> (x % 8);
            ASSERT_EQ(copy[at] & mask, rows[at] & mask) << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(copy[rows.size()], 0xAA) << "nothing past the requested count is written";

    // A short request copies only what was asked for.
    std::vector<unsigned char> part(rows.size(), 0xAA);
    EXPECT_EQ(ReadBitmapBits(bitmap, 4, part.data()), 4);
    EXPECT_EQ(part[4], 0xAA);
    // A count of zero and a null buffer are both answered with 0 bytes copied.
    EXPECT_EQ(ReadBitmapBits(bitmap, 0, part.data()), 0);
    EXPECT_EQ(ReadBitmapBits(bitmap, 4, nullptr), 0);
    DeleteObject(bitmap);
}

TEST(Win32Bitmap, RefusesWhatIsNotABitmap) {
    BitmapDescription description;
    // A refusal is any result below the full description size, not zero in particular, so the
    // checks here compare against that size.
    EXPECT_LT(QueryBitmap(nullptr, description), kBitmapDescriptionSize);
    EXPECT_LT(QueryBitmap(reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x0BADF00D)), description),
              kBitmapDescriptionSize);
    // A pen is a live GDI object, so this case shows that a valid handle alone is not enough.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    EXPECT_LT(QueryBitmap(pen, description), kBitmapDescriptionSize);
    DeleteObject(pen);
    // This handle did name a bitmap once; after DeleteObject both the query and the read have to
    // turn it down.
    HBITMAP gone = CreateBitmap(8, 8, 1, 1, nullptr);
    DeleteObject(gone);
    EXPECT_LT(QueryBitmap(gone, description), kBitmapDescriptionSize);
    unsigned char buffer[16];
    EXPECT_EQ(ReadBitmapBits(gone, sizeof buffer, buffer), 0);
}

TEST(Win32Bitmap, ReportsColourDepth) {
    // With null bits the pixel contents are undefined, which does no harm here because only the
    // format is queried.
    HBITMAP colour = CreateBitmap(16, 4, 1, 24, nullptr);
    ASSERT_NE(colour, nullptr);
    BitmapDescription description;
    EXPECT_EQ(QueryBitmap(colour, description), kBitmapDescriptionSize);
    EXPECT_EQ(description.BitsPerPixel, 24);
    DeleteObject(colour);
}

// Gives the recognition tests a suite name of their own on top of the shared LibraryTest fixture.
class Win32Recognition : public LibraryTest {};

TEST_F(Win32Recognition, TakesARealBitmapIn) {
    constexpr int kWidth = 64;
    constexpr int kHeight = 16;
    // With every bit set the page is entirely white, so the calls below must succeed and still
    // report no symbols.
    std::vector<unsigned char> rows(static_cast<std::size_t>(WordRowBytes(kWidth)) * kHeight, 0xFF);
    HBITMAP bitmap = MonochromeBitmap(kWidth, kHeight, rows);
    ASSERT_NE(bitmap, nullptr);
    BarcodeRequest request{};
    request.Bitmap = bitmap;
    request.ResultCapacity = 2;
    BarcodeResult results[2] = {};
    results[0].Corners[0] = 3;
    EXPECT_EQ(api::ProcessBarcode(&request, results), TALV_OK);
    EXPECT_EQ(request.ResultCount, 0);
    // The request went in with a zero mask, so this value was filled in by the call: bits 0 to 18
    // set.
    EXPECT_EQ(request.SymbologyMask, 0x7FFFFu);

    BarcodeResultCompact compact[2] = {};
    // The call writes into the request, as the mask above shows, so the request is zeroed before
    // it is used again.
    request = BarcodeRequest{};
    request.Bitmap = bitmap;
    request.ResultCapacity = 2;
    EXPECT_EQ(api::ProcessBarcode(&request, compact), TALV_OK);
    EXPECT_EQ(request.ResultCount, 0);
    DeleteObject(bitmap);
}

TEST_F(Win32Recognition, AnswersBadBitmapsWithTheirCodes) {
    BarcodeResult results[1] = {};
    results[0].Corners[0] = 3;
    BarcodeRequest request{};
    // A handle value that no create call returned; it gets a different error constant from the
    // real bitmap of the wrong depth below.
    request.Bitmap = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x0BADF00D));
    request.ResultCapacity = 1;
    EXPECT_EQ(api::ProcessBarcode(&request, results), TALV_ERR_BITMAP_UNREADABLE);

    HBITMAP colour = CreateBitmap(16, 4, 1, 24, nullptr);
    request = BarcodeRequest{};
    request.Bitmap = colour;
    request.ResultCapacity = 1;
    EXPECT_EQ(api::ProcessBarcode(&request, results), TALV_ERR_NOT_BINARY);
    DeleteObject(colour);
}

TEST(Win32Memory, GlobalBlocksAreZeroFilled) {
    constexpr std::size_t kBytes = 3 * sizeof(BarcodeResult);
    auto* block = static_cast<unsigned char*>(AllocGlobalBlock(kBytes));
    ASSERT_NE(block, nullptr);
    // The system may round a block up, hence the lower bound. Passing the pointer as the handle
    // works for fixed global memory, where the two are the same value.
    EXPECT_GE(GlobalSize(block), kBytes);
    for (std::size_t i = 0; i < kBytes; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
    std::memset(block, 0x5A, kBytes);
    FreeGlobalBlock(block);

    // A request for zero bytes still has to give a pointer that can be freed, and freeing null has
    // to be harmless.
    void* empty = AllocGlobalBlock(0);
    EXPECT_NE(empty, nullptr);
    FreeGlobalBlock(empty);
    FreeGlobalBlock(nullptr);
}

TEST(Win32Clock, CountsProcessorTime) {
    const std::int32_t start = ProcessClockMs();
    EXPECT_GE(start, 0);
    // Busy work until the clock has moved or five seconds of wall time
    // have passed (a loaded machine may give this process little time).
    const ULONGLONG wallStart = GetTickCount64();
    // volatile keeps the compiler from removing the loop, whose sum nobody reads.
    volatile unsigned long long sink = 0;
    std::int32_t now = start;
    while (now - start < 50 && GetTickCount64() - wallStart < 5000) {
        for (int i = 0; i < 100000; ++i) sink = sink + static_cast<unsigned long long>(i);
        now = ProcessClockMs();
    }
    EXPECT_GE(now - start, 50);
    // Waiting costs no processor time.
    const std::int32_t beforeSleep = ProcessClockMs();
    Sleep(200);
    // The limit is half the sleep: a clock that counted wall time would have moved by about 200 ms
    // and failed here.
    EXPECT_LT(ProcessClockMs() - beforeSleep, 100);
}

TEST(Win32Hooks, RedirectAndRestore) {
    // Static because the lambdas capture nothing, and an ordinary local variable would be out of
    // their reach.
    static std::string seen;
    Hooks hooks;
    hooks.MessageBox = [](const char* text, const char* caption) { seen = std::string(caption) + "|" + text; };
    hooks.DebugOutput = [](const char* text) { seen = std::string("debug|") + text; };
    hooks.Clock = []() -> std::int32_t { return 1234; };
    SetHooks(hooks);
    ShowMessageBox("text", "caption");
    EXPECT_EQ(seen, "caption|text");
    DebugOutput("line\n");
    EXPECT_EQ(seen, "debug|line\n");
    EXPECT_EQ(ProcessClockMs(), 1234);
    EXPECT_EQ(CurrentHooks().Clock, hooks.Clock);
    // Default hooks bring the system's own behaviour back. Left in place, the fixed clock of 1234
    // would also reach later tests in this process.
    SetHooks(Hooks{});
    EXPECT_EQ(CurrentHooks().MessageBox, nullptr);
    // Without a debugger attached the output goes nowhere and returns.
    DebugOutput("talvbarcd platform test\n");
    EXPECT_NE(ProcessClockMs(), 1234);
}

TEST(Win32Library, LooksEntriesUpByTheirExactName) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    EXPECT_EQ(FindLibraryEntry(kernel, "GetTickCount"), reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount")));
    // The decorated stdcall form is not a name that kernel32 exports, and the lookup must not
    // strip the decoration to find a match.
    EXPECT_EQ(FindLibraryEntry(kernel, "_GetTickCount@0"), nullptr);
    EXPECT_EQ(FindLibraryEntry(kernel, "NoSuchEntry"), nullptr);
    EXPECT_EQ(FindLibraryEntry(nullptr, "GetTickCount"), nullptr);
    EXPECT_EQ(FindLibraryEntry(kernel, nullptr), nullptr);
}

// The module holding the platform layer here is this test program; a dialog
// library in the current folder is not taken.
TEST(Win32Library, IgnoresADialogLibraryInTheCurrentFolder) {
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring beside = program;
    beside.erase(beside.find_last_of(L"\\/") + 1);
    // The erase above keeps the path up to and including its last separator, so the file name can
    // be appended directly.
    beside += L"talvdlg.dll";
    // A library beside the program could be loaded from there, and the result would then say
    // nothing about the current folder.
    ASSERT_EQ(GetFileAttributesW(beside.c_str()), INVALID_FILE_ATTRIBUTES) << "a dialog library beside the tests";

    // The process id keeps two runs started in the same folder from using the same name.
    const std::wstring folder = L"planted-dialog-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring planted = folder + L"\\talvdlg.dll";
    // The path is plain ASCII, so narrowing it character by character loses nothing; the narrow
    // call fits the narrow TALV_TEST_DIALOG_DLL.
    ASSERT_TRUE(CopyFileA(TALV_TEST_DIALOG_DLL, std::string(planted.begin(), planted.end()).c_str(), FALSE));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder.c_str());

    void* library = LoadDialogLibrary();

    // The old folder is restored first because Windows does not remove a directory that is a
    // process's current one. Cleaning up before the checks leaves nothing behind when they fail.
    SetCurrentDirectoryW(previous);
    DeleteFileW(planted.c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(library, nullptr);
    // Asks the loader itself, so a library that was mapped but not returned would be noticed too.
    EXPECT_EQ(GetModuleHandleW(L"talvdlg.dll"), nullptr);
}

TEST(Win32Files, DiagnosticNamesStayAsGiven) {
    const char* name = "c:\\bctest.tif";
    // The drive letter and the backslash must come through unchanged.
    EXPECT_EQ(DiagnosticFileName(name), name);
    EXPECT_EQ(DiagnosticFileName("b0000001.tif"), std::string("b0000001.tif"));
}

}  // namespace
}  // namespace talv::platform
