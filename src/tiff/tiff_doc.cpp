/*
 * Builds a TIFF document in memory, fills it from an image, can compress its strip and writes it
 * to a file. CreateTiffDoc copies the template into a single directory, and SetTiffImageTags adds
 * the sizes, resolutions and pixels. CompressTiffDoc needs those values, so it has to come after
 * that step, and it refuses a strip already marked as compressed. WriteTiffFile works out all file
 * offsets itself while writing, so the offsets held in memory play no part. FreeTiffDoc releases
 * the directories together with their strips.
 */
#include "tiff/tiff_doc.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <utility>

#include "platform/platform.h"
#include "runtime/report.h"
#include "runtime/trace.h"
#include "runtime/tracked_alloc.h"
#include "tiff/g4_encoder.h"

namespace talv::tiff {

using runtime::ReportError;
using runtime::TrackedAlloc;
using runtime::TrackedFree;

namespace {

struct TemplateEntry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::uint32_t Value;
};

constexpr std::uint32_t kDefaultResolution = 200;

// The directory every new document starts from; sizes, strip and
// resolutions are filled in from the image.
constexpr std::array<TemplateEntry, kTemplateEntryCount> kTemplate = {{
    {kTagSubfileType, kTypeShort, 1},
    {kTagImageWidth, kTypeShort, 0},
    {kTagImageLength, kTypeShort, 0},
    {kTagBitsPerSample, kTypeShort, 1},
    {kTagCompression, kTypeShort, kCompressionNone},
    {kTagPhotometric, kTypeShort, 0},  // WhiteIsZero: bit value 1 is black
    {kTagThreshholding, kTypeShort, 1},
    {kTagFillOrder, kTypeShort, 1},
    {kTagStripOffsets, kTypeLong, 0},
    {kTagSamplesPerPixel, kTypeShort, 1},
    {kTagRowsPerStrip, kTypeLong, 0},
    {kTagStripByteCounts, kTypeLong, 0},
    {kTagXResolution, kTypeRational, 0},
    {kTagYResolution, kTypeRational, 0},
    {kTagT4Options, kTypeLong, 0},
    {kTagT6Options, kTypeLong, 0},
    {kTagResolutionUnit, kTypeShort, 2},  // inch
}};

// Checked while compiling because TIFF wants directory entries in ascending tag order, and
// WriteDirectory writes them as they are stored. A row missing from kTemplate fails as well, since
// it would leave a tag of 0 at the end.
constexpr bool AscendingTags() {
    for (std::size_t i = 1; i < kTemplate.size(); ++i) {
        if (kTemplate[i - 1].Tag >= kTemplate[i].Tag) return false;
    }
    return true;
}
static_assert(AscendingTags());

constexpr std::uint32_t kMaxShort = 0xFFFF;

// Also handles a half-built directory, as CreateTiffDoc comes here after a failed allocation. The
// null tests then count on members not yet set being zero in the allocated block. Next is not
// followed; that is left to FreeTiffDoc.
void FreeDirectory(TiffIfd* directory) {
    if (directory->Entries != nullptr) {
        for (std::uint16_t i = 0; i < directory->EntryCount; ++i) {
            if (directory->Entries[i].Rational != nullptr) TrackedFree(directory->Entries[i].Rational);
        }
        TrackedFree(directory->Entries);
    }
    if (directory->Data != nullptr) TrackedFree(directory->Data);
    TrackedFree(directory);
}

bool IsInteger(std::uint16_t type) {
    return type == kTypeShort || type == kTypeLong;
}

// Serialises in the document's byte order.
class FileOut {
public:
    FileOut(std::FILE* file, bool littleEndian) : file_(file), littleEndian_(littleEndian) {}

    // Returns the number of bytes written, so callers must compare it with count. An empty block
    // does not reach fwrite.
    std::size_t Bytes(const void* data, std::size_t count) {
        return count == 0 ? 0 : std::fwrite(data, 1, count, file_);
    }

    // Keeps the low 16 bits of value; anything above them is dropped.
    bool U16(std::uint32_t value) {
        const auto v = static_cast<std::uint16_t>(value);
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(littleEndian_ ? v : v >> 8),
                                   static_cast<std::uint8_t>(littleEndian_ ? v >> 8 : v)};
        return Bytes(b, sizeof b) == sizeof b;
    }

    bool U32(std::uint32_t value) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i) {
            // Little-endian output starts with the lowest byte, big-endian with the highest: 8 is
            // written as 08 00 00 00 or 00 00 00 08.
            const int shift = littleEndian_ ? 8 * i : 8 * (3 - i);
            b[i] = static_cast<std::uint8_t>(value >> shift);
        }
        return Bytes(b, sizeof b) == sizeof b;
    }

    // A SHORT sits in the first two bytes of its 4-byte value field.
    bool ValueField(std::uint16_t type, std::uint32_t value) {
        // Only big-endian SHORTs need the split: 4 must appear as 00 04 00 00, while U32 would
        // give 00 00 00 04. In little-endian order U32 already puts the two value bytes first.
        if (type == kTypeShort && !littleEndian_) return U16(value) && U16(0);
        return U32(value);
    }

private:
    std::FILE* file_;
    bool littleEndian_;
};

// ShortStrip is separate from Failed because WriteTiffFile stops on it without setting an error
// code; the shortfall goes to the trace instead.
enum class DirectoryResult { Written, ShortStrip, Failed };

// Writes one directory that starts at offset start, then its data in entry
// order: the strip for StripOffsets, 8 bytes for each rational.  next
// receives the offset behind the data when another directory follows.
DirectoryResult WriteDirectory(FileOut& out, const TiffIfd& directory, std::uint32_t start, std::uint32_t& next) {
    const TiffEntry* counts = nullptr;
    // The strip size is needed before the entries are written, because StripOffsets comes ahead of
    // StripByteCounts in tag order.
    for (std::uint16_t i = 0; i < directory.EntryCount; ++i) {
        if (directory.Entries[i].Tag == kTagStripByteCounts) counts = &directory.Entries[i];
    }
    const std::uint32_t stripBytes = counts != nullptr ? counts->Value : 0;
    // The data begins behind the entry count, the 12-byte entries and the 4-byte link. With 17
    // entries and start 8 that is 8 + 2 + 204 + 4 = 218; a strip of 100 bytes then puts the two
    // resolutions at 318 and 326.
    std::uint32_t position = start + 2 + 12u * directory.EntryCount + 4;
    if (!out.U16(directory.EntryCount)) return DirectoryResult::Failed;
    for (std::uint16_t i = 0; i < directory.EntryCount; ++i) {
        const TiffEntry& entry = directory.Entries[i];
        std::uint32_t value = entry.Value;
        if (entry.Tag == kTagStripOffsets) {
            value = position;
            position += stripBytes;
        } else if (entry.Type == kTypeRational) {
            value = position;
            position += 8;
        }
        if (!out.U16(entry.Tag) || !out.U16(entry.Type) || !out.U32(entry.Count) ||
            !out.ValueField(entry.Type, value)) {
            return DirectoryResult::Failed;
        }
    }
    // An offset of 0 marks the last directory. Otherwise the next one starts right behind this
    // one's data.
    next = directory.Next != nullptr ? position : 0;
    if (!out.U32(next)) return DirectoryResult::Failed;
    // This pass must visit the same entries in the same order and write the same sizes as the
    // offset pass above, or the stored offsets would point to the wrong bytes.
    for (std::uint16_t i = 0; i < directory.EntryCount; ++i) {
        const TiffEntry& entry = directory.Entries[i];
        if (entry.Tag == kTagStripOffsets) {
            const std::size_t written = directory.Data == nullptr ? 0 : out.Bytes(directory.Data, stripBytes);
            if (written != stripBytes) {
                runtime::TraceFormat("FILE_WRITE_ERROR only %d of %d bytes\n", static_cast<int>(written),
                                     static_cast<int>(stripBytes));
                return DirectoryResult::ShortStrip;
            }
        } else if (entry.Type == kTypeRational) {
            // A rational without a value block still takes its 8 bytes, written as 0/1, because
            // the offset pass has already counted them.
            const std::uint32_t numerator = entry.Rational != nullptr ? entry.Rational[0] : 0;
            const std::uint32_t denominator = entry.Rational != nullptr ? entry.Rational[1] : 1;
            if (!out.U32(numerator) || !out.U32(denominator)) return DirectoryResult::Failed;
        }
    }
    return DirectoryResult::Written;
}

}  // namespace

// Searches from the front, so the first of several equal tags wins. The entry can be changed
// through the result even though the directory is const; the setters rely on this. A missing tag
// is reported here, which is why callers only test for null.
TiffEntry* FindTiffEntry(const TiffIfd* directory, std::uint16_t tag) {
    if (directory != nullptr && directory->Entries != nullptr) {
        for (std::uint16_t i = 0; i < directory->EntryCount; ++i) {
            if (directory->Entries[i].Tag == tag) return &directory->Entries[i];
        }
    }
    ReportError("T_ERROR: %s %d\n", "TAG not found: Tag_Type:", static_cast<int>(tag));
    return nullptr;
}

void putShortVal(TiffIfd* directory, std::uint16_t tag, std::uint32_t value) {
    TiffEntry* entry = FindTiffEntry(directory, tag);
    if (entry == nullptr) return;
    // A wrong type is reported but does not stop the store. LONG is accepted too, because
    // SetTiffImageTags may widen the two size tags before it calls this.
    if (!IsInteger(entry->Type)) ReportError(" T_ERROR: %s !\n", "putShortVal: Datentyp kein Integer");
    entry->Value = value;
}

std::uint32_t getShortVal(const TiffIfd* directory, std::uint16_t tag) {
    const TiffEntry* entry = FindTiffEntry(directory, tag);
    if (entry == nullptr) return 0;
    if (!IsInteger(entry->Type)) ReportError(" T_ERROR: %s !\n", "getShortVal: Datentyp kein Integer");
    return entry->Value;
}

void putLongVal(TiffIfd* directory, std::uint16_t tag, std::uint32_t value) {
    TiffEntry* entry = FindTiffEntry(directory, tag);
    if (entry == nullptr) return;
    if (entry->Type != kTypeLong) ReportError(" T_ERROR: %s !\n", "putLongVal: Datentyp kein Long");
    entry->Value = value;
}

// Reads the value whatever the entry's type. A result of 0 can mean a missing tag as well as a
// stored zero.
std::uint32_t getLongVal(const TiffIfd* directory, std::uint16_t tag) {
    const TiffEntry* entry = FindTiffEntry(directory, tag);
    return entry == nullptr ? 0 : entry->Value;
}

void putRationalVal(TiffIfd* directory, std::uint16_t tag, double value) {
    TiffEntry* entry = FindTiffEntry(directory, tag);
    if (entry == nullptr) return;
    if (entry->Rational == nullptr) {
        entry->Rational = static_cast<std::uint32_t*>(TrackedAlloc(2 * sizeof(std::uint32_t)));
        if (entry->Rational == nullptr) return;
    }
    // Truncated toward zero; a negative or oversized value has no sound
    // unsigned form and is clamped.
    std::uint32_t numerator = 0;
    // The range is tested before the conversion, since converting a double outside the target
    // range is undefined. 200.7 becomes 200; values below 1 and NaN fail both tests and stay 0.
    if (value >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) {
        numerator = std::numeric_limits<std::uint32_t>::max();
    } else if (value >= 1.0) {
        numerator = static_cast<std::uint32_t>(value);
    }
    entry->Rational[0] = numerator;
    entry->Rational[1] = 1;
}

// Each failed allocation hands the partly built document to FreeTiffDoc, so the caller gets either
// a complete document or null.
TiffDoc* CreateTiffDoc() {
    auto* document = static_cast<TiffDoc*>(TrackedAlloc(sizeof(TiffDoc)));
    if (document == nullptr) return nullptr;
    document->ByteOrder = 1;
    document->DirectoryCount = 1;
    document->First = static_cast<TiffIfd*>(TrackedAlloc(sizeof(TiffIfd)));
    if (document->First == nullptr) {
        FreeTiffDoc(document);
        return nullptr;
    }
    TiffIfd& directory = *document->First;
    directory.Entries = runtime::TrackedAllocArray<TiffEntry>(kTemplate.size());
    if (directory.Entries == nullptr) {
        FreeTiffDoc(document);
        return nullptr;
    }
    // Set before the loop so that a failure inside it still frees the rationals already allocated.
    // Entries not reached yet must have a null Rational for this, so the array has to come zeroed.
    directory.EntryCount = kTemplateEntryCount;
    for (std::size_t i = 0; i < kTemplate.size(); ++i) {
        TiffEntry& entry = directory.Entries[i];
        entry.Tag = kTemplate[i].Tag;
        entry.Type = kTemplate[i].Type;
        entry.Count = 1;
        entry.Value = kTemplate[i].Value;
        if (entry.Type == kTypeRational) {
            entry.Rational = static_cast<std::uint32_t*>(TrackedAlloc(2 * sizeof(std::uint32_t)));
            if (entry.Rational == nullptr) {
                FreeTiffDoc(document);
                return nullptr;
            }
            entry.Rational[0] = kDefaultResolution;
            entry.Rational[1] = 1;
        }
    }
    return document;
}

void FreeTiffDoc(TiffDoc* document) {
    if (document == nullptr) return;
    TiffIfd* directory = document->First;
    while (directory != nullptr) {
        // Read first, because FreeDirectory releases the block that holds the link.
        TiffIfd* next = directory->Next;
        FreeDirectory(directory);
        directory = next;
    }
    TrackedFree(document);
}

// Expects a directory with the template's tags; one that is missing is reported and skipped. The
// pixel pointer is stored without a copy, and FreeDirectory later passes it to TrackedFree.
void SetTiffImageTags(const image::ImgHnd* image, TiffIfd* directory) {
    if (image == nullptr || directory == nullptr) return;
    const auto width = static_cast<std::uint32_t>(image->Width);
    const auto height = static_cast<std::uint32_t>(image->Height);
    // A SHORT cannot hold a size past 65535; such a size is written as LONG,
    // which every reader accepts for these two tags.
    for (const auto& [tag, value] : {std::pair{kTagImageWidth, width}, std::pair{kTagImageLength, height}}) {
        TiffEntry* entry = FindTiffEntry(directory, tag);
        // The type must change before the value is written, because ValueField stores only 16 bits
        // of a SHORT in big-endian files. A width of 70000 would come out as 4464.
        if (entry != nullptr && value > kMaxShort) entry->Type = kTypeLong;
        putShortVal(directory, tag, value);
    }
    putLongVal(directory, kTagRowsPerStrip, height);
    putRationalVal(directory, kTagXResolution, image->XResolution);
    putRationalVal(directory, kTagYResolution, image->YResolution);
    putLongVal(directory, kTagStripByteCounts, image->BufferSize);
    if (directory->Data != nullptr) TrackedFree(directory->Data);
    directory->Data = image->Pixels;
}

// Replaces the raw strip of the first directory with its Group 4 form. All checks come before the
// encoder runs, so a rejected document keeps its tags and data.
void CompressTiffDoc(TiffDoc* document, std::uint8_t* output) {
    if (document == nullptr || document->First == nullptr) return;
    if (document->DirectoryCount > 1 || document->First->Next != nullptr) {
        ReportError("It is now for compressing only one IFD supported!!\n");
    }
    TiffIfd* directory = document->First;
    const TiffEntry* width = FindTiffEntry(directory, kTagImageWidth);
    const TiffEntry* height = FindTiffEntry(directory, kTagImageLength);
    const TiffEntry* compression = FindTiffEntry(directory, kTagCompression);
    if (width == nullptr || height == nullptr || compression == nullptr) {
        ReportError(" T_ERROR: %s !\n", "STOP");
        return;
    }
    if (compression->Value != kCompressionNone) {
        ReportError(" T_ERROR: %s !\n", "decompr: Keine unkomprimierte Datei");
        return;
    }
    // The sizes are stored unsigned, but the encoder takes signed 32-bit values; larger ones would
    // turn negative in the casts below.
    constexpr auto kMaxSize = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (width->Value == 0 || height->Value == 0 || width->Value > kMaxSize || height->Value > kMaxSize) {
        ReportError(" T_ERROR: %s !\n", "STOP");
        return;
    }
    // The encoder reads ceil(width / 8) bytes for every row: the strip must
    // hold them.
    const unsigned long long needed = (width->Value + 7ull) / 8 * height->Value;
    // A page of 1728 by 100 pixels needs 216 * 100 = 21600 bytes. The 64-bit product cannot
    // overflow with both sizes below 2^31.
    if (directory->Data == nullptr || getLongVal(directory, kTagStripByteCounts) < needed) {
        ReportError(" T_ERROR: %s !\n", "STOP");
        return;
    }
    std::uint32_t outSize = 0;
    std::uint8_t* compressed = EncodeG4(directory->Data, static_cast<std::int32_t>(width->Value),
                                        static_cast<std::int32_t>(height->Value), outSize, output);
    // Without a buffer the directory is left as it was, still marked uncompressed.
    if (compressed == nullptr) return;
    directory->Data = compressed;
    // The compression tag and the byte count describe the new strip and have to change together
    // with Data; WriteDirectory takes the number of bytes to write from the count.
    putShortVal(directory, kTagCompression, kCompressionGroup4);
    putLongVal(directory, kTagStripByteCounts, outSize);
}

int WriteTiffFile(const TiffDoc* document, const char* fileName) {
    if (document == nullptr || fileName == nullptr) return runtime::kErrFileOpen;
    const char* path = platform::DiagnosticFileName(fileName);
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        runtime::ReportInfo("couldnot open %s to write tiff %d\n", path, errno);
        return runtime::kErrFileOpen;
    }
    const bool littleEndian = document->ByteOrder > 0;
    FileOut out(file, littleEndian);
    const char letter = littleEndian ? 'I' : 'M';
    constexpr std::uint32_t kFirstDirectory = 8;
    int result = 0;
    // Both bytes of the mark are the same letter, so it reads II or MM whichever order U16 uses.
    // With the number 42 and the 4-byte offset the header fills 8 bytes, which is where the first
    // directory starts.
    if (!out.U16(static_cast<std::uint32_t>(letter) | static_cast<std::uint32_t>(letter) << 8) || !out.U16(42) ||
        !out.U32(kFirstDirectory)) {
        result = runtime::kErrFileWrite;
    }
    std::uint32_t start = kFirstDirectory;
    for (const TiffIfd* directory = document->First; result == 0 && directory != nullptr;
         directory = directory->Next) {
        std::uint32_t next = 0;
        const DirectoryResult written = WriteDirectory(out, *directory, start, next);
        if (written == DirectoryResult::Failed) result = runtime::kErrFileWrite;
        if (written != DirectoryResult::Written) break;
        // The offset just written as the link becomes the start of the next directory, so the link
        // and the actual file position agree.
        start = next;
    }
    // Buffered data that cannot be flushed is a failed write as well.
    if (std::fclose(file) != 0 && result == 0) result = runtime::kErrFileWrite;
    return result;
}

}  // namespace talv::tiff
