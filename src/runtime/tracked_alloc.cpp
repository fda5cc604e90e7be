#include "runtime/tracked_alloc.h"

#include <atomic>
#include <cstdlib>

#include "platform/platform.h"
#include "runtime/trace.h"

namespace talv::runtime {

namespace {

// Counted atomically: blocks are taken and released by concurrent calls.
std::atomic<std::size_t>& LiveBlocks() {
    static std::atomic<std::size_t> live{0};
    return live;
}

}  // namespace

std::size_t TrackedLiveBlocks() {
    return LiveBlocks();
}

void* TrackedAlloc(std::size_t byteCount, SourcePosition where) {
    void* block = nullptr;
    if (byteCount == 0) {
        TraceFormat("ERR trying to calloc %zu chars in %d of [%s]\n", byteCount,
                    static_cast<int>(where.line()), where.file_name());
    } else {
        block = std::calloc(byteCount, 1);
        if (block == nullptr) {
            TraceFormat("No Memory trying to calloc %zu chars in %d of [%s]\n", byteCount,
                        static_cast<int>(where.line()), where.file_name());
        }
    }
    if (block == nullptr) {
        platform::ShowMessageBox("QV_dbgMEM_alloc returned NULL", "sheap");
    } else {
        ++LiveBlocks();
    }
    return block;
}

void* TrackedRealloc(void* block, std::size_t byteCount, SourcePosition where) {
    // realloc of 0 bytes may free the block; ask for one byte so the old block
    // is never lost behind a null result.
    void* resized = std::realloc(block, byteCount == 0 ? 1 : byteCount);
    if (resized == nullptr) {
        TraceFormat("No Mem trying to realloc %zu chars in %d of [%s]\n", byteCount,
                    static_cast<int>(where.line()), where.file_name());
        platform::ShowMessageBox("QV_dbgMEM_realloc returned NULL", "sheap");
    } else if (block == nullptr) {
        ++LiveBlocks();
    }
    return resized;
}

void TrackedFree(void* block, SourcePosition where) {
    if (block == nullptr) {
        TraceFormat("trying to free NULL in %d of [%s]\n", static_cast<int>(where.line()),
                    where.file_name());
        return;
    }
    std::free(block);
    // Never below zero, also for a block the count did not see taken.
    std::size_t live = LiveBlocks().load();
    while (live > 0 && !LiveBlocks().compare_exchange_weak(live, live - 1)) {
    }
}

}  // namespace talv::runtime
