// Tracked heap blocks.  Every block the library keeps beyond one function
// comes from here: new blocks are zero-filled, and a failure writes a trace
// line naming the caller's source position and shows a message box, so that
// running out of memory inside the pipeline is visible to a person even
// though the pipeline itself only sees a null pointer.  Blocks come from the
// standard heap, so std::free and TrackedFree are interchangeable.
#pragma once

#include <cstddef>
#include "runtime/source_position.h"

namespace talv::runtime {

// A zero-filled block of exactly byteCount bytes, or null (also for 0 bytes).
void* TrackedAlloc(std::size_t byteCount,
                   SourcePosition where = SourcePosition::current());

// Resizes like std::realloc; bytes beyond the old size are not zeroed and on
// failure the old block stays valid.
void* TrackedRealloc(void* block, std::size_t byteCount,
                     SourcePosition where = SourcePosition::current());

// Releases a block; null is reported and otherwise ignored.
void TrackedFree(void* block, SourcePosition where = SourcePosition::current());

// Blocks taken and not yet released (a realloc keeps the count): a call that
// leaves this as it found it has released everything it took.  A block
// released with std::free instead of TrackedFree is not seen.
std::size_t TrackedLiveBlocks();

// A zero-filled array of count records of a plain type, or null; a count of
// 0 or one whose byte size would overflow is refused like a failed block.
template <class T>
T* TrackedAllocArray(std::size_t count, SourcePosition where = SourcePosition::current()) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) count = 0;
    return static_cast<T*>(TrackedAlloc(count * sizeof(T), where));
}

}  // namespace talv::runtime
