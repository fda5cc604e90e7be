// The DataMatrix codeword stage on its own: Reed-Solomon correction of one
// block over GF(256) and the ECC 200 data decoding (ASCII, C40, Text, X12,
// EDIFACT, Base 256, structured append) of any codeword sequence.
//
// Input: byte 0 the number of check codewords, then the codewords.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datamatrix/dm_data.h"
#include "datamatrix/dm_reed_solomon.h"
#include "fuzz/fuzz_support.h"
#include "image/symbol_node.h"
#include "runtime/tracked_alloc.h"

namespace {

bool SkipTripleModes() {
    static const bool skip = [] {
        const char* relax = std::getenv("TALV_FUZZ_RELAX");
        return relax != nullptr && std::strstr(relax, "dm-triples") != nullptr;
    }();
    return skip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    talv::fuzz::FreshLibrary();
    const int check = data[0];
    std::vector<std::uint8_t> codewords(data + 1, data + size);
    const int n = static_cast<int>(codewords.size());
    talv::fuzz::LiveBlockCheck blocks;
    if (check > 0 && check < n && n <= 255) {
        std::vector<std::uint8_t> block = codewords;
        const int status = talv::datamatrix::CorrectBlock(block.data(), n, check);
        TALV_FUZZ_CHECK(status == talv::datamatrix::kBlockClean || status == talv::datamatrix::kBlockRefused ||
                        status == talv::datamatrix::kBlockUncorrectable);
        if (status == talv::datamatrix::kBlockClean) {
            // A corrected block corrects to itself.
            std::vector<std::uint8_t> again = block;
            TALV_FUZZ_CHECK(talv::datamatrix::CorrectBlock(again.data(), n, check) == talv::datamatrix::kBlockClean);
            TALV_FUZZ_CHECK(again == block);
            codewords.assign(block.begin(), block.end() - check);
        }
    }
    if (SkipTripleModes()) {
        // The C40, Text and X12 latches become pads: a long run can then go
        // deep into the other modes while a known fault in those three is
        // being fixed (TALV_FUZZ_RELAX=dm-triples).
        for (std::uint8_t& c : codewords) {
            if (c == 230 || c == 238 || c == 239) c = 129;
        }
    }
    talv::image::SymbolNode node{};
    const int m = static_cast<int>(codewords.size());
    const int result = talv::datamatrix::DecodeData(codewords.data(), m, &node);
    TALV_FUZZ_CHECK(result == talv::datamatrix::kDataComplete || result == talv::datamatrix::kDataInvalid);
    TALV_FUZZ_CHECK(node.TextLength >= 0 && node.TextLength <= talv::datamatrix::TextBlockBytes(m));
    if (node.Text != nullptr) talv::runtime::TrackedFree(node.Text);
    if (node.Auxiliary != nullptr) talv::runtime::TrackedFree(node.Auxiliary);
    return 0;
}
