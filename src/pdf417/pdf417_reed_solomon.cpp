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

int Evaluate(const Poly& p, int degree, int x) {
    int v = 0;
    for (int i = degree; i >= 0; --i) v = Add(Mul(v, x), p[static_cast<std::size_t>(i)]);
    return v;
}

// The formal derivative's value.
int EvaluateDerivative(const Poly& p, int degree, int x) {
    int v = 0;
    for (int i = degree; i >= 1; --i) v = Add(Mul(v, x), Mul(i % kPrime, p[static_cast<std::size_t>(i)]));
    return v;
}

// S_1 .. S_count (s[1] .. s[count]) by Horner's rule, all at once: the
// inner loop over the syndromes is free of dependencies.  The codewords must
// lie in 0..928, so s * x + c stays below 929 * 929.
void Syndromes(const std::int32_t* c, int n, int count, std::array<unsigned, kMaxT + 1>& s) {
    std::array<unsigned, kMaxT + 1> x{};
    for (int i = 1; i <= count; ++i) {
        x[static_cast<std::size_t>(i)] = static_cast<unsigned>(kField.Exp[static_cast<std::size_t>(i)]);
        s[static_cast<std::size_t>(i)] = 0;
    }
    for (int j = 0; j < n; ++j) {
        const unsigned cj = static_cast<unsigned>(c[j]);
        for (int i = 1; i <= count; ++i) {
            s[static_cast<std::size_t>(i)] =
                (s[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)] + cj) % static_cast<unsigned>(kPrime);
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
            gamma[static_cast<std::size_t>(i)] =
                Sub(gamma[static_cast<std::size_t>(i)], Mul(x, gamma[static_cast<std::size_t>(i - 1)]));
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
        int delta = 0;
        for (int j = 0; j <= lambdaDegree && j <= r - 1; ++j) {
            delta = Add(delta, Mul(lambda[static_cast<std::size_t>(j)], s[static_cast<std::size_t>(r - j)]));
        }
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
            next[static_cast<std::size_t>(i + 1)] =
                Sub(next[static_cast<std::size_t>(i + 1)], Mul(delta, b[static_cast<std::size_t>(i)]));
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

    // The evaluator: S(x) lambda(x) mod x^t, S(x) = S_1 + S_2 x + ...
    Poly omega{};
    for (int i = 0; i < t && i <= kMaxT + 1; ++i) {
        int v = 0;
        for (int j = 0; j <= i && j <= lambdaDegree; ++j) {
            v = Add(v, Mul(lambda[static_cast<std::size_t>(j)], s[static_cast<std::size_t>(i - j + 1)]));
        }
        if (i <= kMaxT + 1) omega[static_cast<std::size_t>(i)] = v;
    }
    const int omegaDegree = t - 1 < kMaxT + 1 ? t - 1 : kMaxT + 1;

    // Roots among the symbol's positions only; each must be simple.
    int roots = 0;
    int changed = 0;
    for (int i = 0; i < n; ++i) {
        const int x = InverseLocator(i, n);
        if (Evaluate(lambda, lambdaDegree, x) != 0) continue;
        ++roots;
        const int slope = EvaluateDerivative(lambda, lambdaDegree, x);
        if (slope == 0) return -1;
        const int value = Mul(Sub(0, Evaluate(omega, omegaDegree, x)), kField.Inv[static_cast<std::size_t>(slope)]);
        const int corrected = Sub(work[static_cast<std::size_t>(i)], value);
        work[static_cast<std::size_t>(i)] = corrected;
    }
    if (roots != lambdaDegree) return -1;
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
