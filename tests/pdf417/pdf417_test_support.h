// Helpers of the PDF-417 tests: an encoder of error-correction codewords.
#pragma once

#include <cstdint>
#include <vector>

namespace talv::pdf417::testing {

// Appends the t error-correction codewords of ISO/IEC 15438 to data (the
// symbol's codewords from the length descriptor on).
inline std::vector<std::int32_t> WithErrorCorrection(std::vector<std::int32_t> data, int t) {
    constexpr int p = 929;
    // g(x) = (x - 3)(x - 3^2)...(x - 3^t), lowest power first.
    std::vector<int> g{1};
    int root = 1;
    for (int i = 1; i <= t; ++i) {
        root = root * 3 % p;
        std::vector<int> next(g.size() + 1, 0);
        for (std::size_t j = 0; j < g.size(); ++j) {
            next[j + 1] = (next[j + 1] + g[j]) % p;
            next[j] = (next[j] + (p - root) * g[j]) % p;
        }
        g = next;
    }
    // Remainder of d(x) x^t by g(x), by long division (highest power first).
    std::vector<int> r(static_cast<std::size_t>(t), 0);
    for (std::int32_t d : data) {
        const int factor = (d + r[0]) % p;
        for (int j = 0; j < t - 1; ++j) {
            r[static_cast<std::size_t>(j)] =
                (r[static_cast<std::size_t>(j) + 1] + p * p - factor * g[static_cast<std::size_t>(t - 1 - j)]) % p;
        }
        r[static_cast<std::size_t>(t) - 1] = (p * p - factor * g[0]) % p;
    }
    for (int v : r) data.push_back((p - v) % p);
    return data;
}

}  // namespace talv::pdf417::testing
