#include "image/symbol_node.h"

#include "runtime/tracked_alloc.h"

namespace talv::image {

void FreeSymbolList(SymbolNode* list) {
    while (list != nullptr) {
        SymbolNode* next = list->Next;
        if (list->Text != nullptr) runtime::TrackedFree(list->Text);
        if (list->Auxiliary != nullptr) runtime::TrackedFree(list->Auxiliary);
        runtime::TrackedFree(list);
        list = next;
    }
}

}  // namespace talv::image
