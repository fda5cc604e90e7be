// An engine set up as the recognition driver sets it up: default state with
// the region of interest of the whole image less a one-pixel border, one
// working entry and one decoding line.
#pragma once

#include <string>
#include <vector>

#include "image/image.h"
#include "linear/recognition_state.h"
#include "runtime/tracked_alloc.h"
#include "support/drawing.h"

namespace talv::linear::testing {

struct Engine {
    talv::testing::BitImage Picture;
    image::ImgHnd Image{};
    RecognitionState State{};
    CodeEntry* Entry = nullptr;
    ScanLine* Line = nullptr;

    explicit Engine(talv::testing::BitImage picture, std::uint32_t mask = 0xFFFFFFFFu) : Picture(std::move(picture)) {
        Image = talv::testing::ViewOf(Picture);
        InitRecognitionState(&State);
        State.SymbologyMask = mask;
        State.RoiLeft = 1;
        State.RoiTop = 1;
        State.RoiRight = static_cast<std::uint16_t>(Picture.Width > 2 ? Picture.Width - 2 : 0);
        State.RoiBottom = static_cast<std::uint16_t>(Picture.Height > 2 ? Picture.Height - 2 : 0);
        NewEntry();
        Line = runtime::TrackedAllocArray<ScanLine>(1);
        Line->Runs = runtime::TrackedAllocArray<std::uint16_t>(State.MaxRuns);
        ResetScanLine(Line, &State);
    }
    void NewEntry() {
        if (Entry != nullptr) FreeCodeEntry(Entry);
        Entry = runtime::TrackedAllocArray<CodeEntry>(1);
        CreateCodeEntry(&Image, Entry, &State);
    }
    // Starts the search in the vertical pass, as the driver does.
    void Vertical() {
        Entry->Direction = 1;
        std::swap(State.LineDx, State.LineDy);
    }
    ~Engine() {
        FreeCodeEntry(Entry);
        FreeScanLine(Line);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    std::vector<int> Runs() const { return std::vector<int>(Line->Runs, Line->Runs + Line->RunCount); }
};

}  // namespace talv::linear::testing
