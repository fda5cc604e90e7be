// A Windows host linked against the import library libtalvbarcd.dll.a: the
// loader resolves the decorated names when the program starts.  Closes with
// "N passed, N failed".  Meant for unattended runs: on a desktop the
// library's notice for the missing dialog library waits for a click.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "talvbarcd.h"

namespace {

int g_passed = 0;
int g_failed = 0;

void Check(bool ok, const char* name) {
    ok ? ++g_passed : ++g_failed;
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", name);
}

}  // namespace

int main() {
    std::int32_t value = -1;
    Check(TALV_GetParm(397, &value) == 0 && value == 1, "TALV_GetParm through the import library");
    std::int32_t level = 0;
    Check(TALV_SetParm(399, &level) == 0, "TALV_SetParm through the import library");

    char digits[16] = {};
    std::uint32_t numberSystem = 0;
    Check(TALV_Expand_UPC_E_to_UPC_A("123456", digits, &numberSystem) == 1 && std::strcmp(digits, "1234500006") == 0,
          "TALV_Expand_UPC_E_to_UPC_A through the import library");

    std::vector<unsigned char> pixels(16 * 8, 0xFF);
    BarcodeRequest request{};
    request.ImageWidth = 128;
    request.ImageHeight = 8;
    request.ImageBytesPerLine = 16;
    request.ImagePixels = pixels.data();
    request.ImageBitsPerPixel = 1;
    request.ResultCapacity = 1;
    BarcodeResultCompact results[1] = {};
    Check(TALV_ProcessBarcode(&request, results) == TALV_OK && request.ResultCount == 0,
          "TALV_ProcessBarcode through the import library");
    Check(TALV_ProcessBarcodeStr("-Orientation=horizontal", &request, results) == TALV_OK && request.Orientation == 2,
          "TALV_ProcessBarcodeStr through the import library");

    BarcodeRequest parameters{};
    char text[512];
    Check(TALVSetParmStr("-ColorOfBar=black", &parameters) == 0 && TALVGetParmStr(text, sizeof text, &parameters) == 0 &&
              std::strstr(text, "-ColorOfBar=black") != nullptr,
          "TALVSetParmStr and TALVGetParmStr through the import library");
    Check(TALV_UnloadDll() == 0, "TALV_UnloadDll through the import library");
    // No dialog library beside this copy of the DLL (its notice returns at
    // once without a display).
    Check(TALV_CallDialogStr(0, 0, 0, 0) == TALV_ERR_DIALOG_LIBRARY, "TALV_CallDialogStr through the import library");

    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
