// The in-memory model of a debug TIFF document: one image file directory of
// 17 entries with a single strip, written as a baseline TIFF file.
//
// File layout (all values in the document's byte order, little endian for
// every document this library makes):
//   0    'I' 'I' '*' 0
//   4    offset of the first directory: 8
//   8    entry count, then count entries of 12 bytes (tag, type, count,
//        value or offset), then the next-directory offset 0
//   218  the strip (StripOffsets = 218 for 17 entries)
//   then XResolution and YResolution, 8 bytes each (numerator, denominator)
#pragma once

#include <cstdint>

#include "image/image.h"

namespace talv::tiff {

// Field types.
inline constexpr std::uint16_t kTypeShort = 3;
inline constexpr std::uint16_t kTypeLong = 4;
inline constexpr std::uint16_t kTypeRational = 5;

// Tags of the template directory.
inline constexpr std::uint16_t kTagSubfileType = 255;
inline constexpr std::uint16_t kTagImageWidth = 256;
inline constexpr std::uint16_t kTagImageLength = 257;
inline constexpr std::uint16_t kTagBitsPerSample = 258;
inline constexpr std::uint16_t kTagCompression = 259;
inline constexpr std::uint16_t kTagPhotometric = 262;
inline constexpr std::uint16_t kTagThreshholding = 263;
inline constexpr std::uint16_t kTagFillOrder = 266;
inline constexpr std::uint16_t kTagStripOffsets = 273;
inline constexpr std::uint16_t kTagSamplesPerPixel = 277;
inline constexpr std::uint16_t kTagRowsPerStrip = 278;
inline constexpr std::uint16_t kTagStripByteCounts = 279;
inline constexpr std::uint16_t kTagXResolution = 282;
inline constexpr std::uint16_t kTagYResolution = 283;
inline constexpr std::uint16_t kTagT4Options = 292;
inline constexpr std::uint16_t kTagT6Options = 293;
inline constexpr std::uint16_t kTagResolutionUnit = 296;

inline constexpr std::uint32_t kCompressionNone = 1;
inline constexpr std::uint32_t kCompressionGroup4 = 4;

inline constexpr std::uint16_t kTemplateEntryCount = 17;

struct TiffEntry {
    std::uint16_t Tag;
    std::uint16_t Type;
    std::uint32_t Count;      // always 1
    std::uint32_t Value;      // SHORT and LONG values; offsets while writing
    std::uint32_t* Rational;  // numerator, denominator; RATIONAL only, owned
};

struct TiffIfd {
    std::uint16_t EntryCount;
    TiffEntry* Entries;       // ascending tag order, owned
    std::uint8_t* Data;       // the single strip; not owned while it points
                              // into an image or a caller's buffer
    TiffIfd* Next;            // null
};

struct TiffDoc {
    std::uint16_t ByteOrder;  // greater than 0: little endian ("II")
    std::uint16_t DirectoryCount;
    TiffIfd* First;
};

// A document holding a copy of the template directory, or null when memory
// is missing.
TiffDoc* CreateTiffDoc();

// Frees the directories, their entries and rationals and any data pointer
// still attached; null is accepted.
void FreeTiffDoc(TiffDoc* document);

// Fills the size, resolution and strip entries from the image and attaches
// its pixel buffer (releasing a data pointer already attached).
void SetTiffImageTags(const image::ImgHnd* image, TiffIfd* directory);

// Group 4 compresses the strip of the first directory into output (a null
// output is replaced by a tracked block that the document then owns).
// StripByteCounts becomes the compressed size, 0 when it did not fit.
void CompressTiffDoc(TiffDoc* document, std::uint8_t* output);

// Writes the document to the platform's place for the diagnostic file name.
// 0, 22 when the file cannot be opened, 24 when writing fails.
int WriteTiffFile(const TiffDoc* document, const char* fileName);

// Tag accessors; a missing tag is reported and changes nothing (the getters
// then give 0).
void putShortVal(TiffIfd* directory, std::uint16_t tag, std::uint32_t value);
std::uint32_t getShortVal(const TiffIfd* directory, std::uint16_t tag);
void putLongVal(TiffIfd* directory, std::uint16_t tag, std::uint32_t value);
std::uint32_t getLongVal(const TiffIfd* directory, std::uint16_t tag);
void putRationalVal(TiffIfd* directory, std::uint16_t tag, double value);

// The entry of a tag, or null (reported).
TiffEntry* FindTiffEntry(const TiffIfd* directory, std::uint16_t tag);

}  // namespace talv::tiff
