// The recognition call as a host makes it: request fields and a 1-bit image
// from the input, every reader and both record layouts, the records checked
// afterwards.
//
// Input: a 16-byte header, then the pixel rows (ceil(width / 8) bytes each;
// rows missing at the end shorten the image).
//   0     reader: 0 linear (mask from bytes 8..11), 1 PDF-417, 2 DataMatrix,
//         3 PostNet; bit 2 compact layout; bit 3 ShowAll; bit 4 negative
//         image; bit 5 legacy path; bit 6 UseEngineDefaults; bit 7 region
//   1     bits 0-1 BarColour, 2-3 Orientation, 4-7 a filter mask selector
//   2-3   width (1..2048)
//   4-5   height (0..2048)
//   6     result capacity (0..31; 255 gives -1)
//   7     MinLines (low nibble), MaxLines (high nibble)
//   8-11  linear symbology mask
//   12    DecodeLines (0..40: larger counts are a known cost fault)
//   13-15 region of interest corners (left/top, right, bottom in 8-pixel units)
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/record_checks.h"
#include "talvbarcd.h"

namespace {

using talv::fuzz::Bytes;

constexpr std::uint32_t kReaderMasks[4] = {0, 0x80000, 0x200000, 0x400000};
constexpr std::int32_t kFilterMasks[16] = {0,     0x1,   0x4,   0x5,   0x10,  0x20,  0x40,  0x80,
                                           0x100, 0x200, 0x400, 0x800, 0xF0,  0xF00, 0xFFF, -1};
constexpr std::uint8_t kSentinel = 0xA5;

// Rules a run may relax while a known reader fault is fixed elsewhere:
// TALV_FUZZ_RELAX=confidence,corners.
talv::fuzz::RecordRules Rules() {
    static const talv::fuzz::RecordRules rules = [] {
        talv::fuzz::RecordRules r;
        const char* relax = std::getenv("TALV_FUZZ_RELAX");
        if (relax != nullptr) {
            r.Confidence = std::strstr(relax, "confidence") == nullptr;
            r.Corners = std::strstr(relax, "corners") == nullptr;
        }
        return r;
    }();
    return rules;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 16) return 0;
    talv::fuzz::FreshLibrary();
    Bytes in(data, size);
    const std::uint8_t flags = in.U8();
    const std::uint8_t modes = in.U8();
    const std::int32_t width = 1 + in.U16() % 2048;
    std::int32_t height = in.U16() % 2049;
    const std::uint8_t capacityByte = in.U8();
    const std::uint8_t lines = in.U8();
    const std::uint32_t linearMask = in.U32();
    const std::uint8_t decodeLines = in.U8();
    const std::uint8_t roi[3] = {in.U8(), in.U8(), in.U8()};

    const std::int32_t rowBytes = (width + 7) / 8;
    const auto rows = static_cast<std::int32_t>(in.Remaining() / static_cast<std::size_t>(rowBytes));
    if (rows < height) height = rows;
    std::vector<std::uint8_t> pixels(in.Rest(), in.Rest() + static_cast<std::size_t>(height) * rowBytes);

    const std::int32_t filter = kFilterMasks[modes >> 4];
    TALV_SetParm(300, const_cast<std::int32_t*>(&filter));
    if ((flags & 0x20) != 0) {
        const std::int32_t legacy = 0;
        TALV_SetParm(397, const_cast<std::int32_t*>(&legacy));
    }
    if ((flags & 0x10) != 0) TALVSetParmStr("-n=1", nullptr);

    BarcodeRequest request{};
    request.ImageWidth = width;
    request.ImageHeight = height;
    request.ImageBytesPerLine = rowBytes;
    request.ImagePixels = pixels.empty() ? nullptr : pixels.data();
    request.ImageBitsPerPixel = 1;
    const std::uint32_t reader = kReaderMasks[flags & 3];
    request.SymbologyMask = (flags & 3) == 0 ? linearMask : reader;
    request.ShowAll = (flags >> 3) & 1;
    request.UseEngineDefaults = (flags >> 6) & 1;
    request.BarColour = modes & 3;
    request.Orientation = (modes >> 2) & 3;
    request.MinLines = lines & 15;
    request.MaxLines = lines >> 4;
    request.DecodeLines = decodeLines % 41;
    if ((flags & 0x80) != 0) {
        request.RoiLeft = (roi[0] & 15) * 8;
        request.RoiTop = (roi[0] >> 4) * 8;
        request.RoiRight = roi[1] * 8;
        request.RoiBottom = roi[2] * 8;
    }
    const std::int32_t capacity = capacityByte == 255 ? -1 : capacityByte % 32;
    request.ResultCapacity = capacity;

    const bool compact = (flags & 4) != 0;
    const std::size_t recordSize = compact ? sizeof(BarcodeResultCompact) : sizeof(BarcodeResult);
    const std::size_t records = capacity > 0 ? static_cast<std::size_t>(capacity) : 0;
    // One spare record so that a write at index ResultCapacity is caught too.
    std::vector<std::uint8_t> results((records + 1) * recordSize, kSentinel);
    if (!compact) {
        const std::int32_t selector = 3;
        std::memcpy(results.data(), &selector, sizeof selector);
    }

    std::int32_t code = 0;
    {
        talv::fuzz::LiveBlockCheck blocks;
        code = TALV_ProcessBarcode(&request, results.data());
    }
    if (code == TALV_OK) {
        talv::fuzz::CallShape shape;
        shape.Width = width;
        shape.Height = height;
        shape.Capacity = static_cast<std::int32_t>(records) + 1;
        shape.Compact = compact;
        shape.ShowAll = request.ShowAll == 1 && request.UseEngineDefaults == 0;
        shape.Sentinel = kSentinel;
        // The spare record must stay untouched: count within the real capacity.
        TALV_FUZZ_CHECK(request.ResultCount <= static_cast<std::int32_t>(records));
        const char* problem = talv::fuzz::CheckRecords(request, results.data(), shape, Rules());
        if (problem != nullptr) {
            talv::fuzz::PrintRecords(request, results.data(), compact, width, height);
            // The reader in the message lets a known finding be told apart.
            char what[160];
            std::snprintf(what, sizeof what, "%s (reader mask 0x%x)", problem, request.SymbologyMask);
            talv::fuzz::Fail(what, __FILE__, __LINE__);
        }
    } else {
        TALV_FUZZ_CHECK(code == TALV_ERR_BAD_REQUEST || code == TALV_ERR_NO_MEMORY);
    }
    return 0;
}
