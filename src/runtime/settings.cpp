#include "runtime/settings.h"

namespace talv::runtime {

Settings& GlobalSettings() {
    static Settings settings;
    return settings;
}

void ResetSettingsForTesting() {
    GlobalSettings() = Settings{};
}

}  // namespace talv::runtime
