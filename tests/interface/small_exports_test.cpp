/*
 * Checks three small library calls: Code 32 conversion in place, UPC-E expansion, and the
 * forwarding of a dialog call to a separately loaded library. The first two run through tables of
 * input and expected output. The dialog tests swap the platform's load and lookup hooks for local
 * functions that hand out a made-up handle and entry point and record what they were given in
 * globals. SetUp puts the load counter and the two presence flags back before a test body runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interface/small_exports.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

TEST(ConvertCode32, Values) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"000001", "000000001"}, {"00000Z", "000000031"}, {"0000A1", "Code32 Error"},
        {"", "000000000"},        {"ZZZZZZ", "1073741823"}, {"0000b1", "Code32 Error"},
        {"ZZZZZZZ", "34359738367"}, {"ZZZZZZZZ", "Code32 Error"},
    };
    for (const auto& c : cases) {
        // The result replaces the input, so the buffer is sized for the output: the error text
        // takes 13 bytes with its terminator.
        char text[16] = {};
        std::strcpy(text, c.text);
        EXPECT_EQ(api::ConvertCode32(text), 0);
        EXPECT_STREQ(text, c.expected) << c.text;
    }
}

// The sixth digit decides where the zeros go: 425261 becomes 42 1 0000 526, and 123457 becomes
// 12345 0000 7. With eleven or twelve digits the first is reported as number system and the next
// ten are kept.
TEST(ExpandUpcE, Rules) {
    const struct {
        const char* source;
        bool expanded;
        const char* digits;
        std::uint32_t numberSystem;
    } cases[] = {
        {"425261", true, "4210000526", 99},
        {"123453", true, "1230000045", 99},
        {"123454", true, "1234000005", 99},
        {"123457", true, "1234500007", 99},
        {"12345X", false, "", 99},
        {"12345", false, "", 99},
        {"0123456789", true, "0123456789", 99},
        {"12345678901", true, "2345678901", 1},
        {"123456789012", true, "2345678901", 1},
        {"1234567890123", false, "", 99},
        {"", false, "", 99},
    };
    for (const auto& c : cases) {
        char destination[16] = {};
        // 99 is no single digit, so it reveals that six-digit, ten-digit and refused input leave
        // the number system untouched.
        std::uint32_t numberSystem = 99;
        EXPECT_EQ(TALV_Expand_UPC_E_to_UPC_A(c.source, destination, &numberSystem), c.expanded ? 1 : 0) << c.source;
        EXPECT_STREQ(destination, c.digits) << c.source;
        EXPECT_EQ(numberSystem, c.numberSystem) << c.source;
    }
    char destination[16];
    EXPECT_EQ(TALV_Expand_UPC_E_to_UPC_A(nullptr, destination, nullptr), 0);
    EXPECT_EQ(TALV_Expand_UPC_E_to_UPC_A("12345678901", destination, nullptr), 1);
}

// A stand-in for the settings-dialog library.
int g_loads = 0;
bool g_libraryPresent = false;
bool g_entryPresent = true;
void* g_handle = reinterpret_cast<void*>(0x1234);
std::intptr_t g_args[5];

// 17 differs from the 444 of a failed call, so the result alone tells whether this entry was
// reached.
std::int32_t TALV_CALL DialogEntry(std::intptr_t a1, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4, void* module) {
    g_args[0] = a1;
    g_args[1] = a2;
    g_args[2] = a3;
    g_args[3] = a4;
    g_args[4] = reinterpret_cast<std::intptr_t>(module);
    return 17;
}

void* LoadDialog() {
    ++g_loads;
    return g_libraryPresent ? g_handle : nullptr;
}

std::string g_entryName;
void* FindEntry(void* library, const char* name) {
    EXPECT_EQ(library, g_handle);
    g_entryName = name;
    return g_entryPresent ? reinterpret_cast<void*>(&DialogEntry) : nullptr;
}

class DialogTest : public testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        g_loads = 0;
        g_libraryPresent = false;
        g_entryPresent = true;
        // Starting from the current hooks changes these two and keeps the rest as the base fixture
        // left them.
        platform::Hooks hooks = platform::CurrentHooks();
        hooks.LoadDialogLibrary = &LoadDialog;
        hooks.FindLibraryEntry = &FindEntry;
        platform::SetHooks(hooks);
    }
};

TEST_F(DialogTest, MissingLibraryIsRetriedOnEveryCall) {
    EXPECT_EQ(TALV_CallDialogStr(1, 2, 3, 4), 444);
    EXPECT_EQ(TALV_CallDialogStr(1, 2, 3, 4), 444);
    EXPECT_EQ(g_loads, 2);
    ASSERT_EQ(captured().MessageBoxes.size(), 2u);
    EXPECT_EQ(captured().MessageBoxes[0], "MERAK Import Module: Load Library TALVDLG.DLL fails");

    g_libraryPresent = true;
    EXPECT_EQ(TALV_CallDialogStr(5, 6, 7, 8), 17);
    EXPECT_EQ(g_entryName, "_TALVCallDialogStr@20");
    EXPECT_EQ(g_args[0], 5);
    EXPECT_EQ(g_args[3], 8);
    EXPECT_EQ(g_args[4], reinterpret_cast<std::intptr_t>(g_handle)) << "the dialog gets its own module handle";
    EXPECT_EQ(TALV_CallDialogStr(9, 9, 9, 9), 17);
    EXPECT_EQ(g_loads, 3) << "a loaded library stays loaded";
    // Two failed loads and one successful one make three; the count stays there after this call
    // too.
    EXPECT_EQ(TALV_UnloadDll(), 0);
    EXPECT_EQ(TALV_CallDialogStr(9, 9, 9, 9), 17);
    EXPECT_EQ(g_loads, 3);
}

TEST_F(DialogTest, MissingEntryIsRefused) {
    g_libraryPresent = true;
    g_entryPresent = false;
    // A failed lookup returns the same 444 as a failed load; only the message tells them apart.
    EXPECT_EQ(TALV_CallDialogStr(1, 2, 3, 4), 444);
    ASSERT_EQ(captured().MessageBoxes.size(), 1u);
    EXPECT_EQ(captured().MessageBoxes[0],
              "MERAK Import Module: Entry CallRecHdlDialogStr not found in Library TALVDLG.DLL");
}

TEST_F(DialogTest, RealLoaderLooksOnlyBesideTheLibrary) {
    platform::SetHooks(platform::Hooks{});
    // No dialog library is installed beside the test binary.
    testing::Capture().MessageBoxes.clear();
    EXPECT_EQ(platform::LoadDialogLibrary(), nullptr);
    EXPECT_EQ(platform::FindLibraryEntry(nullptr, "_TALVCallDialogStr@20"), nullptr);
}

}  // namespace
}  // namespace talv
