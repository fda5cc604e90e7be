/*
 * Resets the shared objects one after another with no lock held throughout, so no other library
 * call may run meanwhile.
 */
#include "interface/test_reset.h"

#include "interface/readers.h"
#include "interface/recognition.h"
#include "interface/small_exports.h"
#include "interface/statistics.h"
#include "runtime/settings.h"

namespace talv::api {

void ResetLibraryStateForTesting() {
    runtime::ResetSettingsForTesting();
    // Unlike ResetThroughput, this also clears the last call's values; the limit returns to 0,
    // unlimited.
    GlobalStatistics() = Statistics{};
    GlobalCounters().Calls = 0;
    GlobalCounters().Dumps = 0;
    GlobalCounters().TotalReported = 0;
    ResetDialogForTesting();
    ActiveReaders() = LibraryReaders();
}

}  // namespace talv::api
