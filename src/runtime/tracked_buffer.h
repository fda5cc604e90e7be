// An owning handle for one tracked block: released once, when the owner goes
// out of scope, on every path.  Move-only; it allocates through the tracked
// allocator, so failure reports and allocation accounting stay as they are.
#pragma once

#include <cstddef>
#include <utility>

#include "runtime/tracked_alloc.h"

namespace talv::runtime {

template <class T>
class TrackedArray {
public:
    TrackedArray() = default;

    // A zero-filled array of count records, or an empty owner when the block
    // cannot be had (test with explicit operator bool).
    explicit TrackedArray(std::size_t count, SourcePosition where = SourcePosition::current())
        : data_(count == 0 ? nullptr : TrackedAllocArray<T>(count, where)),
          size_(data_ != nullptr ? count : 0) {}

    // Takes over a block that came from the tracked allocator.
    static TrackedArray Adopt(T* block, std::size_t count) {
        TrackedArray owner;
        owner.data_ = block;
        owner.size_ = block != nullptr ? count : 0;
        return owner;
    }

    TrackedArray(const TrackedArray&) = delete;
    TrackedArray& operator=(const TrackedArray&) = delete;
    TrackedArray(TrackedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    TrackedArray& operator=(TrackedArray&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~TrackedArray() { reset(); }

    void reset() {
        if (data_ != nullptr) TrackedFree(data_);
        data_ = nullptr;
        size_ = 0;
    }

    // Hands the block to a caller that releases it with TrackedFree.
    T* release() {
        size_ = 0;
        return std::exchange(data_, nullptr);
    }

    explicit operator bool() const { return data_ != nullptr; }
    T* get() const { return data_; }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t index) const { return data_[index]; }
    T* begin() const { return data_; }
    T* end() const { return data_ + size_; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace talv::runtime
