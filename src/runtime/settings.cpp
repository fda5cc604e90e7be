/*
 * Copies settings field by field between one shared set of atomics, built on first use, and plain
 * Settings values.
 */
#include "runtime/settings.h"

namespace talv::runtime {

Settings SharedSettings::Snapshot() const {
    // A field missing from this list would keep its default in every snapshot, whatever the shared
    // value; operator= needs the same list.
    Settings values;
    values.OptionWord = OptionWord;
    values.FilterMask = FilterMask;
    values.TraceLevel = TraceLevel;
    values.TermCodesOpt = TermCodesOpt;
    values.StoredSkewLimit = StoredSkewLimit;
    return values;
}

SharedSettings& SharedSettings::operator=(const Settings& values) {
    OptionWord = values.OptionWord;
    FilterMask = values.FilterMask;
    TraceLevel = values.TraceLevel;
    TermCodesOpt = values.TermCodesOpt;
    StoredSkewLimit = values.StoredSkewLimit;
    return *this;
}

SharedSettings& GlobalSettings() {
    static SharedSettings settings;
    return settings;
}

void ResetSettingsForTesting() {
    GlobalSettings() = Settings{};
}

}  // namespace talv::runtime
