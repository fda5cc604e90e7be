// The PDF-417 codeword stage on its own: Reed-Solomon correction over
// GF(929) and the data decoding (text, byte, numeric compaction, ECI, the
// Macro control block) of any codeword sequence.
//
// Input: byte 0 the error-correction level (0..8), then 2 bytes per
// codeword: a set top bit picks one of the codewords from 900 up (the
// latches and control codes), otherwise the value modulo 929.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "image/symbol_node.h"
#include "pdf417/pdf417_data.h"
#include "pdf417/pdf417_reed_solomon.h"
#include "runtime/tracked_alloc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    talv::fuzz::FreshLibrary();
    talv::fuzz::Bytes in(data, size);
    const int level = in.U8() % 9;
    std::vector<std::int32_t> codewords;
    while (in.Remaining() >= 2 && codewords.size() < 928) {
        const std::uint16_t v = in.U16();
        codewords.push_back((v & 0x8000) != 0 ? 900 + (v & 0x7FFF) % 29 : (v & 0x7FFF) % 929);
    }
    const int count = static_cast<int>(codewords.size());
    talv::fuzz::LiveBlockCheck blocks;
    const int t = 2 << level;
    if (count > t) {
        std::vector<std::int32_t> corrected = codewords;
        const int result = talv::pdf417::CorrectErrors(corrected.data(), count, t);
        TALV_FUZZ_CHECK(result >= -1);
        for (const std::int32_t c : corrected) TALV_FUZZ_CHECK(c >= 0 && c <= 928);
        if (result == 0) codewords = corrected;
    }
    talv::image::SymbolNode node{};
    const int ok = talv::pdf417::DecodeCodewords(codewords.data(), count, &node);
    TALV_FUZZ_CHECK(ok == 0 || ok == 1);
    TALV_FUZZ_CHECK(node.TextLength >= 0);
    if (count >= 2) {
        const std::int32_t n = codewords[0] <= 0 ? 1 : codewords[0];
        TALV_FUZZ_CHECK(node.TextLength <= 4 * n);  // UTF-8 after ECI designators
    }
    if (node.Text != nullptr) talv::runtime::TrackedFree(node.Text);
    if (node.Auxiliary != nullptr) talv::runtime::TrackedFree(node.Auxiliary);
    return 0;
}
