// Error-free transformations and double-double arithmetic used by the correctly rounded exp and sin.
#pragma once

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

}  // namespace dd
