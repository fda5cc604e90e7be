#include "pdf417/pdf417_reed_solomon.h"

#include <array>

namespace talv::pdf417 {

namespace {

constexpr int kPrime = 929;
constexpr int kMaxT = 512;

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

// A polynomial, highest power first, in a work buffer of the call.
struct Poly {
    int Degree = -1;  // -1: the zero polynomial
    std::array<int, kMaxT + 2> C{};
    int Lead() const { return C[0]; }
};

void Strip(Poly& p) {
    int skip = 0;
    while (skip <= p.Degree && p.C[skip] == 0) ++skip;
    if (skip == 0) return;
    for (int i = skip; i <= p.Degree; ++i) p.C[i - skip] = p.C[i];
    p.Degree -= skip;
}

int Evaluate(const Poly& p, int x) {
    int v = 0;
    for (int i = 0; i <= p.Degree; ++i) v = Add(Mul(v, x), p.C[i]);
    return v;
}

// a - b * c
Poly SubtractProduct(const Poly& a, const Poly& b, const Poly& c) {
    Poly product;
    if (b.Degree >= 0 && c.Degree >= 0) {
        product.Degree = b.Degree + c.Degree;
        for (int i = 0; i <= b.Degree; ++i) {
            for (int j = 0; j <= c.Degree; ++j) product.C[i + j] = Add(product.C[i + j], Mul(b.C[i], c.C[j]));
        }
    }
    Poly out;
    out.Degree = a.Degree > product.Degree ? a.Degree : product.Degree;
    for (int i = 0; i <= out.Degree; ++i) {
        const int ai = i - (out.Degree - a.Degree);
        const int pi = i - (out.Degree - product.Degree);
        const int av = a.Degree >= 0 && ai >= 0 ? a.C[ai] : 0;
        const int pv = product.Degree >= 0 && pi >= 0 ? product.C[pi] : 0;
        out.C[i] = Sub(av, pv);
    }
    Strip(out);
    return out;
}

// S_1 .. S_count (s[1] .. s[count]) by Horner's rule, all at once: the
// inner loop over the syndromes is free of dependencies.  The codewords must
// lie in 0..928, so s * x + c stays below 929 * 929.
void Syndromes(const std::int32_t* c, int n, int count, std::array<unsigned, kMaxT + 1>& s) {
    std::array<unsigned, kMaxT + 1> x{};
    for (int i = 1; i <= count; ++i) {
        x[i] = static_cast<unsigned>(kField.Exp[i]);
        s[i] = 0;
    }
    for (int j = 0; j < n; ++j) {
        const unsigned cj = static_cast<unsigned>(c[j]);
        for (int i = 1; i <= count; ++i) s[i] = (s[i] * x[i] + cj) % static_cast<unsigned>(kPrime);
    }
}

}  // namespace

int CorrectErrors(std::int32_t* codewords, int n, int t) {
    if (t < 2 || t > kMaxT || n > 928 || n < 0) return -1;
    for (int j = 0; j < n; ++j) {
        if (codewords[j] < 0 || codewords[j] >= kPrime) return -1;
    }

    // S_t .. S_1, without the leading zero ones.
    std::array<unsigned, kMaxT + 1> syndromes{};
    Syndromes(codewords, n, t, syndromes);
    std::array<int, kMaxT> s{};
    int length = 0;
    for (int i = t; i >= 1; --i) {
        const int value = static_cast<int>(syndromes[i]);
        if (length == 0 && value == 0) continue;
        s[length++] = value;
    }
    if (length == 0) return 0;
    int z = length - 1;
    while (s[z] == 0) --z;
    const int half = length / 2;
    if (z < half) return -1;

    Poly dividend;
    dividend.Degree = length;
    dividend.C[0] = 1;
    Poly divisor;
    divisor.Degree = length - 1;
    for (int i = 0; i < length; ++i) divisor.C[i] = s[i];
    Poly uOld;  // 0
    Poly uNew;
    uNew.Degree = 0;
    uNew.C[0] = 1;
    bool divided = false;
    while (divisor.Degree >= half) {
        // dividend = quotient * divisor + remainder
        Poly quotient;
        quotient.Degree = dividend.Degree - divisor.Degree;
        Poly remainder = dividend;
        const int leadInverse = kField.Inv[divisor.Lead()];
        for (int i = 0; i <= quotient.Degree; ++i) {
            const int q = Mul(remainder.C[i], leadInverse);
            quotient.C[i] = q;
            if (q == 0) continue;
            for (int j = 0; j <= divisor.Degree; ++j) remainder.C[i + j] = Sub(remainder.C[i + j], Mul(q, divisor.C[j]));
        }
        // The remainder is what lies below the divisor's degree.
        Poly r;
        r.Degree = divisor.Degree - 1;
        for (int i = 0; i <= r.Degree; ++i) r.C[i] = remainder.C[quotient.Degree + 1 + i];
        Strip(r);
        dividend = divisor;
        divisor = r;
        const Poly next = SubtractProduct(uOld, quotient, uNew);
        uOld = uNew;
        uNew = next;
        divided = true;
        if (divisor.Degree < 0) break;
    }
    if (divisor.Degree < 0) return -1;
    const Poly& locator = uNew;
    const Poly& evaluator = divisor;
    if (!divided && locator.Degree == 0 && locator.C[0] == 1) return -1;
    const int v = locator.Degree;

    std::array<int, kMaxT + 1> roots{};
    std::array<int, kMaxT + 1> slopes{};
    int found = 0;
    for (int x = 0; x < kPrime; ++x) {
        // Value and formal derivative by the two-line Horner scheme.
        int p = locator.C[0];
        int d = 0;
        for (int i = 1; i <= locator.Degree; ++i) {
            d = Add(Mul(d, x), p);
            p = Add(Mul(p, x), locator.C[i]);
        }
        if (p != 0) continue;
        if (x == 0) return v;
        if (found <= kMaxT) {
            roots[found] = x;
            slopes[found] = d;
            ++found;
        }
    }
    if (found == 0) return v;
    int unplaced = v;
    for (int k = 0; k < found; ++k) {
        const int position = kField.Log[roots[k]] + n - kPrime;
        if (position < 0 || position >= n || slopes[k] == 0) continue;
        const int value = Mul(Evaluate(evaluator, roots[k]), kField.Inv[slopes[k]]);
        codewords[position] = Add(codewords[position], value);
        --unplaced;
    }
    if (unplaced != 0) return unplaced;

    Syndromes(codewords, n, length, syndromes);
    for (int i = 1; i <= length; ++i) {
        if (syndromes[i] != 0) return 1;
    }
    return 0;
}

}  // namespace talv::pdf417
