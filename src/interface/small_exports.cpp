#include "interface/small_exports.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/platform.h"
#include "talvbarcd.h"

namespace talv::api {

namespace {

constexpr char kCode32Alphabet[] = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
constexpr std::size_t kMaxCode32Length = 7;

// The entry "_TALVCallDialogStr@20" uses the standard call convention.
using DialogEntry = std::int32_t(TALV_CALL*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, void*);

// The settings-dialog library, loaded by the first dialog call and kept for
// the process; its lock makes concurrent first calls load it once.
struct DialogLibrary {
    std::mutex Lock;
    void* Library = nullptr;
    DialogEntry Entry = nullptr;
};

DialogLibrary& Dialog() {
    static DialogLibrary dialog;
    return dialog;
}

}  // namespace

int ConvertCode32(char* text) {
    // The recognition call converts six characters (a value below 2^30).
    // More than seven would not fit a 13-byte buffer as digits, so they are
    // refused like a character outside the alphabet.
    unsigned long long value = 0;
    bool valid = strnlen(text, kMaxCode32Length + 1) <= kMaxCode32Length;
    for (const char* c = text; valid && *c != '\0'; ++c) {
        const char* found = std::strchr(kCode32Alphabet, *c);
        if (found == nullptr) {
            valid = false;
            break;
        }
        value = value * 32 + static_cast<unsigned long long>(found - kCode32Alphabet);
    }
    if (!valid) {
        std::strcpy(text, "Code32 Error");
    } else {
        std::snprintf(text, 13, "%9.9llu", value);
    }
    return 0;
}

std::int32_t CallDialogStr(std::intptr_t a1, std::intptr_t a2, std::intptr_t a3, std::intptr_t a4) {
    DialogLibrary& dialog = Dialog();
    void* library = nullptr;
    DialogEntry entry = nullptr;
    {
        const std::lock_guard<std::mutex> hold(dialog.Lock);
        if (dialog.Library == nullptr) {
            dialog.Library = platform::LoadDialogLibrary();
            if (dialog.Library == nullptr) {
                platform::ShowMessageBox("Load Library TALVDLG.DLL fails", "MERAK Import Module");
                return TALV_ERR_DIALOG_LIBRARY;
            }
            dialog.Entry = reinterpret_cast<DialogEntry>(
                platform::FindLibraryEntry(dialog.Library, "_TALVCallDialogStr@20"));
        }
        library = dialog.Library;
        entry = dialog.Entry;
    }
    // The dialog runs outside the lock: it may stay open for a long time.
    if (entry == nullptr) {
        // A library without the entry cannot be used: the same code as a
        // missing library rather than a call through a null pointer.
        platform::ShowMessageBox("Entry CallRecHdlDialogStr not found in Library TALVDLG.DLL",
                                 "MERAK Import Module");
        return TALV_ERR_DIALOG_LIBRARY;
    }
    return entry(a1, a2, a3, a4, library);
}

void ResetDialogForTesting() {
    DialogLibrary& dialog = Dialog();
    const std::lock_guard<std::mutex> hold(dialog.Lock);
    dialog.Library = nullptr;
    dialog.Entry = nullptr;
}

}  // namespace talv::api
