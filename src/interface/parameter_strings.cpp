#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interface/parameters.h"
#include "runtime/settings.h"

namespace talv::api {

using runtime::GlobalSettings;

namespace {

// Appends c to a bounded field; characters past the limit are dropped.
void Put(char* field, std::size_t& length, char c) {
    if (length < static_cast<std::size_t>(kMaxParmString)) field[length++] = c;
}

void Lower(char* text) {
    for (; *text != '\0'; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

bool Contains(const char* text, const char* word) {
    return std::strstr(text, word) != nullptr;
}

// Reads a number by the formatted-input rules: leading spaces, then as much
// as forms a number; false when none can be read.
bool ReadHex(const char* text, std::uint32_t& value) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 16);
    if (end == text) return false;
    value = static_cast<std::uint32_t>(v);
    return true;
}

bool ReadDecimal(const char* text, std::int32_t& value) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// The largest skew the candidate search can use; larger limits act as it.
constexpr double kMaxSkewDegrees = 45.0;

// A skew limit in degrees, stored plus 1.0 (text that is no number reads as
// 0).  Negative values and NaN are refused and leave the limit as it was
// (the search would use its default for them anyway); values above 45
// degrees, infinity included, are stored as 45, the limit they act as.
void ReadSkewLimit(const char* text, double& stored) {
    const double degrees = std::strtod(text, nullptr);
    if (std::isnan(degrees) || degrees < 0.0) return;
    stored = std::min(degrees, kMaxSkewDegrees) + 1.0;
}

// The skew limit as the item's value: one decimal, or as many digits as it
// takes for the text to read back as the same stored limit.
std::string SkewText(double stored) {
    const double degrees = stored - 1.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", degrees);
    // Rounded to a double as the stored limit is: x87 arithmetic would
    // otherwise compare the sum in extended precision.
    volatile double readBack = std::strtod(text, nullptr) + 1.0;
    if (readBack != stored) std::snprintf(text, sizeof text, "%.17g", degrees);
    return text;
}

// Appends one formatted item whole, however long it is.
template <class... Args>
void AppendFormatted(std::string& text, const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) return;
    std::string piece(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(piece.data(), piece.size(), format, args...);
    piece.resize(static_cast<std::size_t>(length));
    text += piece;
}

}  // namespace

void NextParmItem(const char* text, bool first, ParmItem& item) {
    if (first) item.Cursor = text;
    const char*& cursor = item.Cursor;
    item.Key[0] = '\0';
    item.Value[0] = '\0';
    if (cursor == nullptr) return;
    while (*cursor != '\0' && *cursor != '-') ++cursor;
    if (*cursor == '\0') return;
    ++cursor;
    std::size_t keyLength = 0;
    while (*cursor != '\0' && *cursor != '=') Put(item.Key, keyLength, *cursor++);
    item.Key[keyLength] = '\0';
    if (*cursor == '\0') return;
    ++cursor;
    std::size_t valueLength = 0;
    if (*cursor == '"') {
        ++cursor;
        while (*cursor != '\0' && *cursor != '"') {
            if (cursor[0] == '\\' && cursor[1] == '"') {
                Put(item.Value, valueLength, '"');
                cursor += 2;
            } else {
                Put(item.Value, valueLength, *cursor++);
            }
        }
        if (*cursor == '"') ++cursor;
    } else {
        while (*cursor != '\0' && *cursor != ' ') Put(item.Value, valueLength, *cursor++);
    }
    item.Value[valueLength] = '\0';
}

int SetParmStr(const char* parameters, BarcodeRequest* request) {
    if (parameters == nullptr) parameters = "";
    // A work copy of at most kMaxParmString characters.
    char work[kMaxParmString + 1];
    std::size_t length = 0;
    while (length < static_cast<std::size_t>(kMaxParmString) && parameters[length] != '\0') {
        work[length] = parameters[length];
        ++length;
    }
    work[length] = '\0';

    runtime::SharedSettings& settings = GlobalSettings();
    double skewLimit = 0.0;
    ParmItem item;
    for (NextParmItem(work, true, item); item.Key[0] != '\0'; NextParmItem(work, false, item)) {
        if (item.Value[0] == '\0') continue;
        const char* key = item.Key;
        char* value = item.Value;
        if (std::strcmp(key, "SearchBarcode") == 0) {
            Lower(value);
            std::uint32_t mask = 0;
            if (Contains(value, "all")) {
                if (request != nullptr) request->SymbologyMask = 0;
            } else if (Contains(value, "x") && ReadHex(value, mask)) {
                if (request != nullptr) request->SymbologyMask = mask;
            }
        } else if (std::strcmp(key, "Orientation") == 0) {
            Lower(value);
            if (request == nullptr) continue;
            if (Contains(value, "both")) {
                request->Orientation = 0;
            } else if (Contains(value, "vertical")) {
                request->Orientation = 1;
            } else if (Contains(value, "horizontal")) {
                request->Orientation = 2;
            }
        } else if (std::strcmp(key, "ColorOfBar") == 0) {
            Lower(value);
            if (request == nullptr) continue;
            if (Contains(value, "unknown")) {
                request->BarColour = 0;
            } else if (Contains(value, "white")) {
                request->BarColour = 1;
            } else if (Contains(value, "black")) {
                request->BarColour = 2;
            }
        } else if (std::strcmp(key, "ShowBarcodes") == 0) {
            Lower(value);
            if (request == nullptr) continue;
            if (Contains(value, "not_all")) {
                request->ShowAll = 0;
            } else if (Contains(value, "all")) {
                request->ShowAll = 1;
            }
        } else if (std::strcmp(key, "max_skew") == 0) {
            ReadSkewLimit(value, skewLimit);
        } else if (std::strcmp(key, "n") == 0) {
            std::int32_t negative = 0;
            ReadDecimal(value, negative);
            if (negative != 0) {
                settings.OptionWord |= runtime::kOptionNegative;
            } else {
                settings.OptionWord &= ~runtime::kOptionNegative;
            }
        } else if (std::strcmp(key, "DumpTiff") == 0) {
            Lower(value);
            if (Contains(value, "on")) {
                const std::int32_t on = 1;
                SetParm(kParmDumps, &on);
            } else if (Contains(value, "off")) {
                const std::int32_t off = 0;
                SetParm(kParmDumps, &off);
            }
        } else if (std::strcmp(key, "200dpi") == 0) {
            Lower(value);
            if (Contains(value, "on")) {
                const std::int32_t on = 1;
                SetParm(kParmMainPath, &on);
            } else if (Contains(value, "off")) {
                const std::int32_t off = 0;
                SetParm(kParmMainPath, &off);
            }
        } else if (std::strcmp(key, "ImageFilter") == 0) {
            std::uint32_t mask = 0;
            if (ReadHex(value, mask)) {
                const auto v = static_cast<std::int32_t>(mask);
                SetParm(kParmFilterMask, &v);
            }
        } else if (std::strcmp(key, "TermCodesOpt") == 0) {
            std::uint32_t codes = 0;
            if (ReadHex(value, codes)) {
                const auto v = static_cast<std::int32_t>(codes);
                SetParm(kParmTermCodesOpt, &v);
            }
        } else if (std::strcmp(key, "EnPrF") == 0) {
            std::int32_t level = 0;
            if (ReadDecimal(value, level)) SetParm(kParmTraceLevel, &level);
        }
    }
    settings.StoredSkewLimit = skewLimit;
    return 0;
}

int GetParmStr(char* out, std::int32_t size, const BarcodeRequest* request) {
    const runtime::Settings settings = GlobalSettings().Snapshot();
    std::string text = "-SearchBarcode=";
    const std::uint32_t mask = request != nullptr ? request->SymbologyMask : 0;
    if (mask == 0) {
        text += "all";
    } else {
        AppendFormatted(text, "0x%x", mask);
    }
    const std::int32_t orientation = request != nullptr ? request->Orientation : 0;
    text += " -Orientation=";
    text += orientation == 1 ? "vertical" : orientation == 2 ? "horizontal" : "both";
    const std::int32_t colour = request != nullptr ? request->BarColour : 0;
    text += " -ColorOfBar=";
    text += colour == 1 ? "white" : colour == 2 ? "black" : "unknown";
    text += " -ShowBarcodes=";
    text += request != nullptr && request->ShowAll == 1 ? "all" : "not_all";
    std::int32_t dumps = 0;
    GetParm(kParmDumps, &dumps);
    text += " -DumpTiff=";
    text += dumps == 1 || dumps == 2 ? "on" : "off";
    if ((settings.OptionWord & runtime::kOptionNegative) != 0) text += " -n=1";
    AppendFormatted(text, " -ImageFilter=0x%x", settings.FilterMask);
    if ((settings.OptionWord & runtime::kOptionMainPath) == 0) text += " -200dpi=off";
    if (settings.TermCodesOpt != 0) AppendFormatted(text, " -TermCodesOpt=0x%x", settings.TermCodesOpt);
    if (settings.StoredSkewLimit > 0.999) text += " -max_skew=" + SkewText(settings.StoredSkewLimit);
    if (settings.TraceLevel != 0) AppendFormatted(text, " -EnPrF=%d", static_cast<int>(settings.TraceLevel));
    if (out == nullptr || size <= 0) return TALV_ERR_BUFFER_TOO_SMALL;
    if (text.size() >= static_cast<std::size_t>(size)) {
        out[0] = '\0';
        return TALV_ERR_BUFFER_TOO_SMALL;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

}  // namespace talv::api
