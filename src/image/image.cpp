#include "image/image.h"

#include <cstring>

#include "runtime/tracked_alloc.h"

namespace talv::image {

using runtime::TrackedAlloc;
using runtime::TrackedFree;

ImgHnd* CreateImage(std::int32_t width, std::int32_t height, std::int32_t bytesPerLine) {
    auto* image = static_cast<ImgHnd*>(TrackedAlloc(sizeof(ImgHnd)));
    if (image == nullptr) return nullptr;
    image->Width = width;
    image->Height = height;
    image->BytesPerLine = bytesPerLine;
    image->BufferRows = height;
    const long long bytes = static_cast<long long>(height) * bytesPerLine;
    image->BufferSize = static_cast<std::uint32_t>(bytes);
    image->Pixels = static_cast<std::uint8_t*>(TrackedAlloc(static_cast<std::size_t>(bytes)));
    if (image->Pixels == nullptr) {
        FreeImage(image);
        return nullptr;
    }
    return image;
}

void FreeImage(ImgHnd* image) {
    if (image == nullptr) return;
    if (image->Pixels != nullptr) {
        TrackedFree(image->Pixels);
        image->Pixels = nullptr;
    }
    if (image->Attachments != nullptr) {
        for (std::int32_t i = 0; i < image->AttachmentCount; ++i) {
            Attachment& entry = image->Attachments[i];
            if (entry.Object != nullptr) {
                if (entry.Release != nullptr) entry.Release(entry.Object);
                entry.Object = nullptr;
            }
        }
        TrackedFree(image->Attachments);
        image->AttachmentCount = 0;
        image->Attachments = nullptr;
    }
    TrackedFree(image);
}

ImgHnd* CopyImageInto(ImgHnd* destination, const ImgHnd* source) {
    destination->BufferSize = source->BufferSize;
    destination->Width = source->Width;
    destination->Height = source->Height;
    destination->BytesPerLine = source->BytesPerLine;
    destination->BufferRows = source->BufferRows;
    destination->XResolution = source->XResolution;
    destination->YResolution = source->YResolution;
    destination->Reserved8 = source->Reserved8;
    destination->Reserved9 = source->Reserved9;
    destination->Reserved12 = source->Reserved12;
    destination->AttachmentCount = 0;
    destination->Attachments = nullptr;
    if (source->BufferSize == 0) return destination;
    if (destination->Pixels == nullptr) return nullptr;
    std::memcpy(destination->Pixels, source->Pixels, source->BufferSize);
    return destination;
}

int NegateImage(ImgHnd* image) {
    for (std::uint32_t i = 0; i < image->BufferSize; ++i) {
        image->Pixels[i] = static_cast<std::uint8_t>(~image->Pixels[i]);
    }
    return 0;
}

}  // namespace talv::image
