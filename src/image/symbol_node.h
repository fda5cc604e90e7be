// The result record of the two-dimensional readers: one found symbol, an
// element of a singly linked list.  Nodes and their texts come from the
// tracked allocator; SymbolList owns a list and releases it whole.
#pragma once

#include <cstdint>
#include <utility>

namespace talv::image {

struct SymbolNode {
    SymbolNode* Next;
    // Upper-left, upper-right, lower-right, lower-left, each x then y.
    std::int32_t Corners[8];
    float Angle;                  // degrees
    std::int32_t TextLength;
    std::uint8_t* Text;           // not terminated; owned by the node
    std::int32_t Status;
    // Twelve message words.  Word 1 is an auxiliary heap block owned by the
    // node (null unless a reader sets it), released with the node; the
    // others are wide enough for the pointers the PDF-417 reader keeps.
    std::intptr_t MessageFlags;
    void* Auxiliary;
    std::intptr_t MessageWords[10];
};

// Releases every node of a list with its text and auxiliary block; null is
// accepted.
void FreeSymbolList(SymbolNode* list);

// The owner of one list a reader hands back: a reader writes the head into
// out(), the list is released when the owner goes.
class SymbolList {
public:
    SymbolList() = default;
    SymbolList(const SymbolList&) = delete;
    SymbolList& operator=(const SymbolList&) = delete;
    SymbolList(SymbolList&& other) noexcept : head_(std::exchange(other.head_, nullptr)) {}
    SymbolList& operator=(SymbolList&& other) noexcept {
        if (this != &other) {
            FreeSymbolList(head_);
            head_ = std::exchange(other.head_, nullptr);
        }
        return *this;
    }
    ~SymbolList() { FreeSymbolList(head_); }

    // Where a reader stores the head; what the owner held is released first.
    SymbolNode** out() {
        FreeSymbolList(std::exchange(head_, nullptr));
        return &head_;
    }
    const SymbolNode* head() const { return head_; }

private:
    SymbolNode* head_ = nullptr;
};

}  // namespace talv::image
