// Error-free transformations and double-double arithmetic used by the correctly rounded exp and sin.
#pragma once

#include <cmath>

namespace dd {

// A value hi + lo with |lo| <= ulp(hi) / 2 (normalised) unless stated otherwise.
struct DD {
    double hi;
    double lo;
};

// Returns s + e = a + b exactly, s = fl(a + b); needs |a| >= |b| or a == 0.
inline DD fast_two_sum(double a, double b)
{
    double s = a + b;
    double e = b - (s - a);
    return {s, e};
}

// Returns s + e = a + b exactly, s = fl(a + b), for any a, b (no overflow).
inline DD two_sum(double a, double b)
{
    double s = a + b;
    double bb = s - a;
    double e = (a - (s - bb)) + (b - bb);
    return {s, e};
}

// Returns p + e = a * b exactly, p = fl(a * b) (no overflow or underflow of the error term).
inline DD two_prod(double a, double b)
{
    double p = a * b;
    double e = std::fma(a, b, -p);
    return {p, e};
}

// Returns hi + lo = a exactly, hi holding the upper 26 significant bits (Veltkamp's split;
// needs |a| < 2^995 so that the scaled value does not overflow).
inline DD split(double a)
{
    constexpr double kSplitter = 0x1p27 + 1.0;
    double c = kSplitter * a;
    double hi = c - (c - a);
    return {hi, a - hi};
}

// Returns p + e = a * b exactly like two_prod, by Dekker's product of split halves, without a
// fused multiply-add (needs |a|, |b| < 2^995 and no underflow of the error term).
inline DD two_prod_dekker(double a, double b)
{
    double p = a * b;
    DD x = split(a);
    DD y = split(b);
    double e = (((x.hi * y.hi - p) + x.hi * y.lo) + x.lo * y.hi) + x.lo * y.lo;
    return {p, e};
}

// Returns p + e = a * b exactly: two_prod where the build targets a fused multiply-add unit,
// two_prod_dekker elsewhere (std::fma would be a slow library call there). Both are exact, so
// they give the same bits.
inline DD two_prod_fast(double a, double b)
{
#if defined(__FMA__) || defined(__aarch64__)
    return two_prod(a, b);
#else
    return two_prod_dekker(a, b);
#endif
}

}  // namespace dd
