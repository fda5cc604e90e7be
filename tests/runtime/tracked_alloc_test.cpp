/*
 * Exercises the tracked heap calls, the report formatter and the image records built on that heap,
 * mostly by comparing return values with the debug lines and message boxes the fixture captures.
 * Each failing call is expected to leave its own line, in call order, so the checks by index
 * depend on a capture that starts empty for every test. The later tests follow ownership: who
 * frees a block after a move, a release or a FreeImage, and how the live-block count follows it.
 */
#include "runtime/tracked_alloc.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/image.h"
#include "linear/recognition_state.h"
#include "runtime/report.h"
#include "runtime/tracked_buffer.h"
#include "support/library_fixture.h"
#include "talvbarcd.h"

namespace talv {
namespace {

class TrackedAllocTest : public testing::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        std::int32_t level = 1;
        TALV_SetParm(399, &level);
    }
};

TEST_F(TrackedAllocTest, ZeroBytesIsAFailureWithLineAndBox) {
    EXPECT_EQ(runtime::TrackedAlloc(0), nullptr);
    ASSERT_EQ(captured().DebugLines.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // line varies with the call site.
    EXPECT_EQ(captured().DebugLines[0].rfind("ERR trying to calloc 0 chars in ", 0), 0u) << captured().DebugLines[0];
    // The line names this test's own file, so the location must be taken where TrackedAlloc is
    // called, not inside the allocator.
    EXPECT_NE(captured().DebugLines[0].find("tracked_alloc_test.cpp]"), std::string::npos);
    ASSERT_EQ(captured().MessageBoxes.size(), 1u);
    EXPECT_EQ(captured().MessageBoxes[0], "sheap: QV_dbgMEM_alloc returned NULL");
}

TEST_F(TrackedAllocTest, BlocksAreZeroFilledAndResizable) {
    auto* block = static_cast<unsigned char*>(runtime::TrackedAlloc(4096));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(block[i], 0) << i;
    block[10] = 7;
    block = static_cast<unsigned char*>(runtime::TrackedRealloc(block, 8192));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[10], 7);
    runtime::TrackedFree(block);
    // Resizing null acts as a plain allocation and must stay as silent as the rest of this cycle.
    void* fresh = runtime::TrackedRealloc(nullptr, 16);
    EXPECT_NE(fresh, nullptr);
    runtime::TrackedFree(fresh);
    EXPECT_TRUE(captured().DebugLines.empty());
    EXPECT_TRUE(captured().MessageBoxes.empty());
}

TEST_F(TrackedAllocTest, FailuresAreReported) {
    // A size no heap grants.
    const std::size_t huge = static_cast<std::size_t>(-1) - 4096;
    EXPECT_EQ(runtime::TrackedAlloc(huge), nullptr);
    void* block = runtime::TrackedAlloc(8);
    // The result is not stored in block: a refused resize leaves the old block with its owner, who
    // still has to free it.
    EXPECT_EQ(runtime::TrackedRealloc(block, huge), nullptr);
    runtime::TrackedFree(block);  // the old block stayed valid
    // With a 64-bit size_t the count is 2^62 - 1, so elements of more than four bytes would make
    // the byte total wrap round to a smaller size. The array form must give null here and still
    // leave a debug line, the third.
    EXPECT_EQ(runtime::TrackedAllocArray<linear::CodeEntry>(static_cast<std::size_t>(-1) / 4), nullptr);
    ASSERT_EQ(captured().DebugLines.size(), 3u);
    EXPECT_EQ(captured().DebugLines[0].rfind("No Memory trying to calloc ", 0), 0u);
    EXPECT_EQ(captured().DebugLines[1].rfind("No Mem trying to realloc ", 0), 0u);
    EXPECT_EQ(captured().MessageBoxes[1], "sheap: QV_dbgMEM_realloc returned NULL");
}

TEST_F(TrackedAllocTest, FreeingNullIsReported) {
    runtime::TrackedFree(nullptr);
    ASSERT_EQ(captured().DebugLines.size(), 1u);
    EXPECT_EQ(captured().DebugLines[0].rfind("trying to free NULL in ", 0), 0u);
    // Unlike a refused allocation, a null free leaves only a debug line and raises no box.
    EXPECT_TRUE(captured().MessageBoxes.empty());
}

TEST(ReportRoutes, FormatAndDiscard) {
    runtime::ReportError("error %d in %s", 24, "file");
    EXPECT_STREQ(runtime::LastReportForTesting(), "error 24 in file");
    runtime::ReportFailure("tiff.cpp", 12, "Dec 22 2026", "10:00:00", runtime::kErrFileWrite);
    // The error code passed last does not show up in the text; the other arguments are joined by
    // single blanks.
    EXPECT_STREQ(runtime::LastReportForTesting(), "tiff.cpp 12 Dec 22 2026 10:00:00");
    runtime::ReportInfo("%s", std::string(5000, 'y').c_str());
    // Long text is cut, not refused: of 5000 characters 2047 remain, which with the terminator
    // fill 2048 bytes.
    EXPECT_EQ(std::strlen(runtime::LastReportForTesting()), 2047u);
}

using ImageRecordTest = testing::LibraryTest;

// The release callback receives nothing but the object, so the count has to live outside the test;
// it is reset before each use.
int g_released = 0;
void CountRelease(void* object) {
    ++g_released;
    std::free(object);
}

TEST_F(ImageRecordTest, FreeReleasesBufferAndAttachments) {
    image::FreeImage(nullptr);
    auto* image = image::CreateImage(20, 3, 4);
    ASSERT_NE(image, nullptr);
    // The size is rows times the given line length, 3 * 4 = 12. Twenty one-bit pixels need only 3
    // bytes a line, which would have given 9.
    EXPECT_EQ(image->BufferSize, 12u);
    EXPECT_EQ(image->BufferRows, 3);
    image->AttachmentCount = 2;
    // The array comes from the tracked heap because FreeImage takes it over along with the record;
    // the test never frees it.
    image->Attachments = static_cast<image::Attachment*>(runtime::TrackedAlloc(2 * sizeof(image::Attachment)));
    image->Attachments[0] = {std::malloc(4), &CountRelease};
    // An attachment without an object must not reach its callback, so two entries lead to a count
    // of one.
    image->Attachments[1] = {nullptr, &CountRelease};
    g_released = 0;
    image::FreeImage(image);
    EXPECT_EQ(g_released, 1);
    EXPECT_TRUE(captured().DebugLines.empty());

    image = image::CreateImage(8, 1, 1);
    runtime::TrackedFree(image->Pixels);
    // Clearing the pointer tells FreeImage that the buffer is gone; a stale one would be freed
    // twice.
    image->Pixels = nullptr;
    image::FreeImage(image);
    EXPECT_TRUE(captured().DebugLines.empty()) << "a record without buffer releases only itself";
}

TEST_F(ImageRecordTest, NegateAndCopy) {
    auto* image = image::CreateImage(12, 2, 2);
    for (std::uint32_t i = 0; i < image->BufferSize; ++i) image->Pixels[i] = static_cast<std::uint8_t>(i * 37);
    image::NegateImage(image);
    // The complement is taken as an int, -38, and the cast brings it back to the byte 218.
    EXPECT_EQ(image->Pixels[1], static_cast<std::uint8_t>(~37));
    image::NegateImage(image);
    for (std::uint32_t i = 0; i < image->BufferSize; ++i) EXPECT_EQ(image->Pixels[i], static_cast<std::uint8_t>(i * 37));

    auto* copy = image::CreateImage(12, 2, 2);
    ASSERT_EQ(image::CopyImageInto(copy, image), copy);
    EXPECT_EQ(std::memcmp(copy->Pixels, image->Pixels, 4), 0);

    image::ImgHnd empty{};
    empty.Width = 5;
    image::ImgHnd noBuffer{};
    // Two records without pixels still count as a successful copy, which returns the destination.
    EXPECT_EQ(image::CopyImageInto(&noBuffer, &empty), &noBuffer);
    EXPECT_EQ(noBuffer.Width, 5);
    // Null comes back once the source has pixels and the destination has nowhere to put them.
    EXPECT_EQ(image::CopyImageInto(&noBuffer, image), nullptr);
    EXPECT_EQ(noBuffer.Width, 12) << "the geometry is copied before the missing buffer is noticed";
    image::FreeImage(copy);
    image::FreeImage(image);
}

TEST_F(TrackedAllocTest, ArrayOwnerReleasesOnceAndHandsOver) {
    runtime::TrackedArray<std::int32_t> owner(100);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner.size(), 100u);
    owner[99] = 5;
    runtime::TrackedArray<std::int32_t> moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(moved[99], 5);
    // Once released, the block belongs to the raw pointer alone, until Adopt takes it with its
    // length, which the pointer does not carry.
    std::int32_t* handed = moved.release();
    EXPECT_FALSE(moved);
    auto adopted = runtime::TrackedArray<std::int32_t>::Adopt(handed, 100);
    EXPECT_EQ(adopted[99], 5);
    // A zero length gives an empty owner without the debug line that a direct TrackedAlloc(0)
    // leaves, as the last check confirms.
    runtime::TrackedArray<std::int32_t> none(0);
    EXPECT_FALSE(none);
    adopted = std::move(none);
    EXPECT_FALSE(adopted);
    // An empty owner frees nothing, so no "free NULL" line appears.
    EXPECT_TRUE(captured().DebugLines.empty());
}

TEST_F(TrackedAllocTest, LiveBlocksCountWhatIsHeld) {
    // The count covers the whole process, so the checks use differences from this starting value.
    const std::size_t before = runtime::TrackedLiveBlocks();
    void* a = runtime::TrackedAlloc(16);
    void* b = runtime::TrackedRealloc(nullptr, 8);  // a new block
    EXPECT_EQ(runtime::TrackedLiveBlocks(), before + 2);
    a = runtime::TrackedRealloc(a, 4096);            // the same block, resized
    EXPECT_EQ(runtime::TrackedAlloc(0), nullptr);   // a refused block counts for nothing
    EXPECT_EQ(runtime::TrackedLiveBlocks(), before + 2);
    {
        runtime::TrackedArray<int> owned(10);
        EXPECT_EQ(runtime::TrackedLiveBlocks(), before + 3);
    }
    runtime::TrackedFree(a);
    runtime::TrackedFree(b);
    runtime::TrackedFree(nullptr);                   // reported, not counted
    EXPECT_EQ(runtime::TrackedLiveBlocks(), before);
}

}  // namespace
}  // namespace talv
