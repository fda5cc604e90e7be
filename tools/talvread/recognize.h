// One page through the library: one call per reader, results merged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"
#include "talvbarcd.h"

namespace talvread {

// A call runs one reader, chosen by the mask: PDF-417, DataMatrix, PostNet
// and QR Code each need a mask of their bit alone, every other mask runs the
// linear reader.  Returns the masks of the calls that together read every
// requested symbology, linear first; a mask of 0 (the library's linear
// default) gives one call.
std::vector<uint32_t> reader_masks(uint32_t mask);

// The reader a call with this mask runs: "linear", "pdf417", "datamatrix",
// "postnet" or "qrcode".
const char* reader_name(uint32_t mask);

struct Call {
    uint32_t mask = 0;
    int32_t code = 0;  // what TALV_ProcessBarcode returned
    int32_t count = 0;
    double elapsed_ms = 0;
};

struct Found {
    int32_t corners[8] = {};
    uint32_t symbology = 0;
    std::string name;
    std::string text;  // may hold zero bytes
    int32_t confidence = 0;
    int32_t angle = 0;
    bool check_ok = false;
    bool white_bars = false;
    std::size_t call = 0;  // index into PageOutcome::calls
};

struct PageOutcome {
    std::vector<Call> calls;
    std::vector<Found> results;
    // The first non-zero code of the calls, else 0.
    int32_t code() const;
    double elapsed_ms() const;
};

// The request the options describe, already passed through the parameter
// string; its SymbologyMask is split into reader_masks() for each page.
struct RecognizeSettings {
    BarcodeRequest request{};
    int max_results = 100;
};

// True while the library's trace is on (parameter 399, or -EnPrF in a
// parameter string).
bool trace_enabled();

// Runs the calls for one 1-bit page.  At most max_results results are kept
// over all calls.
PageOutcome recognize_page(const Page& page, const RecognizeSettings& settings);

// Copies one full result record; the text length is trusted only within the
// record's text field.
Found found_from_record(const BarcodeResult& record, std::size_t call);

}  // namespace talvread
