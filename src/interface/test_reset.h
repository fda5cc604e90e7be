// Puts every process-wide value back to its state at load time, so that
// tests start from a library as a host first sees it.  Not exported.
#pragma once

namespace talv::api {

void ResetLibraryStateForTesting();

}  // namespace talv::api
