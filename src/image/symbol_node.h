// The result record of the two-dimensional readers: one found symbol, an
// element of a singly linked list.  Nodes and their texts come from the
// general heap and are released by the recognition call.
#pragma once

#include <cstdint>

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

}  // namespace talv::image
