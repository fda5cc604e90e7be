/*
 * Runs the library over one page, once for each mask that reader_masks() gives, and merges what
 * the calls find. Each pass takes a fresh copy of the prepared request, points it at the page's
 * pixels, resets the record array shared by the passes, and copies the records out through
 * found_from_record(). The result limit covers all passes together, so results of earlier calls
 * take the places first.
 */
#include "recognize.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace talvread {

bool trace_enabled() {
    int32_t level = 0;
    TALV_GetParm(399, &level);
    return level != 0;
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
        // The records still hold the previous call's results. Clearing has to come before the
        // layout word is written, or it would erase it.
        std::memset(records.get(), 0, sizeof(BarcodeResult) * std::size_t(capacity));
        // The first word selects the full result layout.
        const int32_t full_layout = 3;
        std::memcpy(records.get(), &full_layout, sizeof full_layout);

        Call call;
        call.mask = mask;
        const auto start = std::chrono::steady_clock::now();
        call.code = TALV_ProcessBarcode(&request, records.get());
        call.elapsed_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The count is used only after a call that returned 0, and is clamped so the loop below
        // stays inside the record array.
        call.count = call.code == 0 ? std::clamp(request.ResultCount, 0, capacity) : 0;
        for (int32_t i = 0; i < call.count && outcome.results.size() < std::size_t(capacity); ++i)
            outcome.results.push_back(found_from_record(records[std::size_t(i)], outcome.calls.size()));
        // Added after the copy loop, because until then calls.size() is the index of this very
        // call, which each result stores.
        outcome.calls.push_back(call);
    }
    return outcome;
}

}  // namespace talvread
