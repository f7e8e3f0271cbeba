// What the math tests share: their random arguments, the sweep that compares functions with a reference bit for bit, and the check that a vector path's brackets hold.
#pragma once

#include "crmath/crmath.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace test {

// ---------------------------------------------------------------------------------------------
// Random arguments, each drawn from the caller's generator.

// Returns a double uniform over [lo, hi].
inline double uniform_in(std::mt19937_64& gen, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(gen);
}

// Returns x with |x| = 2^u, u uniform over [lo, hi], and a random sign.
inline double log_uniform_in(std::mt19937_64& gen, double lo, double hi)
{
    double x = std::exp2(uniform_in(gen, lo, hi));
    return (gen() & 1) != 0 ? -x : x;
}

// Returns a double of random sign whose binary exponent is uniform over [emin, emax) and whose
// significand is uniform.
inline double exponent_uniform_in(std::mt19937_64& gen, int emin, int emax)
{
    std::uint64_t r = gen();
    double m = 1.0 + static_cast<double>(r >> 12) * 0x1p-52;
    double x = std::ldexp(m, std::uniform_int_distribution<int>(emin, emax - 1)(gen));
    return (r & 1) != 0 ? -x : x;
}

// Draws arguments with draw(gen, lo, hi) from a generator of its own.
struct Draws {
    std::mt19937_64 gen;
    double (*draw)(std::mt19937_64&, double, double);
    double lo;
    double hi;
    double operator()() { return draw(gen, lo, hi); }
};

// Draws uniformly from [lo, hi], a generator of its own seeded with seed.
inline Draws uniform_draws(std::uint64_t seed, double lo, double hi)
{
    return {std::mt19937_64(seed), uniform_in, lo, hi};
}

// Draws |x| log-uniformly from [2^lo, 2^hi] with a random sign, a generator of its own seeded
// with seed.
inline Draws log_uniform_draws(std::uint64_t seed, double lo, double hi)
{
    return {std::mt19937_64(seed), log_uniform_in, lo, hi};
}

// Returns count values of next().
template <typename Next>
std::vector<double> draw(std::size_t count, Next next)
{
    std::vector<double> xs(count);
    for (double& x : xs)
        x = next();
    return xs;
}

// Returns count arguments uniform over [lo, hi].
inline std::vector<double> uniform(std::uint64_t seed, double lo, double hi, std::size_t count)
{
    return draw(count, uniform_draws(seed, lo, hi));
}

// Returns count arguments with |x| log-uniform over [2^lo, 2^hi] and a random sign.
inline std::vector<double> log_uniform(std::uint64_t seed, double lo, double hi, std::size_t count)
{
    return draw(count, log_uniform_draws(seed, lo, hi));
}

// ---------------------------------------------------------------------------------------------
// Sweeps against a reference.

// A function under test and its name in failure messages.
struct Named {
    const char* name;
    double (*f)(double);
};

// Returns whether a and b are the same double bit for bit, any two NaNs counting as equal.
inline bool same_double(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || bits(a) == bits(b);
}

// Compares every function of fs with reference on count arguments from next(), bit for bit;
// reports the first few mismatches and returns their count.
template <typename Next>
std::int64_t count_mismatches(double (*reference)(double), std::initializer_list<Named> fs, std::int64_t count,
                              Next next)
{
    std::int64_t mismatches = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        double x = next();
        double want = reference(x);
        for (const Named& fn : fs) {
            double got = fn.f(x);
            if (!same_double(got, want) && ++mismatches <= 10) {
                ADD_FAILURE() << fn.name << "(" << hex(x) << ") gave " << hex(got) << ", want " << hex(want);
            }
        }
    }
    return mismatches;
}

// The same over the arguments xs.
inline std::int64_t count_mismatches(double (*reference)(double), std::initializer_list<Named> fs,
                                     const std::vector<double>& xs)
{
    std::size_t i = 0;
    return count_mismatches(reference, fs, static_cast<std::int64_t>(xs.size()), [&] { return xs[i++]; });
}

// ---------------------------------------------------------------------------------------------
// The brackets of a vector path's rounding test.

// Checks the brackets that brackets_of computes on path p for the arguments xs: each bracket b
// that counts(b) must hold, holds(x, b); reports the first few misses (with show(x, b)) and their
// count, and expects at least min_share of xs to count, so that the check is not vacuous.
template <typename Bracket, typename Counts, typename Holds, typename Show>
void expect_brackets_hold(bool (*brackets_of)(const double*, Bracket*, std::size_t, vector_math::Path),
                          vector_math::Path p, const std::vector<double>& xs, Counts counts, Holds holds, Show show,
                          double min_share)
{
    std::vector<Bracket> out(xs.size());
    ASSERT_TRUE(brackets_of(xs.data(), out.data(), xs.size(), p));
    std::size_t counted = 0;
    std::size_t misses = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!counts(out[i]))
            continue;
        ++counted;
        if (!holds(xs[i], out[i]) && ++misses <= 5)
            ADD_FAILURE() << show(xs[i], out[i]);
    }
    EXPECT_EQ(misses, 0u) << "of " << counted << " brackets on " << vector_math::path_name(p);
    EXPECT_GE(static_cast<double>(counted), min_share * static_cast<double>(xs.size()));
}

}  // namespace test
