#include "recognize.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "options.h"

namespace talvread {

std::vector<uint32_t> reader_masks(uint32_t mask) {
    if (mask == 0)
        return {0};
    std::vector<uint32_t> masks;
    const uint32_t special = kPdf417Bit | kDataMatrixBit | kPostNetBit;
    if (mask & ~special)
        masks.push_back(mask & ~special);
    for (uint32_t bit : {kPdf417Bit, kDataMatrixBit, kPostNetBit})
        if (mask & bit)
            masks.push_back(bit);
    return masks;
}

const char* reader_name(uint32_t mask) {
    switch (mask) {
    case kPdf417Bit:
        return "pdf417";
    case kDataMatrixBit:
        return "datamatrix";
    case kPostNetBit:
        return "postnet";
    default:
        return "linear";
    }
}

int32_t PageOutcome::code() const {
    for (const Call& call : calls)
        if (call.code != 0)
            return call.code;
    return 0;
}

double PageOutcome::elapsed_ms() const {
    double total = 0;
    for (const Call& call : calls)
        total += call.elapsed_ms;
    return total;
}

Found found_from_record(const BarcodeResult& record, std::size_t call) {
    Found found;
    std::memcpy(found.corners, record.Corners, sizeof found.corners);
    found.symbology = record.SymbologyType;
    found.name.assign(record.SymbologyName, strnlen(record.SymbologyName, sizeof record.SymbologyName));
    std::size_t length = strnlen(record.Text, sizeof record.Text);
    // TextLength counts the terminator; it also lets zero bytes inside a
    // two-dimensional code's text through.
    if (record.TextLength > 0 && std::size_t(record.TextLength) <= sizeof record.Text)
        length = std::size_t(record.TextLength) - 1;
    found.text.assign(record.Text, length);
    found.confidence = record.Confidence;
    found.angle = record.Angle;
    found.check_ok = record.CheckOk != 0;
    found.white_bars = record.WhiteBars != 0;
    found.call = call;
    return found;
}

PageOutcome recognize_page(const Page& page, const RecognizeSettings& settings) {
    PageOutcome outcome;
    const int capacity = settings.max_results;
    std::unique_ptr<BarcodeResult[]> records(new BarcodeResult[std::size_t(capacity)]);
    for (uint32_t mask : reader_masks(settings.request.SymbologyMask)) {
        BarcodeRequest request = settings.request;
        request.Bitmap = nullptr;
        request.ImageWidth = page.width;
        request.ImageHeight = page.height;
        request.ImageBytesPerLine = int32_t(page.stride);
        request.ImagePixels = page.pixels.data();
        request.ImageBitsPerPixel = 1;
        request.SymbologyMask = mask;
        request.ResultCount = 0;
        request.ResultCapacity = capacity;
        std::memset(records.get(), 0, sizeof(BarcodeResult) * std::size_t(capacity));
        // The first word selects the full result layout.
        const int32_t full_layout = 3;
        std::memcpy(records.get(), &full_layout, sizeof full_layout);

        Call call;
        call.mask = mask;
        const auto start = std::chrono::steady_clock::now();
        call.code = TALV_ProcessBarcode(&request, records.get());
        call.elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        call.count = call.code == 0 ? std::clamp(request.ResultCount, 0, capacity) : 0;
        for (int32_t i = 0; i < call.count && outcome.results.size() < std::size_t(capacity); ++i)
            outcome.results.push_back(found_from_record(records[std::size_t(i)], outcome.calls.size()));
        outcome.calls.push_back(call);
    }
    return outcome;
}

}  // namespace talvread
