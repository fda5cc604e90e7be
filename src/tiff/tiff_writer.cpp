/*
 * Dumps a one-bit-per-pixel image into a TIFF file with a single strip, either Group 4 compressed
 * or as it stands. Both entry points refuse an unusable image record, bring its rows to the exact
 * byte width, attach the pixels to a fresh TiffDoc and pass that to WriteTiffFile. The document
 * only borrows its strip, so the data pointer is cleared before FreeTiffDoc, and the row copy is
 * released last.
 */
#include "tiff/tiff_writer.h"

#include <algorithm>
#include <cstring>

#include "runtime/report.h"
#include "runtime/source_position.h"
#include "runtime/tracked_alloc.h"
#include "tiff/tiff_doc.h"

namespace talv::tiff {

using image::ImgHnd;

namespace {

// Widened to 64 bits before the 7 is added, so a width near the 32-bit limit cannot overflow. 20
// pixels give 27 / 8 = 3 bytes.
std::int32_t RowBytes(const ImgHnd& image) {
    return static_cast<std::int32_t>((static_cast<long long>(image.Width) + 7) / 8);
}

// A record the writer can read: a buffer that holds every row it claims.
bool Writable(const ImgHnd* image) {
    if (image == nullptr || image->Pixels == nullptr || image->Width <= 0 || image->Height <= 0) return false;
    if (image->BytesPerLine < RowBytes(*image)) return false;
    // The last row counts with its padding too: 10 rows of 4 bytes need a BufferSize of at least
    // 40.
    return static_cast<long long>(image->BytesPerLine) * image->Height <= image->BufferSize;
}

// As a default argument, the position is evaluated at each call and not inside this body.
int ReportMemory(runtime::SourcePosition where = runtime::SourcePosition::current()) {
    runtime::ReportFailure(where.file_name(), static_cast<int>(where.line()), __DATE__, __TIME__,
                           runtime::kErrInsufficientMemory);
    return runtime::kErrInsufficientMemory;
}

// The image itself when its rows are exactly ceil(width / 8) bytes, else a
// copy with rows of that length (null when memory is missing).
const ImgHnd* TightImage(const ImgHnd* image, ImgHnd** copy) {
    *copy = nullptr;
    const std::int32_t rowBytes = RowBytes(*image);
    // Padding has no place in the strip: rows of 20 pixels kept in 4 bytes are repacked to 3. For
    // a tight image, copy stays null and the caller's pixels are used directly.
    if (image->BytesPerLine == rowBytes) return image;
    ImgHnd* tight = image::CreateImage(image->Width, image->Height, rowBytes);
    if (tight == nullptr) return nullptr;
    tight->XResolution = image->XResolution;
    tight->YResolution = image->YResolution;
    tight->Reserved8 = image->Reserved8;
    tight->Reserved9 = image->Reserved9;
    tight->Reserved12 = image->Reserved12;
    const auto copied = static_cast<std::size_t>(std::min(image->BytesPerLine, rowBytes));
    for (std::int32_t y = 0; y < image->Height; ++y) {
        std::memcpy(tight->Pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowBytes),
                    image->Pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image->BytesPerLine),
                    copied);
    }
    *copy = tight;
    return tight;
}

}  // namespace

int WriteTiffG4(const char* fileName, const ImgHnd* image, std::uint8_t* outputBuffer) {
    if (!Writable(image)) {
        runtime::ReportError(" T_ERROR: %s !\n", "STOP");
        return 0;
    }
    ImgHnd* copy = nullptr;
    const ImgHnd* source = TightImage(image, &copy);
    if (source == nullptr) return ReportMemory();
    std::uint8_t* output = outputBuffer;
    if (output == nullptr) {
        output = static_cast<std::uint8_t*>(runtime::TrackedAlloc(image->BufferSize));
        if (output == nullptr) {
            image::FreeImage(copy);
            return ReportMemory();
        }
    }
    TiffDoc* document = CreateTiffDoc();
    if (document == nullptr) {
        if (output != outputBuffer) runtime::TrackedFree(output);
        image::FreeImage(copy);
        return ReportMemory();
    }
    // The tags come first, because compression works on the strip attached here.
    SetTiffImageTags(source, document->First);
    CompressTiffDoc(document, output);
    WriteTiffFile(document, fileName);
    // FreeTiffDoc frees a pointer still attached, but the strip belongs to the caller or is
    // released below.
    document->First->Data = nullptr;
    FreeTiffDoc(document);
    if (output != outputBuffer) runtime::TrackedFree(output);
    image::FreeImage(copy);
    return 0;
}

int WriteTiffPlain(const char* fileName, const ImgHnd* image) {
    if (!Writable(image)) {
        runtime::ReportError(" T_ERROR: %s !\n", "STOP");
        return 0;
    }
    ImgHnd* copy = nullptr;
    const ImgHnd* source = TightImage(image, &copy);
    if (source == nullptr) return ReportMemory();
    TiffDoc* document = CreateTiffDoc();
    if (document == nullptr) {
        image::FreeImage(copy);
        return ReportMemory();
    }
    SetTiffImageTags(source, document->First);
    WriteTiffFile(document, fileName);
    // The pixels belong to the caller's image or to copy, so the document must let go of them
    // first.
    document->First->Data = nullptr;
    FreeTiffDoc(document);
    image::FreeImage(copy);
    return 0;
}

}  // namespace talv::tiff
