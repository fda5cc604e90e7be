#include "interface/parameters.h"

#include "interface/statistics.h"
#include "platform/platform.h"
#include "runtime/settings.h"

namespace talv::api {

using runtime::GlobalSettings;

int SetParm(std::int32_t id, const std::int32_t* value) {
    runtime::SharedSettings& settings = GlobalSettings();
    // Every listed id reads its value; a null pointer reads as 0.
    const std::int32_t v = value != nullptr ? *value : 0;
    switch (id) {
        case kParmTermCodesOpt:
            settings.TermCodesOpt = static_cast<std::uint32_t>(v);
            break;
        case kParmThroughput:
            ResetThroughput(v);
            break;
        case kParmFilterMask:
            settings.FilterMask = static_cast<std::uint32_t>(v);
            break;
        case kParmCode32:
            if (v == 0) {
                settings.OptionWord &= ~runtime::kOptionCode32;
            } else {
                settings.OptionWord |= runtime::kOptionCode32;
            }
            break;
        case kParmAccepted:
            break;
        case kParmMainPath:
            if (v == 0) {
                settings.OptionWord &= ~runtime::kOptionMainPath;
            } else {
                settings.OptionWord |= runtime::kOptionMainPath;
            }
            break;
        case kParmDumps:
            settings.OptionWord &= ~(runtime::kOptionDumpImages | runtime::kOptionPerCallDumps);
            if (v == 2) {
                settings.OptionWord |= runtime::kOptionPerCallDumps;
            } else if (v != 0) {
                settings.OptionWord |= runtime::kOptionDumpImages;
            }
            break;
        case kParmTraceLevel:
            if (v == 0) {
                settings.TraceLevel = 0;
            } else if (v == 2) {
                settings.TraceLevel = 2;
            } else if (v > 0) {
                settings.TraceLevel = 1;
            }
            break;
        default:
            platform::ShowMessageBox("Unknown Parameter", "MERAK Barcode");
            break;
    }
    return 0;
}

int GetParm(std::uint32_t id, void* out) {
    if (out == nullptr) return 0;
    const runtime::Settings settings = GlobalSettings().Snapshot();
    auto* word = static_cast<std::int32_t*>(out);
    switch (id) {
        case kParmStatistics:
            FormatStatistics(static_cast<char*>(out));
            break;
        case kParmTermCodesOpt:
            *word = static_cast<std::int32_t>(settings.TermCodesOpt);
            break;
        case kParmFilterMask:
            *word = static_cast<std::int32_t>(settings.FilterMask);
            break;
        case kParmMainPath:
            *word = (settings.OptionWord & runtime::kOptionMainPath) != 0 ? 1 : 0;
            break;
        case kParmDumps:
            if ((settings.OptionWord & runtime::kOptionPerCallDumps) != 0) {
                *word = 2;
            } else if ((settings.OptionWord & runtime::kOptionDumpImages) != 0) {
                *word = 1;
            } else {
                *word = 0;
            }
            break;
        case kParmTraceLevel:
            *word = settings.TraceLevel;
            break;
        default:
            break;
    }
    return 0;
}

}  // namespace talv::api
