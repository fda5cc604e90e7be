/*
 * Checks how the recognition state, its code entries and the sampled decoding lines are set up,
 * filled and released. The fixture builds one bit image and one initialised state for each test,
 * and entries are created from the two together. Trace output is switched on before anything is
 * allocated, and teardown expects none after its frees, so a bad release fails a test whose own
 * checks all passed.
 */
#include "linear/recognition_state.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runtime/tracked_alloc.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv::linear {
namespace {

class RecognitionStateTest : public testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        std::int32_t level = 1;
        TALV_SetParm(399, &level);  // a stray free of null would show as a trace line
        image_ = image::CreateImage(100, 50, 13);
        state_ = static_cast<RecognitionState*>(runtime::TrackedAlloc(sizeof(RecognitionState)));
        InitRecognitionState(state_);
    }
    void TearDown() override {
        FreeRecognitionState(state_);
        image::FreeImage(image_);
        // Has to follow both frees above, since a trace line they cause would otherwise be missed.
        EXPECT_TRUE(captured().DebugLines.empty());
        LibraryTest::TearDown();
    }
    // The entry takes its region origin and bar colour from state_ at this moment, so a test must
    // change those fields before calling this. The caller releases the entry with FreeCodeEntry.
    CodeEntry* NewEntry() {
        auto* entry = static_cast<CodeEntry*>(runtime::TrackedAlloc(sizeof(CodeEntry)));
        CreateCodeEntry(image_, entry, state_);
        return entry;
    }
    image::ImgHnd* image_ = nullptr;
    RecognitionState* state_ = nullptr;
};

TEST_F(RecognitionStateTest, Defaults) {
    EXPECT_EQ(state_->RunTolerance, 2);
    EXPECT_EQ(state_->SearchStep, 5);
    EXPECT_EQ(state_->MinLines, 4);
    EXPECT_EQ(state_->MaxLines, 10);
    EXPECT_EQ(state_->LineDx, -15);
    EXPECT_EQ(state_->LineDy, 10);
    EXPECT_EQ(state_->DecodeLines, 30);
    // All 32 bits are set, so the default mask includes bits such as 0x800, which the commit test
    // uses as a symbology type.
    EXPECT_EQ(state_->SymbologyMask, 0xFFFFFFFFu);
    EXPECT_EQ(state_->ShowAll, 1);
    EXPECT_EQ(state_->MaxEntries, 50);
    EXPECT_EQ(state_->MaxRuns, 1000);
    EXPECT_EQ(state_->MinRuns, 12);
    EXPECT_EQ(state_->BarColour, 2);
    EXPECT_EQ(state_->Orientation, 2);
    EXPECT_EQ(state_->Analyse, 1);
    EXPECT_EQ(state_->Entries, nullptr);
}

TEST_F(RecognitionStateTest, CreateCodeEntry) {
    state_->RoiLeft = 21;
    state_->RoiTop = 3;
    state_->BarColour = 1;
    CodeEntry* entry = NewEntry();
    // Rows are 13 bytes for 100 one-bit pixels. Row 3 starts at byte 39, and x = 21 lies in byte
    // 21 / 8 = 2 of that row, at bit 21 % 8 = 5 counted from the top bit, hence the mask 0x80 >>
    // 5.
    EXPECT_EQ(entry->RoiOrigin, image_->Pixels + 3 * 13 + 2);
    EXPECT_EQ(entry->RoiOriginMask, 0x80 >> 5);
    EXPECT_EQ(entry->WhiteBars, 1);
    EXPECT_EQ(entry->ResumeX, 21);
    EXPECT_EQ(entry->ResumeY, 3);
    EXPECT_EQ(entry->BarLimit1, 0xFFFF);
    EXPECT_EQ(entry->SpaceLimit3, 0xFFFF);
    ASSERT_NE(entry->Text, nullptr);
    ASSERT_NE(entry->Widths, nullptr);
    ASSERT_NE(entry->AlongStepsB, nullptr);
    FreeCodeEntry(entry);
    FreeCodeEntry(nullptr);
}

TEST_F(RecognitionStateTest, CommitKeepsOrDropsAndResumes) {
    state_->ShowAll = 0;
    CodeEntry* slot = NewEntry();
    slot->ResumeX = 40;
    slot->ResumeY = 12;
    slot->Direction = 1;
    // The slot is passed by address and holds a fresh entry afterwards, but the resume point and
    // direction carry over, so a search can go on from where it stopped.
    EXPECT_EQ(CommitCodeEntry(image_, &slot, state_, 0), 0);
    EXPECT_EQ(state_->EntryCount, 0) << "an undecoded entry is dropped";
    EXPECT_EQ(slot->ResumeX, 40);
    EXPECT_EQ(slot->ResumeY, 12);
    EXPECT_EQ(slot->Direction, 1);

    slot->SymbologyType = 0x800;
    std::strcpy(slot->Text, "decoded");
    EXPECT_EQ(CommitCodeEntry(image_, &slot, state_, 0), 0);
    // No type or text is set on this entry, yet it is kept although ShowAll is 0, because the last
    // argument is 1 this time.
    slot->ResumeX = 77;
    EXPECT_EQ(CommitCodeEntry(image_, &slot, state_, 1), 0);
    ASSERT_EQ(state_->EntryCount, 2);
    EXPECT_STREQ(state_->Entries[0].Text, "decoded");
    EXPECT_EQ(state_->Entries[1].ResumeX, 77);
    EXPECT_NE(state_->Entries[0].Text, slot->Text) << "the fresh entry has buffers of its own";
    EXPECT_EQ(slot->ResumeX, 77);
    // Only the working slot is freed here; the two committed entries stay with state_.
    FreeCodeEntry(slot);
}

TEST_F(RecognitionStateTest, LineSamples) {
    LineSampleList list{};
    ASSERT_EQ(CreateLineSampleList(&list, 2), 0);
    // One more place than asked for: a decoding loop that runs from 0 to DecodeLines inclusive
    // makes DecodeLines + 1 attempts.
    EXPECT_EQ(list.Capacity, 3);
    auto* line = static_cast<ScanLine*>(runtime::TrackedAlloc(sizeof(ScanLine)));
    line->Runs = runtime::TrackedAllocArray<std::uint16_t>(state_->MaxRuns);
    ResetScanLine(line, state_);
    EXPECT_EQ(line->Capacity, 1000);
    // Starting at the largest 16-bit value lets the first real bar width become the minimum.
    EXPECT_EQ(line->MinBarWidth, 0xFFFF);
    line->Runs[0] = 3;
    line->Runs[1] = 5;
    line->RunCount = 2;
    line->MaxBarWidth = 3;
    CodeEntry* entry = NewEntry();
    // Two classes need one limit between them, and one class needs none. So SpaceLimit1 is copied,
    // while the 9 and the 6 set below must not reach the sample.
    entry->SpaceClassCount = 2;
    entry->SpaceLimit1 = 4;
    entry->SpaceLimit2 = 9;
    entry->BarClassCount = 1;
    entry->BarLimit1 = 6;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AddLineSample(&list, line, entry, 1, state_->MaxRuns), 0);
    EXPECT_EQ(AddLineSample(&list, line, entry, 1, state_->MaxRuns), kRunBufferFull) << "no room past the capacity";
    ASSERT_EQ(list.Count, 3);
    const LineSample& sample = list.Samples[0];
    EXPECT_EQ(sample.RunCount, 2);
    EXPECT_EQ(sample.Runs[1], 5);
    EXPECT_EQ(sample.ReadDirection, 1);
    EXPECT_EQ(sample.SpaceLimit1, 4);
    EXPECT_EQ(sample.SpaceLimit2, 0) << "copied only where the class exists";
    EXPECT_EQ(sample.BarLimit1, 0);
    FreeLineSampleList(&list);
    FreeCodeEntry(entry);
    FreeScanLine(line);
    FreeScanLine(nullptr);
}

}  // namespace
}  // namespace talv::linear
