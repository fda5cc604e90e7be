/*
 * Checks written TIFF files at fixed byte offsets, and the document calls beneath the writers. The
 * layout tests build an image by rule, write it, read the whole file and compare it with a
 * directory computed for that size. They rely on an 8-byte header, 17 entries from byte 10, the
 * strip at 218 and two 8-byte resolutions straight after it. The document tests create a document,
 * set tags, compress and free it, and one also writes it. Files share the current directory and
 * the last report is shared too, so reports are checked right after the call that makes them.
 */
#include "tiff/tiff_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/report.h"
#include "tiff/tiff_test_support.h"
#include "tiff/g4_encoder.h"
#include "tiff/tiff_doc.h"

namespace talv::tiff {
namespace {

using testing::EntryValue;
using testing::MakeImage;
using testing::ReadWholeFile;
using testing::U16;
using testing::U32;

// Zero-based positions in the list that Directory() returns: tag 273 is at 8 and tag 279 at 11. An
// entry added before them shifts both.
constexpr int kStripOffsetsEntry = 8;
constexpr int kStripByteCountsEntry = 11;

// Stripes of black nibbles that move down the image, and garbage in the
// padding byte; byte 13 of a row is padding.
std::uint8_t StripedByte(int y, int i) {
    // A row of 100 pixels uses bytes 0 to 12. 0xA5 occurs nowhere else in the pattern, so padding
    // copied to the file would show.
    if (i == 13) return 0xA5;
    // Rows 0 to 4 have 0x0F in bytes 0, 3, 6, 9 and 12; rows 5 to 9 have it in 2, 5, 8 and 11.
    return ((i + y / 5) % 3 == 0) ? 0x0F : 0x00;
}

// The count is left out because ExpectDirectory requires 1 for each entry. For a resolution, Value
// is the file offset of its two numbers.
struct ExpectedEntry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::uint32_t Value;
};

// The size check comes first because the header bytes are indexed directly. When it fails it
// leaves this helper, not the calling test.
void ExpectDirectory(const std::vector<std::uint8_t>& file, const std::vector<ExpectedEntry>& entries) {
    ASSERT_GE(file.size(), 218u);
    EXPECT_EQ(file[0], 'I');
    EXPECT_EQ(file[1], 'I');
    EXPECT_EQ(file[2], '*');
    EXPECT_EQ(file[3], 0);
    EXPECT_EQ(U32(file, 4), 8u);
    EXPECT_EQ(U16(file, 8), 17u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t at = 10 + 12 * i;
        EXPECT_EQ(U16(file, at), entries[i].Tag) << "entry " << i;
        EXPECT_EQ(U16(file, at + 2), entries[i].Type) << "tag " << entries[i].Tag;
        EXPECT_EQ(U32(file, at + 4), 1u) << "tag " << entries[i].Tag;
        // A short value fills the low two bytes, so this 32-bit read also requires the upper two
        // to be zero.
        EXPECT_EQ(U32(file, at + 8), entries[i].Value) << "tag " << entries[i].Tag;
    }
    // The entries end at 10 + 17 * 12 = 214, where a zero says that no further directory follows.
    EXPECT_EQ(U32(file, 214), 0u);
}

// Types are 3 for short, 4 for long and 5 for rational. Width and height are listed as short, so
// this suits sizes up to 65535. With stripBytes = 650 the resolutions are expected at 868 and 876.
std::vector<ExpectedEntry> Directory(std::uint32_t width, std::uint32_t height, std::uint32_t compression,
                                     std::uint32_t stripBytes) {
    return {{255, 3, 1},
            {256, 3, width},
            {257, 3, height},
            {258, 3, 1},
            {259, 3, compression},
            {262, 3, 0},
            {263, 3, 1},
            {266, 3, 1},
            {273, 4, 218},
            {277, 3, 1},
            {278, 4, height},
            {279, 4, stripBytes},
            {282, 5, 218 + stripBytes},
            {283, 5, 226 + stripBytes},
            {292, 4, 0},
            {293, 4, 0},
            {296, 3, 2}};
}

TEST(TiffWriter, UncompressedLayoutByteForByte) {
    // 100 x 50 with 14 bytes per line: rows of 13 bytes, strip at 218.
    auto image = MakeImage(100, 50, 14, StripedByte);
    // A file left by an earlier run must not satisfy the checks below.
    std::remove("layout_plain.tif");
    EXPECT_EQ(WriteTiffPlain("c:\\layout_plain.tif", image.get()), 0);
    const auto file = ReadWholeFile("layout_plain.tif");
    ASSERT_EQ(file.size(), 218u + 650u + 16u);
    ExpectDirectory(file, Directory(100, 50, 1, 650));
    for (int y = 0; y < 50; ++y) {
        for (int i = 0; i < 13; ++i) {
            // Rows lie 14 bytes apart in the image but 13 apart in the file.
            ASSERT_EQ(file[218 + 13 * static_cast<std::size_t>(y) + i], StripedByte(y, i)) << y << "," << i;
        }
    }
    // Resolutions 0 are written as 0/1.
    EXPECT_EQ(U32(file, 868), 0u);
    EXPECT_EQ(U32(file, 872), 1u);
    EXPECT_EQ(U32(file, 876), 0u);
    EXPECT_EQ(U32(file, 880), 1u);
}

TEST(TiffWriter, Group4LayoutAndCallersBuffer) {
    auto image = MakeImage(100, 50, 14, StripedByte);
    image->XResolution = 300;
    image->YResolution = 150;
    const std::vector<std::uint8_t> rows = testing::TightRows(*image);
    std::vector<std::uint8_t> expected(650);
    // The expected code is made directly from the tight rows, with their raw size of 650 as the
    // limit.
    const std::uint32_t size = EncodeG4Into(rows.data(), 100, 50, expected.data(), 650);
    ASSERT_GT(size, 0u);
    expected.resize(size);

    std::vector<std::uint8_t> output(image->BufferSize, 0);
    // This call checks the caller's buffer. The next one overwrites the same file without such a
    // buffer, so the file checks below cover that path.
    EXPECT_EQ(WriteTiffG4("c:\\layout_g4.tif", image.get(), output.data()), 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), output.begin()));
    EXPECT_EQ(WriteTiffG4("layout_g4.tif", image.get(), nullptr), 0);

    const auto file = ReadWholeFile("layout_g4.tif");
    ASSERT_EQ(file.size(), 218u + size + 16u);
    ExpectDirectory(file, Directory(100, 50, 4, size));
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 218));
    EXPECT_EQ(U32(file, 218 + size), 300u);
    EXPECT_EQ(U32(file, 222 + size), 1u);
    EXPECT_EQ(U32(file, 226 + size), 150u);
    EXPECT_EQ(U32(file, 230 + size), 1u);
    // The caller's image is left as it was.
    for (int y = 0; y < 50; ++y) EXPECT_EQ(image->Pixels[y * 14 + 13], 0xA5);
}

// Alternating pixels need more code than the 512 raw bytes, so the strip stays empty, yet the call
// returns 0. The file is 218 + 16 = 234 bytes, with the resolutions where the strip would start.
TEST(TiffWriter, Group4OutputFullGivesEmptyStrip) {
    auto board = MakeImage(64, 64, 8, [](int y, int) { return static_cast<std::uint8_t>(y % 2 ? 0x55 : 0xAA); });
    EXPECT_EQ(WriteTiffG4("c:\\full.tif", board.get(), nullptr), 0);
    const auto file = ReadWholeFile("full.tif");
    ASSERT_EQ(file.size(), 234u);
    ExpectDirectory(file, Directory(64, 64, 4, 0));
    EXPECT_EQ(U32(file, 218), 0u);  // XResolution 0/1
    EXPECT_EQ(U32(file, 222), 1u);
}

TEST(TiffWriter, SizesPast65535AreWrittenAsLong) {
    auto wide = MakeImage(70000, 2, 8750, [](int, int i) { return static_cast<std::uint8_t>(i); });
    EXPECT_EQ(WriteTiffPlain("wide.tif", wide.get()), 0);
    const auto file = ReadWholeFile("wide.tif");
    ASSERT_EQ(file.size(), 218u + 17500u + 16u);
    // Byte 24 is the type field of entry 1, the width, which needs a long; the height of 2 stays a
    // short.
    EXPECT_EQ(U16(file, 10 + 12 + 2), 4u);
    EXPECT_EQ(EntryValue(file, 1), 70000u);
    EXPECT_EQ(U16(file, 10 + 24 + 2), 3u);
    EXPECT_EQ(EntryValue(file, 2), 2u);
    EXPECT_EQ(EntryValue(file, kStripByteCountsEntry), 17500u);
}

TEST(TiffWriter, FileNamesLandInTheCurrentDirectory) {
    auto image = MakeImage(9, 3, 2, [](int, int) { return std::uint8_t{0xF0}; });
    std::remove("landing.tif");
    WriteTiffPlain("c:\\some\\dir\\landing.tif", image.get());
    EXPECT_TRUE(testing::FileExists("landing.tif"));
}

TEST(TiffWriter, UnwritableFileIsReportedAndSkipped) {
    // A directory of that name cannot be opened as a file.
    std::filesystem::create_directory("blocked.tif");
    auto image = MakeImage(9, 3, 2, [](int, int) { return std::uint8_t{0}; });
    // The image writers report the failure and still return 0, while WriteTiffFile below returns
    // 22 for the same name.
    EXPECT_EQ(WriteTiffG4("c:\\blocked.tif", image.get(), nullptr), 0);
    // A match at position 0 means the report starts with this text; whatever follows it is not
    // compared.
    EXPECT_EQ(std::string(runtime::LastReportForTesting()).rfind("couldnot open blocked.tif to write tiff ", 0), 0u)
        << runtime::LastReportForTesting();
    EXPECT_EQ(WriteTiffPlain("c:\\blocked.tif", image.get()), 0);

    TiffDoc* document = CreateTiffDoc();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(WriteTiffFile(document, "blocked.tif"), 22);
    FreeTiffDoc(document);
}

TEST(TiffWriter, UnusableImageWritesNothing) {
    auto image = MakeImage(16, 4, 2, [](int, int) { return std::uint8_t{0}; });
    image->Height = 10;  // more rows than the buffer holds
    std::remove("short.tif");
    // Ten rows of 2 bytes need 20, but the buffer was made for 4 rows. The result is 0 as after a
    // success, so the absent file is the evidence.
    EXPECT_EQ(WriteTiffG4("short.tif", image.get(), nullptr), 0);
    EXPECT_EQ(WriteTiffPlain("short.tif", image.get()), 0);
    EXPECT_FALSE(testing::FileExists("short.tif"));
    EXPECT_EQ(WriteTiffPlain("short.tif", nullptr), 0);
}

TEST(TiffDoc, TemplateAndTagAccessors) {
    TiffDoc* document = CreateTiffDoc();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->ByteOrder, 1);
    EXPECT_EQ(document->DirectoryCount, 1);
    TiffIfd* directory = document->First;
    ASSERT_EQ(directory->EntryCount, 17);
    // The template matches the list for an empty image, except that rational entries point to
    // their own pair, 200/1 at first, instead of holding a file offset.
    const auto expected = Directory(0, 0, 1, 0);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TiffEntry& entry = directory->Entries[i];
        EXPECT_EQ(entry.Tag, expected[i].Tag);
        EXPECT_EQ(entry.Type, expected[i].Type);
        EXPECT_EQ(entry.Count, 1u);
        if (entry.Type == kTypeRational) {
            ASSERT_NE(entry.Rational, nullptr);
            EXPECT_EQ(entry.Rational[0], 200u);
            EXPECT_EQ(entry.Rational[1], 1u);
        } else if (entry.Tag != kTagStripOffsets) {  // the offset is set while writing
            EXPECT_EQ(entry.Value, expected[i].Value) << entry.Tag;
        }
    }

    EXPECT_EQ(getShortVal(directory, 999), 0u);
    EXPECT_STREQ(runtime::LastReportForTesting(), "T_ERROR: TAG not found: Tag_Type: 999\n");
    putShortVal(directory, kTagXResolution, 5);  // reported, stored all the same
    EXPECT_STREQ(runtime::LastReportForTesting(), " T_ERROR: putShortVal: Datentyp kein Integer !\n");
    EXPECT_EQ(getShortVal(directory, kTagXResolution), 5u);
    EXPECT_STREQ(runtime::LastReportForTesting(), " T_ERROR: getShortVal: Datentyp kein Integer !\n");
    putRationalVal(directory, kTagXResolution, 72.9);
    // The fraction is cut off, not rounded: 72.9 gives 72.
    EXPECT_EQ(FindTiffEntry(directory, kTagXResolution)->Rational[0], 72u);
    putLongVal(directory, kTagT6Options, 7);
    EXPECT_EQ(getLongVal(directory, kTagT6Options), 7u);

    // Only uncompressed data can be compressed.
    putShortVal(directory, kTagCompression, kCompressionGroup4);
    CompressTiffDoc(document, nullptr);
    EXPECT_STREQ(runtime::LastReportForTesting(), " T_ERROR: decompr: Keine unkomprimierte Datei !\n");
    EXPECT_EQ(directory->Data, nullptr);
    FreeTiffDoc(document);
    FreeTiffDoc(nullptr);
}

TEST(TiffDoc, CompressionOwnsTheBufferItTakes) {
    auto image = MakeImage(32, 8, 4, [](int y, int) { return static_cast<std::uint8_t>(y < 4 ? 0x00 : 0xFF); });
    TiffDoc* document = CreateTiffDoc();
    ASSERT_NE(document, nullptr);
    SetTiffImageTags(image.get(), document->First);
    // At this stage the document merely points at the image's pixels, 8 rows of 4 bytes, which the
    // image still frees.
    EXPECT_EQ(document->First->Data, image->Pixels);
    EXPECT_EQ(getLongVal(document->First, kTagStripByteCounts), 32u);
    CompressTiffDoc(document, nullptr);
    // Compression switches Data to a separate buffer, so FreeTiffDoc and the image's deleter
    // release different memory.
    EXPECT_NE(document->First->Data, image->Pixels);
    EXPECT_EQ(getShortVal(document->First, kTagCompression), kCompressionGroup4);
    EXPECT_GT(getLongVal(document->First, kTagStripByteCounts), 0u);
    EXPECT_EQ(WriteTiffFile(document, "owned.tif"), 0);
    FreeTiffDoc(document);  // releases the encoder's buffer
    const auto file = ReadWholeFile("owned.tif");
    EXPECT_EQ(EntryValue(file, kStripOffsetsEntry), 218u);
}

}  // namespace
}  // namespace talv::tiff
