// The five integrands' formulas, each written once over a double or a vector of doubles, and with_integrand.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "crmath/crmath.h"

namespace integrands {

// Each formula carries out its operations in the order written, every one rounding to double; T
// is double or a vector of doubles whose lanes round each operation as double does. The results
// go through a reference, since a vector passed or returned by value would change the calling
// convention of code not built for its unit; the formulas are always inlined.
template <int k>
struct Integrand;

// Function 1, x exp(-x): exp of argument(x), then finish.
template <>
struct Integrand<1> {
    template <class T>
    [[gnu::always_inline]] static void argument(const T& x, T& a)
    {
        a = -x;
    }
    template <class T>
    [[gnu::always_inline]] static void finish(const T& e, const T& x, T& y)
    {
        y = e * x;
    }
};

// Function 2, 4 / (x^2 + 1).
template <>
struct Integrand<2> {
    template <class T>
    [[gnu::always_inline]] static void value(const T& x, T& y)
    {
        T d = x * x;
        d = d + 1.0;
        y = 4.0 / d;
    }
};

// Function 3, x^2 - 2.
template <>
struct Integrand<3> {
    template <class T>
    [[gnu::always_inline]] static void value(const T& x, T& y)
    {
        T d = x * x;
        y = d - 2.0;
    }
};

// Function 4, x sin(x): the batch sine forms the same product as it stores each vector of sines.
template <>
struct Integrand<4> {
    template <class T>
    [[gnu::always_inline]] static void finish(const T& s, const T& x, T& y)
    {
        y = s * x;
    }
};

// Function 5, 10 exp(-x^2 / 2) / sqrt(6.283184): exp of argument(x), then finish. 6.283184 stands
// for 2 pi but is not 2 pi; the square root is correctly rounded, so it is the same double
// wherever it is taken.
template <>
struct Integrand<5> {
    template <class T>
    [[gnu::always_inline]] static void argument(const T& x, T& a)
    {
        a = (-x) * x;
        a = a / 2.0;
    }
    template <class T>
    [[gnu::always_inline]] static void finish(const T& e, [[maybe_unused]] const T& x, T& y)
    {
        const double root = std::sqrt(6.283184);
        T t = e * 10.0;
        y = t / root;
    }
};

// Tells whether function k computes its values through exp or sin (1, 4, 5), whose values cost
// enough that a point shared by two panels is worth computing once.
template <int k>
inline constexpr bool transcendental = k == 1 || k == 4 || k == 5;

// Returns function k at x.
template <int k>
[[gnu::always_inline]] inline double value(double x)
{
    double y;
    if constexpr (k == 2 || k == 3) {
        Integrand<k>::value(x, y);
    } else if constexpr (k == 4) {
        Integrand<4>::finish(cr_sin(x), x, y);
    } else {
        double a;
        Integrand<k>::argument(x, a);
        Integrand<k>::finish(cr_exp(a), x, y);
    }
    return y;
}

// Tells whether k numbers one of the five functions; every other k is the zero function.
inline constexpr bool numbered(std::int32_t k)
{
    return k >= 1 && k <= 5;
}

// Returns fn(std::integral_constant<int, k>{}) for a numbered k, so that fn has the function's
// number as a constant and computes it inline.
template <class Fn>
decltype(auto) with_integrand(std::int32_t k, Fn&& fn)
{
    switch (k) {
    case 1:
        return fn(std::integral_constant<int, 1>{});
    case 2:
        return fn(std::integral_constant<int, 2>{});
    case 3:
        return fn(std::integral_constant<int, 3>{});
    case 4:
        return fn(std::integral_constant<int, 4>{});
    default:
        return fn(std::integral_constant<int, 5>{});
    }
}

}  // namespace integrands
