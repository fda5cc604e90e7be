#include "datamatrix/dm_reed_solomon.h"

#include <algorithm>
#include <array>

namespace talv::datamatrix {

namespace {

constexpr int kPrimitive = 301;  // x^8 + x^5 + x^3 + x^2 + 1

struct FieldTables {
    std::array<std::uint8_t, 510> Exp{};  // doubled: sums of two logarithms need no reduction
    std::array<std::int16_t, 256> Log{};
};

constexpr FieldTables MakeTables() {
    FieldTables t;
    int x = 1;
    for (int i = 0; i < 255; ++i) {
        t.Exp[i] = static_cast<std::uint8_t>(x);
        t.Exp[i + 255] = static_cast<std::uint8_t>(x);
        t.Log[x] = static_cast<std::int16_t>(i);
        x <<= 1;
        if (x & 0x100) x ^= kPrimitive;
    }
    t.Log[0] = -1;
    return t;
}

constexpr FieldTables kField = MakeTables();
static_assert(kField.Exp[8] == 45);  // 2^8 = 301 - 256
static_assert(kField.Log[1] == 0 && kField.Log[2] == 1);

constexpr int kMaxCheck = 255;

std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    return kField.Exp[kField.Log[a] + kField.Log[b]];
}

std::uint8_t Inverse(std::uint8_t a) { return kField.Exp[255 - kField.Log[a]]; }

// Polynomials as coefficient arrays, index = power.
struct Poly {
    std::array<std::uint8_t, kMaxCheck + 2> C{};
    int Degree = -1;  // -1 for the zero polynomial

    void Normalise() {
        while (Degree >= 0 && C[Degree] == 0) --Degree;
    }
    std::uint8_t Evaluate(std::uint8_t x) const {
        std::uint8_t r = 0;
        for (int i = Degree; i >= 0; --i) r = static_cast<std::uint8_t>(Mul(r, x) ^ C[i]);
        return r;
    }
};

// Syndromes S_1 .. S_k of the block; true when all are zero.  S_i sums
// b_j 2^(i p_j) over the codewords b_j at power p_j; each codeword adds its
// term to every syndrome, its logarithm stepping by p_j: the additions are
// independent of each other, unlike Horner's rule, where every step waits
// for the one before.
bool Syndromes(const std::uint8_t* block, int n, int k, Poly& s) {
    s = Poly{};
    for (int j = 0; j < n; ++j) {
        const std::uint8_t b = block[j];
        if (b == 0) continue;
        const int step = (n - 1 - j) % 255;
        int e = kField.Log[b];
        for (int i = 0; i < k; ++i) {
            e += step;
            if (e >= 255) e -= 255;
            s.C[static_cast<std::size_t>(i)] ^= kField.Exp[static_cast<std::size_t>(e)];
        }
    }
    s.Degree = k - 1;
    s.Normalise();
    return s.Degree < 0;
}

// Solves the key equation by the Euclidean algorithm on x^k and S(x):
// locator and evaluator, or false when more than k / 2 errors show.
bool SolveKeyEquation(const Poly& syndrome, int k, Poly& locator, Poly& evaluator) {
    Poly rPrev;
    rPrev.C[k] = 1;
    rPrev.Degree = k;
    Poly r = syndrome;
    Poly tPrev;  // 0
    Poly t;
    t.C[0] = 1;
    t.Degree = 0;
    while (2 * r.Degree >= k) {
        if (r.Degree < 0) return false;
        // rPrev = q * r + remainder; tNew = tPrev - q * t
        Poly rem = rPrev;
        Poly q;
        const std::uint8_t leadInv = Inverse(r.C[r.Degree]);
        while (rem.Degree >= r.Degree) {
            const int shift = rem.Degree - r.Degree;
            const std::uint8_t factor = Mul(rem.C[rem.Degree], leadInv);
            q.C[shift] ^= factor;
            if (shift > q.Degree) q.Degree = shift;
            for (int i = 0; i <= r.Degree; ++i) rem.C[i + shift] ^= Mul(factor, r.C[i]);
            rem.Normalise();
        }
        Poly tNew = tPrev;
        for (int i = 0; i <= q.Degree; ++i) {
            if (q.C[i] == 0) continue;
            for (int j = 0; j <= t.Degree; ++j) {
                if (i + j > kMaxCheck) return false;
                tNew.C[i + j] ^= Mul(q.C[i], t.C[j]);
            }
        }
        tNew.Degree = std::max(tNew.Degree, q.Degree + t.Degree);
        tNew.Normalise();
        rPrev = r;
        r = rem;
        tPrev = t;
        t = tNew;
    }
    if (t.Degree < 1 || t.Degree > k / 2 || t.C[0] == 0) return false;
    locator = t;
    evaluator = r;
    return true;
}

}  // namespace

std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) { return Mul(a, b); }

std::uint8_t GfPower(int exponent) { return kField.Exp[exponent % 255]; }

int CorrectBlock(std::uint8_t* block, int n, int k) {
    if (n > 255 || k > n || n <= 0 || k < 0) return kBlockRefused;
    if (k == 0) return kBlockClean;
    Poly syndrome;
    if (Syndromes(block, n, k, syndrome)) return kBlockClean;
    Poly locator;
    Poly evaluator;
    if (!SolveKeyEquation(syndrome, k, locator, evaluator)) return kBlockUncorrectable;

    // Formal derivative: in characteristic 2 only the odd powers remain.
    Poly derivative;
    for (int i = 1; i <= locator.Degree; i += 2) derivative.C[i - 1] = locator.C[i];
    derivative.Degree = locator.Degree - 1;
    derivative.Normalise();

    int corrected = 0;
    for (int e = 1; e <= 255; ++e) {
        const std::uint8_t x = kField.Exp[e % 255];
        if (locator.Evaluate(x) != 0) continue;
        const int position = (kField.Log[x] + n - 1) % 255;
        if (position >= n) continue;
        const std::uint8_t denominator = derivative.Evaluate(x);
        if (denominator == 0) continue;
        block[position] ^= Mul(evaluator.Evaluate(x), Inverse(denominator));
        ++corrected;
    }
    if (corrected != locator.Degree) return kBlockUncorrectable;
    Poly check;
    return Syndromes(block, n, k, check) ? kBlockClean : kBlockUncorrectable;
}

}  // namespace talv::datamatrix
