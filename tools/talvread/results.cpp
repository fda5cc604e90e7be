// The parts of a recognition that do not call the library: choosing the
// calls and copying result records.
#include <cstring>

#include "options.h"
#include "recognize.h"

namespace talvread {

std::vector<uint32_t> reader_masks(uint32_t mask) {
    if (mask == 0)
        return {0};
    std::vector<uint32_t> masks;
    const uint32_t special = kPdf417Bit | kDataMatrixBit | kPostNetBit | kQrCodeBit;
    // All remaining bits stay together in a single mask. When only special bits are set, no linear
    // call is made at all.
    if (mask & ~special)
        masks.push_back(mask & ~special);
    // The order here is the order of the calls, and so decides whose results are kept when the
    // limit is reached.
    for (uint32_t bit : {kPdf417Bit, kDataMatrixBit, kPostNetBit, kQrCodeBit})
        if (mask & bit)
            masks.push_back(bit);
    return masks;
}

const char* reader_name(uint32_t mask) {
    // Compares the whole mask, so 0 and any combination of bits fall through to the linear reader.
    switch (mask) {
    case kPdf417Bit:
        return "pdf417";
    case kDataMatrixBit:
        return "datamatrix";
    case kPostNetBit:
        return "postnet";
    case kQrCodeBit:
        return "qrcode";
    default:
        return "linear";
    }
}

// Looks at the calls in the order they ran. A non-zero code does not mean an empty page: results
// of the other calls are still in results.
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
    // strnlen stops at the end of the field, so a name that fills it without a terminator is still
    // read within bounds.
    found.name.assign(record.SymbologyName, strnlen(record.SymbologyName, sizeof record.SymbologyName));
    // The fallback length, kept when TextLength is zero, negative or larger than the field.
    std::size_t length = strnlen(record.Text, sizeof record.Text);
    // TextLength counts the terminator; it also lets zero bytes inside a
    // two-dimensional code's text through.
    if (record.TextLength > 0 && std::size_t(record.TextLength) <= sizeof record.Text)
        length = std::size_t(record.TextLength) - 1;
    // Assigned by length to keep inner zero bytes. Five bytes "AB", zero, "CD" with TextLength 6
    // give length 5, where strnlen alone would stop at 2.
    found.text.assign(record.Text, length);
    found.confidence = record.Confidence;
    found.angle = record.Angle;
    found.check_ok = record.CheckOk != 0;
    found.white_bars = record.WhiteBars != 0;
    found.call = call;
    return found;
}

}  // namespace talvread
