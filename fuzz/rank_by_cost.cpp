// Times recognition fuzz inputs (the layout of fuzz/recognition_input.h) in
// an ordinary optimised build and prints, per input, the milliseconds, the
// milliseconds per megapixel, the reader mask, the size and the file, so that
// the slowest inputs per reader can be kept as cost fixtures:
//
//   g++ -O2 -std=c++20 -Iinclude -Isrc -I. fuzz/rank_by_cost.cpp
//       build/default/libtalvstatic.a -o build/rank_by_cost
//   build/rank_by_cost CORPUS_FILES... | sort -k2 -g -r | head
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/recognition_input.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        talv::fuzz::RecognitionInput input;
        if (!talv::fuzz::ReadRecognitionInput(data.data(), data.size(), input)) continue;
        talv::fuzz::FreshLibrary();
        talv::fuzz::ApplyInputSettings(input);
        const std::int32_t capacity = input.Request.ResultCapacity > 0 ? input.Request.ResultCapacity : 0;
        std::vector<BarcodeResult> results(static_cast<std::size_t>(capacity) + 1);
        results[0].Corners[0] = 3;
        const auto start = std::chrono::steady_clock::now();
        TALV_ProcessBarcode(&input.Request, results.data());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double megapixels = static_cast<double>(input.Request.ImageWidth) * input.Request.ImageHeight / 1e6;
        std::printf("%10.3f %12.1f 0x%-8x %5d %5d %s\n", ms, megapixels > 0 ? ms / megapixels : 0.0,
                    input.Request.SymbologyMask, input.Request.ImageWidth, input.Request.ImageHeight, argv[i]);
    }
    return 0;
}
