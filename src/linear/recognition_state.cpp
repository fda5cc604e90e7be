/*
 * Manages the lifetime of the scan engine's working records: it sets defaults, allocates and
 * releases buffers, and passes finished results on. A candidate entry is set up by CreateCodeEntry
 * and ended by CommitCodeEntry, which either moves it into the state's entry array or frees it,
 * then prepares a successor that resumes at the same place. The buffers behind an entry have one
 * owner at a time, so DiscardEntries can later release those of the stored entries. Scan lines are
 * reset for reuse, while line samples take their own copy of the runs and so outlast such a reset.
 * The box helpers collect areas in small fixed arrays inside the state.
 */
#include "linear/recognition_state.h"

#include <algorithm>
#include <cstring>

#include "runtime/settings.h"
#include "runtime/tracked_alloc.h"

namespace talv::linear {

using runtime::TrackedAlloc;
using runtime::TrackedAllocArray;
using runtime::TrackedFree;
using runtime::TrackedRealloc;

namespace {

// Frees a buffer pointer and clears it; null pointers are skipped quietly.
template <class T>
void FreeBuffer(T*& pointer) {
    if (pointer != nullptr) {
        TrackedFree(pointer);
        pointer = nullptr;
    }
}

// Releases what the entry points to but not the record itself, because committed entries lie
// inside one array and cannot be freed singly.
void FreeEntryBuffers(CodeEntry& entry) {
    FreeBuffer(entry.Text);
    FreeBuffer(entry.AcrossSteps);
    FreeBuffer(entry.AcrossStepsBack);
    FreeBuffer(entry.AlongStepsA);
    FreeBuffer(entry.AlongStepsB);
    FreeBuffer(entry.Widths);
}

}  // namespace

// Overwrites Entries without releasing it, so a state that already holds entries must go through
// DiscardEntries first. The box arrays need no clearing, since their zero counts mark them as
// empty.
int InitRecognitionState(RecognitionState* state) {
    state->RoiLeft = state->RoiTop = state->RoiRight = state->RoiBottom = 0;
    state->RunTolerance = 2;
    state->SearchStep = 5;
    state->MinLines = 4;
    state->MaxLines = 10;
    state->LineDx = -15;
    state->LineDy = 10;
    state->DecodeLines = 30;
    state->Reserved1 = 20;
    state->SymbologyMask = 0xFFFFFFFFu;
    state->ShowAll = 1;
    state->EntryCount = 0;
    state->MaxEntries = 50;
    state->MaxRuns = 1000;
    state->MinRuns = 12;
    state->Reserved2 = 1;
    state->Reserved3 = 100;
    state->BarColour = 2;
    state->Reserved4 = 1;
    state->Orientation = 2;
    state->Analyse = 1;
    state->Entries = nullptr;
    state->HintCount = 0;
    state->SkewHintCount = 0;
    state->SkewSearch = 0;
    state->RejectCount = 0;
    state->StoredSkewLimit = runtime::GlobalSettings().StoredSkewLimit;
    return 0;
}

void DiscardEntries(RecognitionState* state) {
    if (state->Entries != nullptr) {
        // The buffers must go first: their only pointers are in the array that is freed next.
        for (std::uint16_t i = 0; i < state->EntryCount; ++i) FreeEntryBuffers(state->Entries[i]);
        TrackedFree(state->Entries);
        state->Entries = nullptr;
    }
    state->EntryCount = 0;
}

namespace {

// Merges the box into the first of count boxes it meets, else appends it
// while there is room, else grows the last box (when growLast) or drops it.
// A merge that would make a box wider or taller than maxSide is dropped.
void AddBox(std::uint16_t (*boxes)[4], std::uint16_t& count, int capacity, int x0, int y0, int x1, int y1,
            bool growLast, int maxSide = 0x10000) {
    // Coordinates are forced into the 16-bit range before the narrowing cast, so -5 becomes 0
    // instead of wrapping to 65531.
    auto clip = [](int v) { return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF)); };
    const std::uint16_t box[4] = {clip(std::min(x0, x1)), clip(std::min(y0, y1)), clip(std::max(x0, x1)),
                                  clip(std::max(y0, y1))};
    int target = -1;
    for (int i = 0; i < count && i < capacity; ++i) {
        const std::uint16_t* b = boxes[i];
        // The bounds are inclusive, so sharing a single column or row is enough to meet: a box
        // ending at x = 10 meets one starting at 10, but not one starting at 11.
        if (box[0] <= b[2] && b[0] <= box[2] && box[1] <= b[3] && b[1] <= box[3]) {
            target = i;
            break;
        }
    }
    // A new box is stored as it is; the maxSide test below applies to merges only.
    if (target < 0 && count < capacity) {
        std::copy(box, box + 4, boxes[count]);
        ++count;
        return;
    }
    if (target < 0) {
        if (!growLast) return;
        target = capacity - 1;
    }
    std::uint16_t* b = boxes[target];
    // With maxSide 480, joining x 100..400 with 390..600 would span 500, so the recorded box stays
    // unchanged and the new one is lost. The default of 0x10000 exceeds the largest possible span,
    // 65535, and therefore refuses nothing.
    if (std::max(b[2], box[2]) - std::min(b[0], box[0]) > maxSide ||
        std::max(b[3], box[3]) - std::min(b[1], box[1]) > maxSide) {
        return;
    }
    // The result is the bounding box of both. It is not compared with the other recorded boxes
    // again, so these may overlap one another afterwards.
    b[0] = std::min(b[0], box[0]);
    b[1] = std::min(b[1], box[1]);
    b[2] = std::max(b[2], box[2]);
    b[3] = std::max(b[3], box[3]);
}

}  // namespace

void AddHintBox(RecognitionState* state, int x0, int y0, int x1, int y1) {
    AddBox(state->HintBoxes, state->HintCount, kHintBoxes, x0, y0, x1, y1, true);
}

void AddSkewHintBox(RecognitionState* state, int x0, int y0, int x1, int y1) {
    // Room for a code of short bars; more is the texture of a photo.
    constexpr int kMaxSkewBox = 480;
    AddBox(state->SkewHintBoxes, state->SkewHintCount, kSkewHintBoxes, x0, y0, x1, y1, false, kMaxSkewBox);
}

void AddRejectBox(RecognitionState* state, int x0, int y0, int x1, int y1) {
    AddBox(state->RejectBoxes, state->RejectCount, kHintBoxes, x0, y0, x1, y1, true);
}

// Frees the state record too, so the caller's pointer is invalid after this call.
int FreeRecognitionState(RecognitionState* state) {
    if (state == nullptr) return 0;
    DiscardEntries(state);
    TrackedFree(state);
    return 0;
}

int CreateCodeEntry(image::ImgHnd* image, CodeEntry* entry, RecognitionState* state) {
    // This start position at the image's first pixel remains when the region's corner lies outside
    // the image.
    entry->RoiOrigin = image->Pixels;
    entry->RoiOriginMask = 0x80;
    if (state->RoiLeft < image->Width && state->RoiTop < image->Height) {
        entry->RoiOrigin = image->Pixels + static_cast<long>(state->RoiTop) * image->BytesPerLine +
                           state->RoiLeft / 8;
        // Pixels are packed eight to a byte, leftmost in the highest bit. RoiLeft 21 gives byte 2
        // of the row and mask 0x80 >> 5 = 0x04.
        entry->RoiOriginMask = static_cast<std::uint8_t>(0x80 >> (state->RoiLeft % 8));
    }
    entry->AcrossSteps = static_cast<std::uint8_t*>(TrackedAlloc(kStepBufferSize));
    entry->AcrossStepsBack = static_cast<std::uint8_t*>(TrackedAlloc(kStepBufferSize));
    entry->AlongStepsA = static_cast<std::uint8_t*>(TrackedAlloc(kStepBufferSize));
    entry->AlongStepsB = static_cast<std::uint8_t*>(TrackedAlloc(kStepBufferSize));
    // With the default MaxRuns of 1000 this is 500 bytes, terminator included.
    entry->Text = static_cast<char*>(TrackedAlloc(EntryTextCapacity(*state)));
    entry->Widths = static_cast<char*>(TrackedAlloc(state->MaxRuns));
    entry->WhiteBars = state->BarColour == 1 ? 1 : 0;
    entry->SymbologyType = 0;
    entry->SymbologyName[0] = '\0';
    entry->StartX = entry->StartY = entry->EndX = entry->EndY = 0;
    entry->ResumeX = state->RoiLeft;
    entry->ResumeY = state->RoiTop;
    entry->BarLimit1 = entry->BarLimit2 = entry->BarLimit3 = 0xFFFF;
    entry->SpaceLimit1 = entry->SpaceLimit2 = entry->SpaceLimit3 = 0xFFFF;
    entry->Confidence = 0;
    entry->LineCounter = 0;
    entry->ElementCount = 0;
    return 0;
}

int FreeCodeEntry(CodeEntry* entry) {
    if (entry == nullptr) return 0;
    FreeEntryBuffers(*entry);
    TrackedFree(entry);
    return 0;
}

// Prepares a line for reuse: the run buffer is kept, while the histograms are released. The
// pointers must be null or valid on entry, as in a zero-filled record.
int ResetScanLine(ScanLine* line, const RecognitionState* state) {
    line->Capacity = state->MaxRuns;
    if (line->Runs != nullptr) std::memset(line->Runs, 0, state->MaxRuns);
    // Minimum and maximum start crossed over, so a line without measured runs shows a minimum
    // above its maximum.
    line->MinSpaceWidth = line->MinBarWidth = 0xFFFF;
    line->MaxSpaceWidth = line->MaxBarWidth = 0;
    line->Length = 0;
    line->MaxLength = 0;
    FreeBuffer(line->SpaceHistogram);
    FreeBuffer(line->BarHistogram);
    line->RunCount = line->Role = 0;
    line->X0 = line->Y0 = line->X1 = line->Y1 = 0;
    line->ReadDirection = 0;
    line->WidthFit = kNoWidthFit;
    return 0;
}

void FreeScanLine(ScanLine* line) {
    if (line == nullptr) return;
    FreeBuffer(line->Runs);
    FreeBuffer(line->SpaceHistogram);
    FreeBuffer(line->BarHistogram);
    TrackedFree(line);
}

int CommitCodeEntry(image::ImgHnd* image, CodeEntry** slot, RecognitionState* state, int keep) {
    CodeEntry* entry = *slot;
    // Must run while the entry still exists, as every branch below gives up its record.
    EraseCode(image, entry, state);
    // The resume point and direction are saved now because the old record is gone by the time its
    // successor is filled.
    const std::uint16_t resumeX = entry->ResumeX;
    const std::uint16_t resumeY = entry->ResumeY;
    const std::uint16_t direction = entry->Direction;
    if (state->ShowAll != 0 || keep != 0 || entry->SymbologyType != 0) {
        // The entry count is 16-bit; a full array drops the entry rather than wrap.
        void* grown = nullptr;
        if (state->EntryCount < 0xFFFF) {
            grown = TrackedRealloc(state->Entries, (state->EntryCount + 1u) * sizeof(CodeEntry));
        }
        if (grown != nullptr) {
            state->Entries = static_cast<CodeEntry*>(grown);
            // A shallow copy: the stored entry takes over the buffer pointers. That is why only
            // the bare record is freed below; FreeCodeEntry would release buffers the array still
            // uses.
            state->Entries[state->EntryCount] = *entry;
            ++state->EntryCount;
            TrackedFree(entry);
        } else {
            FreeCodeEntry(entry);
        }
    } else {
        FreeCodeEntry(entry);
    }
    *slot = static_cast<CodeEntry*>(TrackedAlloc(sizeof(CodeEntry)));
    if (*slot == nullptr) return kRunBufferFull;
    // This sets the resume point to the region's corner, so the saved values have to be written
    // after it.
    CreateCodeEntry(image, *slot, state);
    (*slot)->ResumeX = resumeX;
    (*slot)->ResumeY = resumeY;
    (*slot)->Direction = direction;
    return 0;
}

int CreateLineSampleList(LineSampleList* list, std::uint16_t decodeLines) {
    list->Count = 0;
    // One slot more than the requested lines: 30 gives room for 31 samples.
    list->Capacity = static_cast<std::uint16_t>(decodeLines + 1u);
    list->Samples = TrackedAllocArray<LineSample>(list->Capacity);
    if (list->Samples == nullptr) list->Capacity = 0;
    return list->Samples == nullptr ? kRunBufferFull : 0;
}

int AddLineSample(LineSampleList* list, const ScanLine* line, const CodeEntry* entry,
                  std::uint16_t direction, std::uint16_t maxRuns) {
    if (list->Samples == nullptr || list->Count >= list->Capacity) return kRunBufferFull;
    LineSample& sample = list->Samples[list->Count];
    sample = LineSample{};
    sample.Runs = TrackedAllocArray<std::uint16_t>(maxRuns);
    // Count has not been raised yet, so a failed allocation leaves the list as it was.
    if (sample.Runs == nullptr) return kRunBufferFull;
    const std::uint16_t copied = line->Capacity < maxRuns ? line->Capacity : maxRuns;
    if (line->Runs != nullptr) std::memcpy(sample.Runs, line->Runs, copied * sizeof(std::uint16_t));
    sample.RunCount = line->RunCount < maxRuns ? line->RunCount : maxRuns;
    sample.ReadDirection = direction;
    sample.MaxSpaceWidth = line->MaxSpaceWidth;
    sample.MaxBarWidth = line->MaxBarWidth;
    sample.SpaceRefWidth = entry->SpaceRefWidth;
    // A limit separates two neighbouring classes, so n classes use n - 1 limits. With two classes
    // only SpaceLimit1 is copied and the others become 0, whatever the entry holds, such as the
    // initial 0xFFFF. The bar limits follow the same rule.
    sample.SpaceLimit1 = entry->SpaceClassCount > 1 ? entry->SpaceLimit1 : 0;
    sample.SpaceLimit2 = entry->SpaceClassCount > 2 ? entry->SpaceLimit2 : 0;
    sample.SpaceLimit3 = entry->SpaceClassCount > 3 ? entry->SpaceLimit3 : 0;
    sample.BarRefWidth = entry->BarRefWidth;
    sample.BarLimit1 = entry->BarClassCount > 1 ? entry->BarLimit1 : 0;
    sample.BarLimit2 = entry->BarClassCount > 2 ? entry->BarLimit2 : 0;
    sample.BarLimit3 = entry->BarClassCount > 3 ? entry->BarLimit3 : 0;
    ++list->Count;
    return 0;
}

// Releases the samples but not the list record, which stays with the caller. Clearing the fields
// makes a repeated call harmless and lets AddLineSample refuse further samples.
void FreeLineSampleList(LineSampleList* list) {
    if (list == nullptr || list->Samples == nullptr) return;
    for (std::uint16_t i = 0; i < list->Count; ++i) FreeBuffer(list->Samples[i].Runs);
    TrackedFree(list->Samples);
    list->Samples = nullptr;
    list->Count = 0;
    list->Capacity = 0;
}

}  // namespace talv::linear
