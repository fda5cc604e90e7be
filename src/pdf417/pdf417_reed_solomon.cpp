#include "pdf417/pdf417_reed_solomon.h"

#include <array>

namespace talv::pdf417 {

namespace {

constexpr int kPrime = 929;
constexpr int kMaxT = 512;
constexpr int kMaxN = 928;

struct Field {
    std::array<int, kPrime> Exp{};
    std::array<int, kPrime> Log{};
    std::array<int, kPrime> Inv{};
};

constexpr Field MakeField() {
    Field f;
    int x = 1;
    for (int i = 0; i < kPrime; ++i) {
        f.Exp[i] = x;
        x = x * 3 % kPrime;
    }
    f.Log[0] = -1;
    for (int i = 1; i < kPrime; ++i) f.Log[f.Exp[i]] = i;  // log[1] ends as 928
    f.Inv[0] = -1;
    for (int i = 1; i < kPrime; ++i) f.Inv[i] = f.Exp[(kPrime - 1 - f.Log[i]) % (kPrime - 1)];
    return f;
}

constexpr Field kField = MakeField();
static_assert(kField.Exp[928] == 1 && kField.Log[1] == 928 && kField.Log[3] == 1);
static_assert(kField.Inv[3] * 3 % kPrime == 1 && kField.Inv[928] == 928);

constexpr int Add(int a, int b) { return (a + b) % kPrime; }
constexpr int Sub(int a, int b) { return (a - b + kPrime) % kPrime; }
constexpr int Mul(int a, int b) { return a * b % kPrime; }

// The locator of position i (power n - 1 - i) and its inverse.
int Locator(int i, int n) { return kField.Exp[n - 1 - i]; }
int InverseLocator(int i, int n) { return kField.Exp[(kPrime - 1 - (n - 1 - i)) % (kPrime - 1)]; }

// A polynomial, lowest power first, in a work buffer of the call.
using Poly = std::array<int, kMaxT + 2>;

// Products of two field elements, and sums of a few hundred of them, stay
// far below 2^32: one reduction per step, or one per sum, does.
constexpr unsigned kSquare = static_cast<unsigned>(kPrime) * kPrime;

int Evaluate(const Poly& p, int degree, int x) {
    const auto ux = static_cast<unsigned>(x);
    unsigned v = 0;
    for (int i = degree; i >= 0; --i) v = (v * ux + static_cast<unsigned>(p[static_cast<std::size_t>(i)])) % kPrime;
    return static_cast<int>(v);
}

// The same at four points at once: four independent chains.
void EvaluateFour(const Poly& p, int degree, const unsigned x[4], unsigned v[4]) {
    unsigned v0 = 0, v1 = 0, v2 = 0, v3 = 0;
    for (int i = degree; i >= 0; --i) {
        const auto c = static_cast<unsigned>(p[static_cast<std::size_t>(i)]);
        v0 = (v0 * x[0] + c) % kPrime;
        v1 = (v1 * x[1] + c) % kPrime;
        v2 = (v2 * x[2] + c) % kPrime;
        v3 = (v3 * x[3] + c) % kPrime;
    }
    v[0] = v0;
    v[1] = v1;
    v[2] = v2;
    v[3] = v3;
}

// The formal derivative's value.
int EvaluateDerivative(const Poly& p, int degree, int x) {
    int v = 0;
    for (int i = degree; i >= 1; --i) v = Add(Mul(v, x), Mul(i % kPrime, p[static_cast<std::size_t>(i)]));
    return v;
}

// S_1 .. S_count (s[1] .. s[count]) by Horner's rule, all at once: the
// inner loop over the syndromes is free of dependencies.  Eight codewords
// are taken per step, s x^8 + c0 x^7 + ... + c7, with one reduction: nine
// products of field elements stay below 2^32.  The codewords must lie in
// 0..928.
void Syndromes(const std::int32_t* c, int n, int count, std::array<unsigned, kMaxT + 1>& s) {
    constexpr int kBlock = 8;
    // powers[k][i] = x_i^(k + 1), x_i = 3^i.
    std::array<std::array<unsigned, kMaxT + 1>, kBlock> powers{};
    for (int k = 0; k < kBlock; ++k) {
        for (int i = 1; i <= count; ++i) {
            powers[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] =
                static_cast<unsigned>(kField.Exp[static_cast<std::size_t>(i * (k + 1) % (kPrime - 1))]);
        }
    }
    for (int i = 1; i <= count; ++i) s[static_cast<std::size_t>(i)] = 0;
    int j = 0;
    for (; j + kBlock <= n; j += kBlock) {
        unsigned w[kBlock];
        for (int k = 0; k < kBlock; ++k) w[k] = static_cast<unsigned>(c[j + k]);
        const unsigned* p1 = powers[0].data();
        const unsigned* p2 = powers[1].data();
        const unsigned* p3 = powers[2].data();
        const unsigned* p4 = powers[3].data();
        const unsigned* p5 = powers[4].data();
        const unsigned* p6 = powers[5].data();
        const unsigned* p7 = powers[6].data();
        const unsigned* p8 = powers[7].data();
        for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
            s[i] = (s[i] * p8[i] + w[0] * p7[i] + w[1] * p6[i] + w[2] * p5[i] + w[3] * p4[i] + w[4] * p3[i] +
                    w[5] * p2[i] + w[6] * p1[i] + w[7]) %
                   static_cast<unsigned>(kPrime);
        }
    }
    for (; j < n; ++j) {
        const unsigned cj = static_cast<unsigned>(c[j]);
        for (std::size_t i = 1; i <= static_cast<std::size_t>(count); ++i) {
            s[i] = (s[i] * powers[0][i] + cj) % static_cast<unsigned>(kPrime);
        }
    }
}

}  // namespace

bool SyndromesZero(const std::int32_t* codewords, int n, int t) {
    if (t < 1 || t > kMaxT || n < 0) return false;
    std::array<unsigned, kMaxT + 1> s{};
    Syndromes(codewords, n, t, s);
    for (int i = 1; i <= t; ++i) {
        if (s[static_cast<std::size_t>(i)] != 0) return false;
    }
    return true;
}

int CorrectErrors(std::int32_t* codewords, int n, int t, const std::int32_t* erasures, int erasureCount,
                  int* errors) {
    if (errors != nullptr) *errors = 0;
    if (t < 2 || t > kMaxT || n > kMaxN || n <= t || erasureCount < 0 || erasureCount > t) return -1;
    if (erasureCount > 0 && erasures == nullptr) return -1;
    std::array<std::int32_t, kMaxN> work{};
    for (int j = 0; j < n; ++j) {
        if (codewords[j] < 0 || codewords[j] >= kPrime) return -1;
        work[static_cast<std::size_t>(j)] = codewords[j];
    }
    std::array<bool, kMaxN> erased{};
    for (int k = 0; k < erasureCount; ++k) {
        const std::int32_t p = erasures[k];
        if (p < 0 || p >= n || erased[static_cast<std::size_t>(p)]) return -1;
        erased[static_cast<std::size_t>(p)] = true;
        work[static_cast<std::size_t>(p)] = 0;
    }

    std::array<unsigned, kMaxT + 1> syndromes{};
    Syndromes(work.data(), n, t, syndromes);
    bool clean = true;
    for (int i = 1; i <= t; ++i) clean = clean && syndromes[static_cast<std::size_t>(i)] == 0;
    if (clean && erasureCount == 0) return 0;
    if (clean) {
        // With the erased codewords as zeros the codewords are sound: no
        // other codeword lies within t of them.
        int changed = 0;
        for (int j = 0; j < n; ++j) {
            changed += codewords[j] != work[static_cast<std::size_t>(j)] ? 1 : 0;
            codewords[j] = work[static_cast<std::size_t>(j)];
        }
        return changed;
    }
    std::array<int, kMaxT + 1> s{};
    for (int i = 1; i <= t; ++i) s[static_cast<std::size_t>(i)] = static_cast<int>(syndromes[static_cast<std::size_t>(i)]);

    // The erasure locator: the product of (1 - X x) over the erasures.
    Poly gamma{};
    gamma[0] = 1;
    int gammaDegree = 0;
    for (int k = 0; k < erasureCount; ++k) {
        const int x = Locator(erasures[k], n);
        for (int i = gammaDegree + 1; i >= 1; --i) {
            gamma[static_cast<std::size_t>(i)] = static_cast<int>(
                (static_cast<unsigned>(gamma[static_cast<std::size_t>(i)]) + kSquare -
                 static_cast<unsigned>(x) * static_cast<unsigned>(gamma[static_cast<std::size_t>(i - 1)])) %
                kPrime);
        }
        ++gammaDegree;
    }

    // Berlekamp-Massey started from the erasure locator, so that the
    // locator found covers the erasures and the errors together.
    Poly lambda = gamma;
    Poly b = gamma;
    int lambdaDegree = gammaDegree;
    int bDegree = gammaDegree;
    int length = erasureCount;
    for (int r = erasureCount + 1; r <= t; ++r) {
        unsigned sum = 0;  // at most 513 products
        for (int j = 0; j <= lambdaDegree && j <= r - 1; ++j) {
            sum += static_cast<unsigned>(lambda[static_cast<std::size_t>(j)]) *
                   static_cast<unsigned>(s[static_cast<std::size_t>(r - j)]);
        }
        const int delta = static_cast<int>(sum % kPrime);
        if (delta == 0) {
            if (bDegree + 1 > kMaxT) return -1;
            for (int i = bDegree + 1; i >= 1; --i) b[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i - 1)];
            b[0] = 0;
            ++bDegree;
            continue;
        }
        // next = lambda - delta x b
        Poly next = lambda;
        int nextDegree = lambdaDegree > bDegree + 1 ? lambdaDegree : bDegree + 1;
        if (nextDegree > kMaxT) return -1;
        for (int i = 0; i <= bDegree; ++i) {
            next[static_cast<std::size_t>(i + 1)] = static_cast<int>(
                (static_cast<unsigned>(next[static_cast<std::size_t>(i + 1)]) + kSquare -
                 static_cast<unsigned>(delta) * static_cast<unsigned>(b[static_cast<std::size_t>(i)])) %
                kPrime);
        }
        while (nextDegree > 0 && next[static_cast<std::size_t>(nextDegree)] == 0) --nextDegree;
        if (2 * length <= r + erasureCount - 1) {
            const int inverse = kField.Inv[static_cast<std::size_t>(delta)];
            for (int i = 0; i <= lambdaDegree; ++i) b[static_cast<std::size_t>(i)] = Mul(lambda[static_cast<std::size_t>(i)], inverse);
            for (int i = lambdaDegree + 1; i <= kMaxT + 1; ++i) b[static_cast<std::size_t>(i)] = 0;
            bDegree = lambdaDegree;
            length = r + erasureCount - length;
        } else {
            for (int i = bDegree + 1; i >= 1; --i) b[static_cast<std::size_t>(i)] = b[static_cast<std::size_t>(i - 1)];
            b[0] = 0;
            ++bDegree;
        }
        lambda = next;
        lambdaDegree = nextDegree;
    }
    // errors = length - erasures; 2 * errors + erasures must fit in t.
    if (lambdaDegree != length || 2 * length - erasureCount > t) return -1;

    // Roots among the symbol's positions only, each simple.  The roots
    // first, four positions at a time; the search ends as soon as too few
    // positions are left for the roots still missing, and the values are
    // worked out only when every root lies in the symbol.
    std::array<std::int16_t, kMaxN> rootAt{};
    int roots = 0;
    for (int i = 0; i < n; i += 4) {
        if (roots + (n - i) < lambdaDegree) return -1;
        const int lanes = n - i < 4 ? n - i : 4;
        unsigned x[4] = {1, 1, 1, 1};
        unsigned v[4];
        for (int k = 0; k < lanes; ++k) x[k] = static_cast<unsigned>(InverseLocator(i + k, n));
        EvaluateFour(lambda, lambdaDegree, x, v);
        for (int k = 0; k < lanes; ++k) {
            if (v[k] != 0) continue;
            if (roots == lambdaDegree) return -1;
            rootAt[static_cast<std::size_t>(roots++)] = static_cast<std::int16_t>(i + k);
        }
    }
    if (roots != lambdaDegree) return -1;

    // The evaluator: S(x) lambda(x) mod x^t, S(x) = S_1 + S_2 x + ...
    Poly omega{};
    for (int i = 0; i < t && i <= kMaxT + 1; ++i) {
        unsigned sum = 0;  // at most 513 products
        for (int j = 0; j <= i && j <= lambdaDegree; ++j) {
            sum += static_cast<unsigned>(lambda[static_cast<std::size_t>(j)]) *
                   static_cast<unsigned>(s[static_cast<std::size_t>(i - j + 1)]);
        }
        if (i <= kMaxT + 1) omega[static_cast<std::size_t>(i)] = static_cast<int>(sum % kPrime);
    }
    const int omegaDegree = t - 1 < kMaxT + 1 ? t - 1 : kMaxT + 1;

    int changed = 0;
    for (int r = 0; r < roots; ++r) {
        const int i = rootAt[static_cast<std::size_t>(r)];
        const int x = InverseLocator(i, n);
        const int slope = EvaluateDerivative(lambda, lambdaDegree, x);
        if (slope == 0) return -1;
        const int value = Mul(Sub(0, Evaluate(omega, omegaDegree, x)), kField.Inv[static_cast<std::size_t>(slope)]);
        work[static_cast<std::size_t>(i)] = Sub(work[static_cast<std::size_t>(i)], value);
    }
    if (!SyndromesZero(work.data(), n, t)) return -1;
    if (errors != nullptr) *errors = length - erasureCount;
    for (int j = 0; j < n; ++j) {
        if (codewords[j] != work[static_cast<std::size_t>(j)]) {
            codewords[j] = work[static_cast<std::size_t>(j)];
            ++changed;
        }
    }
    return changed;
}

}  // namespace talv::pdf417
