// How the recognition fuzz target reads its input: the request fields, the
// settings of the call and the 1-bit image.  Shared with the tool that times
// kept inputs (fuzz/rank_by_cost.cpp).
//
// A 16-byte header, then the pixel rows (ceil(width / 8) bytes each; rows
// missing at the end shorten the image).
//   0     reader: 0 linear (mask from bytes 8..11), 1 PDF-417, 2 DataMatrix,
//         3 PostNet; bit 2 compact layout; bit 3 ShowAll; bit 4 negative
//         image; bit 5 legacy path; bit 6 UseEngineDefaults; bit 7 region
//   1     bits 0-1 BarColour, 2-3 Orientation, 4-7 a filter mask selector
//   2-3   width (1..2048)
//   4-5   height (0..2048)
//   6     result capacity (low 5 bits, 0..31; 255 gives -1); bit 5: the image
//         comes through a bitmap handle (rows padded to 16-bit words), bit 6
//         with that: the bitmap claims 2 bits per pixel
//   7     MinLines (low nibble), MaxLines (high nibble)
//   8-11  linear symbology mask
//   12    DecodeLines (0..40: larger counts are a known cost fault)
//   13-15 region of interest corners (left/top, right, bottom in 8-pixel units)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "talvbarcd.h"

namespace talv::fuzz {

struct RecognitionInput {
    BarcodeRequest Request{};
    std::vector<std::uint8_t> Pixels;
    TALV_BitmapInfo Bitmap{};  // the handle's record when Request.Bitmap is set

    // The request points into the record itself: never copied.
    RecognitionInput() = default;
    RecognitionInput(const RecognitionInput&) = delete;
    RecognitionInput& operator=(const RecognitionInput&) = delete;
    std::int32_t FilterMask = 0;
    bool LegacyPath = false;
    bool Negative = false;
    bool Compact = false;
};

// False when the input is shorter than its header.
inline bool ReadRecognitionInput(const std::uint8_t* data, std::size_t size, RecognitionInput& input) {
    static constexpr std::uint32_t kReaderMasks[4] = {0, 0x80000, 0x200000, 0x400000};
    static constexpr std::int32_t kFilterMasks[16] = {0,     0x1,   0x4,   0x5,  0x10,  0x20,  0x40,  0x80,
                                                      0x100, 0x200, 0x400, 0x800, 0xF0, 0xF00, 0xFFF, -1};
    if (size < 16) return false;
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
    input.Pixels.assign(in.Rest(), in.Rest() + static_cast<std::size_t>(height) * rowBytes);
    input.FilterMask = kFilterMasks[modes >> 4];
    input.LegacyPath = (flags & 0x20) != 0;
    input.Negative = (flags & 0x10) != 0;
    input.Compact = (flags & 4) != 0;

    BarcodeRequest& request = input.Request;
    request = BarcodeRequest{};
    request.ImageWidth = width;
    request.ImageHeight = height;
    request.ImageBytesPerLine = rowBytes;
    request.ImagePixels = input.Pixels.empty() ? nullptr : input.Pixels.data();
    request.ImageBitsPerPixel = 1;
    // The top bit of the linear mask (no symbology of its own) picks the QR
    // Code reader instead.
    request.SymbologyMask = (flags & 3) != 0 ? kReaderMasks[flags & 3] : (linearMask >> 31) != 0 ? 0x800000u : linearMask;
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
    request.ResultCapacity = capacityByte == 255 ? -1 : capacityByte % 32;
    if (capacityByte != 255 && (capacityByte & 0x20) != 0) {
        // A platform bitmap's rows are whole 16-bit words.
        const std::int32_t wordRow = (rowBytes + 1) / 2 * 2;
        std::vector<std::uint8_t> padded(static_cast<std::size_t>(wordRow) * height, 0xFF);
        for (std::int32_t y = 0; y < height; ++y) {
            std::memcpy(padded.data() + static_cast<std::size_t>(y) * wordRow,
                        input.Pixels.data() + static_cast<std::size_t>(y) * rowBytes, static_cast<std::size_t>(rowBytes));
        }
        input.Pixels.swap(padded);
        input.Bitmap.Width = width;
        input.Bitmap.Height = height;
        input.Bitmap.WidthBytes = wordRow;
        input.Bitmap.Planes = 1;
        input.Bitmap.BitsPerPixel = (capacityByte & 0x40) != 0 ? 2 : 1;
        input.Bitmap.Bits = input.Pixels.empty() ? nullptr : input.Pixels.data();
        request.Bitmap = &input.Bitmap;
        request.ImagePixels = nullptr;
    }
    return true;
}

// Puts the input's settings into the library (on a freshly reset one).
inline void ApplyInputSettings(const RecognitionInput& input) {
    TALV_SetParm(300, const_cast<std::int32_t*>(&input.FilterMask));
    if (input.LegacyPath) {
        const std::int32_t legacy = 0;
        TALV_SetParm(397, const_cast<std::int32_t*>(&legacy));
    }
    if (input.Negative) TALVSetParmStr("-n=1", nullptr);
}

}  // namespace talv::fuzz
