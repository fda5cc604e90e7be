// Parameter strings: any text applied to a request, the text that describes
// the result read back into a buffer of any size, and that text applied
// again: it must describe the same request and settings.
//
// Input: byte 0-1 the buffer size (0..4095), the rest the parameter string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "runtime/settings.h"
#include "talvbarcd.h"

namespace {

std::string Describe(BarcodeRequest request) {
    std::vector<char> text(8192);
    const std::int32_t code = TALVGetParmStr(text.data(), static_cast<std::int32_t>(text.size()), &request);
    TALV_FUZZ_CHECK(code == TALV_OK);
    return text.data();
}

bool SameSettings(const talv::runtime::Settings& a, const talv::runtime::Settings& b) {
    return a.OptionWord == b.OptionWord && a.FilterMask == b.FilterMask && a.TraceLevel == b.TraceLevel &&
           a.TermCodesOpt == b.TermCodesOpt && a.StoredSkewLimit == b.StoredSkewLimit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    talv::fuzz::FreshLibrary();
    const std::int32_t bufferSize = (data[0] | (data[1] << 8)) % 4096;
    const std::string parameters(reinterpret_cast<const char*>(data + 2), size - 2);

    BarcodeRequest request{};
    TALVSetParmStr(parameters.c_str(), &request);
    // Trace level 2 would append to a protocol file for every traced line.
    if (talv::runtime::GlobalSettings().TraceLevel > 1) talv::runtime::GlobalSettings().TraceLevel = 1;

    std::vector<char> out(static_cast<std::size_t>(bufferSize) + 16, 'x');
    const std::int32_t code = TALVGetParmStr(out.data(), bufferSize, &request);
    const std::string text = Describe(request);
    if (code == TALV_OK) {
        TALV_FUZZ_CHECK(text.size() < static_cast<std::size_t>(bufferSize));
        TALV_FUZZ_CHECK(std::memcmp(out.data(), text.c_str(), text.size() + 1) == 0);
    } else {
        TALV_FUZZ_CHECK(code == TALV_ERR_BUFFER_TOO_SMALL);
        TALV_FUZZ_CHECK(text.size() >= static_cast<std::size_t>(bufferSize));
        if (bufferSize > 0) TALV_FUZZ_CHECK(out[0] == '\0');
    }
    for (std::size_t i = static_cast<std::size_t>(bufferSize); i < out.size(); ++i) TALV_FUZZ_CHECK(out[i] == 'x');

    // The text read back gives the same request fields and settings.
    const talv::runtime::Settings settings = talv::runtime::GlobalSettings();
    BarcodeRequest copy{};
    copy.SymbologyMask = 0x12345;
    copy.ShowAll = 1;
    TALVSetParmStr(text.c_str(), &copy);
    TALV_FUZZ_CHECK(copy.SymbologyMask == request.SymbologyMask);
    TALV_FUZZ_CHECK(copy.Orientation == request.Orientation);
    TALV_FUZZ_CHECK(copy.BarColour == request.BarColour);
    TALV_FUZZ_CHECK((copy.ShowAll == 1) == (request.ShowAll == 1));
    TALV_FUZZ_CHECK(SameSettings(settings, talv::runtime::GlobalSettings()));
    TALV_FUZZ_CHECK(Describe(copy) == text);
    return 0;
}
