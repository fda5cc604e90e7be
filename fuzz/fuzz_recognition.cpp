// The recognition call as a host makes it: request fields and a 1-bit image
// from the input (laid out in fuzz/recognition_input.h), every reader and
// both record layouts, the records checked afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/recognition_input.h"
#include "fuzz/record_checks.h"
#include "talvbarcd.h"

namespace {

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
    talv::fuzz::RecognitionInput input;
    if (!talv::fuzz::ReadRecognitionInput(data, size, input)) return 0;
    talv::fuzz::FreshLibrary();
    talv::fuzz::ApplyInputSettings(input);
    BarcodeRequest& request = input.Request;
    const std::int32_t capacity = request.ResultCapacity;
    const bool compact = input.Compact;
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
        shape.Width = request.ImageWidth;
        shape.Height = request.ImageHeight;
        shape.Capacity = static_cast<std::int32_t>(records) + 1;
        shape.Compact = compact;
        // The engine's own defaults, taken when the request asks for them,
        // report undecoded candidates too.
        shape.ShowAll = request.UseEngineDefaults != 0 || request.ShowAll == 1;
        shape.Sentinel = kSentinel;
        // The spare record must stay untouched: count within the real capacity.
        TALV_FUZZ_CHECK(request.ResultCount <= static_cast<std::int32_t>(records));
        const char* problem = talv::fuzz::CheckRecords(request, results.data(), shape, Rules());
        if (problem != nullptr) {
            talv::fuzz::PrintRecords(request, results.data(), compact, shape.Width, shape.Height);
            // The reader in the message lets a known finding be told apart.
            char what[160];
            std::snprintf(what, sizeof what, "%s (reader mask 0x%x)", problem, request.SymbologyMask);
            talv::fuzz::Fail(what, __FILE__, __LINE__);
        }
    } else {
        TALV_FUZZ_CHECK(code == TALV_ERR_BAD_REQUEST || code == TALV_ERR_NO_MEMORY ||
                        (request.Bitmap != nullptr && code == TALV_ERR_NOT_BINARY));
    }
    return 0;
}
