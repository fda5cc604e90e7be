/*
 * Corrects byte errors in a Reed-Solomon block, whether their positions are known beforehand
 * (erasures) or not. Arithmetic runs on logarithm tables built at compile time. Syndromes are
 * computed first; if one is nonzero, a locator polynomial is grown from the erasures, its roots
 * give the wrong positions, and a second polynomial gives the value to XOR into each. Syndromes
 * may be computed once and passed in, but they must belong to the bytes then in the block.
 */
#include "qrcode/qr_reed_solomon.h"

#include <array>
#include <cstring>

namespace talv::qrcode {

namespace {

// Log[0] stays 0, the same as Log[1], since zero has no logarithm; code that looks up a logarithm
// has to deal with zero first.
struct Field {
    std::array<std::uint8_t, 512> Exp{};
    std::array<std::uint8_t, 256> Log{};
};

constexpr Field MakeField() {
    Field f;
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        f.Exp[i] = static_cast<std::uint8_t>(x);
        f.Log[x] = static_cast<std::uint8_t>(i);
        x <<= 1;
        // Reduces back to eight bits: 2^7 is 0x80, which shifts to 0x100 and becomes 0x1D, the
        // value asserted below for 2^8.
        if (x & 0x100) x ^= 0x11D;
    }
    // The powers repeat after 255, so a sum of two logarithms, at most 254 + 254 = 508, indexes
    // the table without a modulo.
    for (int i = 255; i < 512; ++i) f.Exp[i] = f.Exp[i - 255];
    return f;
}

constexpr Field kField = MakeField();
static_assert(kField.Exp[8] == 0x1D && kField.Log[1] == 0);

std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kField.Exp[kField.Log[a] + kField.Log[b]];
}

// Requires a nonzero a; zero would yield 1.
std::uint8_t Inverse(std::uint8_t a) { return kField.Exp[255 - kField.Log[a]]; }

// Polynomials are coefficient arrays, index = power of x.
using Poly = std::array<std::uint8_t, kMaxBlockLength + 2>;

std::uint8_t Evaluate(const Poly& p, int degree, std::uint8_t x) {
    std::uint8_t value = 0;
    for (int i = degree; i >= 0; --i) value = static_cast<std::uint8_t>(Mul(value, x) ^ p[i]);
    return value;
}

// Syndromes S_j = c(2^j), j = 0 .. k - 1; true when all are zero.
bool Syndromes(const std::uint8_t* block, int n, int k, Poly& s) {
    bool clean = true;
    for (int j = 0; j < k; ++j) {
        // Horner's rule; multiplying by 2^j adds j to the logarithm.
        std::uint8_t value = 0;
        for (int i = 0; i < n; ++i) {
            const std::uint8_t product = value == 0 ? 0 : kField.Exp[kField.Log[value] + j];
            value = static_cast<std::uint8_t>(product ^ block[i]);
        }
        s[j] = value;
        if (value != 0) clean = false;
    }
    return clean;
}

}  // namespace

std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) { return Mul(a, b); }
// The exponent must not be negative, as the remainder would then be a negative index.
std::uint8_t GfPower(int exponent) { return kField.Exp[exponent % 255]; }

namespace {

bool ValidRequest(int n, int k, int erasureCount, int budget) {
    return n > 0 && n <= kMaxBlockLength && k > 0 && k <= n && budget <= k && erasureCount >= 0 &&
           erasureCount <= budget;
}

}  // namespace

void ComputeSyndromes(const std::uint8_t* block, int n, int k, RsSyndromes& out) {
    out.Values.fill(0);
    // Sizes out of range leave Clean false with zero values, so they don't pass for an error-free
    // block.
    out.Clean = n > 0 && n <= kMaxBlockLength && k > 0 && k <= n && Syndromes(block, n, k, out.Values);
}

int CorrectBlock(std::uint8_t* block, int n, int k, const int* erasures, int erasureCount, int budget) {
    if (!ValidRequest(n, k, erasureCount, budget)) return -1;
    RsSyndromes syndromes;
    ComputeSyndromes(block, n, k, syndromes);
    return CorrectBlockWith(block, n, k, syndromes, erasures, erasureCount, budget);
}

// Returns the number of bytes changed, 0 for a clean block, or -1 with the block as it was. A
// clean block returns before the erasure positions are checked.
int CorrectBlockWith(std::uint8_t* block, int n, int k, const RsSyndromes& syndromes, const int* erasures,
                     int erasureCount, int budget) {
    if (!ValidRequest(n, k, erasureCount, budget)) return -1;
    if (syndromes.Clean) return 0;
    const Poly& s = syndromes.Values;

    // Erasure locator: the product of (1 - X x), X = 2^(n - 1 - position).
    Poly lambda{};
    lambda[0] = 1;
    int degree = 0;
    for (int e = 0; e < erasureCount; ++e) {
        const int position = erasures[e];
        if (position < 0 || position >= n) return -1;
        for (int other = 0; other < e; ++other) {
            if (erasures[other] == position) return -1;
        }
        const std::uint8_t x = kField.Exp[n - 1 - position];
        // Runs downwards so that lambda[i - 1] is still the old coefficient when it is used.
        for (int i = degree + 1; i >= 1; --i) lambda[i] ^= Mul(lambda[i - 1], x);
        ++degree;
    }

    // Berlekamp-Massey from the erasure locator.  Step r leaves both
    // polynomials of degree r + 1 at most, so none passes degree k: the
    // coefficients above it stay zero and are not worked on.
    const int top = k < kMaxBlockLength ? k + 1 : kMaxBlockLength;
    Poly b = lambda;
    int length = erasureCount;
    for (int r = erasureCount; r < k; ++r) {
        std::uint8_t delta = 0;
        for (int i = 0; i <= length && i <= r; ++i) delta ^= Mul(lambda[i], s[r - i]);
        // b <- x b
        for (int i = top; i >= 1; --i) b[i] = b[i - 1];
        b[0] = 0;
        if (delta == 0) continue;
        Poly t = lambda;
        for (int i = 0; i <= top; ++i) t[i] ^= Mul(delta, b[i]);
        if (2 * length <= r + erasureCount) {
            const std::uint8_t inverse = Inverse(delta);
            // Needs lambda from before this step's update, hence the assignment from t comes last.
            for (int i = 0; i <= top; ++i) b[i] = Mul(lambda[i], inverse);
            length = r + 1 + erasureCount - length;
        }
        lambda = t;
    }
    degree = kMaxBlockLength;
    while (degree > 0 && lambda[degree] == 0) --degree;
    if (degree != length || degree > n) return -1;
    const int errors = degree - erasureCount;
    // An unknown error costs two of the budget, an erasure one: with budget 10 and 4 erasures, 3
    // errors fit (6 + 4) and 4 don't.
    if (errors < 0 || 2 * errors + erasureCount > budget) return -1;

    // Roots by trial over the block's positions.
    std::array<int, kMaxBlockLength> positions{};
    int found = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t inverseX = kField.Exp[(255 - (n - 1 - i)) % 255];
        if (Evaluate(lambda, degree, inverseX) == 0) positions[found++] = i;
    }
    // Fewer roots than the degree means the locator points outside the block or has repeated
    // roots.
    if (found != degree) return -1;

    // Evaluator omega = s lambda mod x^k; magnitudes by Forney.
    Poly omega{};
    for (int i = 0; i < k; ++i) {
        std::uint8_t value = 0;
        for (int j = 0; j <= i && j <= degree; ++j) value ^= Mul(lambda[j], s[i - j]);
        omega[i] = value;
    }
    Poly derivative{};
    // In this field even powers differentiate to zero, and an odd term only moves down one: c x^3
    // becomes c x^2.
    for (int i = 1; i <= degree; i += 2) derivative[i - 1] = lambda[i];

    std::array<std::uint8_t, kMaxBlockLength> saved{};
    std::memcpy(saved.data(), block, static_cast<std::size_t>(n));
    for (int f = 0; f < found; ++f) {
        const int power = n - 1 - positions[f];
        const std::uint8_t x = kField.Exp[power];
        const std::uint8_t inverseX = kField.Exp[(255 - power) % 255];
        const std::uint8_t denominator = Evaluate(derivative, degree, inverseX);
        if (denominator == 0) {
            std::memcpy(block, saved.data(), static_cast<std::size_t>(n));
            return -1;
        }
        // The factor x is there because the syndromes start at 2^0. An erased byte that was right
        // gets magnitude 0.
        const std::uint8_t magnitude = Mul(Mul(x, Evaluate(omega, k - 1, inverseX)), Inverse(denominator));
        block[positions[f]] ^= magnitude;
    }
    // A correction is only trusted when the block then checks.
    Poly check{};
    if (!Syndromes(block, n, k, check)) {
        std::memcpy(block, saved.data(), static_cast<std::size_t>(n));
        return -1;
    }
    int changed = 0;
    // Compares bytes instead of returning found, so erasures that already held the right value
    // aren't counted.
    for (int i = 0; i < n; ++i) changed += block[i] != saved[i] ? 1 : 0;
    return changed;
}

}  // namespace talv::qrcode
