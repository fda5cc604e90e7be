// The one in-memory image type: a 1-bit raster with its geometry.
//
// Row y starts at byte y * BytesPerLine; pixel x is the bit 0x80 >> (x % 8)
// of byte x / 8 of its row.  A set bit is white (background), a cleared bit
// black.  Bits of a row beyond Width are padding; whole-byte operations
// change them too.
#pragma once

#include <cstdint>
#include <memory>

namespace talv::image {

struct Attachment {
    void* Object;
    void (*Release)(void* object);
};

struct ImgHnd {
    std::uint8_t* Pixels;         // owned, from the tracked allocator
    std::uint32_t BufferSize;     // BytesPerLine * BufferRows
    std::int32_t Width;
    std::int32_t Height;
    std::int32_t BytesPerLine;
    std::int32_t BufferRows;      // equal to Height in every record the library makes
    std::int32_t XResolution;     // dots per inch, 0 when unknown
    std::int32_t YResolution;
    std::int32_t Reserved8;
    std::int32_t Reserved9;
    std::int32_t AttachmentCount;
    Attachment* Attachments;      // owned, or null
    std::int32_t Reserved12;
};

// Creates a zero-filled record with a zero-filled buffer for the geometry, or
// null when the record or the buffer cannot be had (the allocator refuses a
// zero-byte buffer).  The caller has checked that the geometry is sound.
ImgHnd* CreateImage(std::int32_t width, std::int32_t height, std::int32_t bytesPerLine);

// Releases the record and everything it owns; null is accepted.
void FreeImage(ImgHnd* image);

// An owning handle for one image record, released with FreeImage.
struct ImageRelease {
    void operator()(ImgHnd* image) const { FreeImage(image); }
};
using ImageOwner = std::unique_ptr<ImgHnd, ImageRelease>;

// Copies geometry and pixels into a record whose buffer already holds at
// least source.BufferSize bytes; null when the destination has no buffer for
// a non-empty source.
ImgHnd* CopyImageInto(ImgHnd* destination, const ImgHnd* source);

// Complements every byte of the buffer, padding included.
int NegateImage(ImgHnd* image);

// Pixel access for code that is not on a hot path.
inline bool IsWhite(const ImgHnd& image, int x, int y) {
    return (image.Pixels[y * image.BytesPerLine + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

}  // namespace talv::image
