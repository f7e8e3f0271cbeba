// The integrator's tests' reference: the rule as written, and every way the integrator can be made to compute.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "crmath/crmath.h"
#include "integration/integration.h"
#include "integration/simpson.h"

namespace test {

// The rule as written: one panel after the other, each point and value computed where it is
// added; returns sum with panels p0 .. p1 - 1 from x1 added.
inline double reference_sum(double x1, std::int64_t p0, std::int64_t p1, std::int32_t k, double sum)
{
    const double h = 0.05;
    for (std::int64_t p = p0; p < p1; ++p) {
        double i = 2.0 * static_cast<double>(p);
        double x = (i * h) + x1;
        double t1 = f(x, k) + sum;
        double t2 = (f(x + h, k) * 4.0) + t1;
        sum = f((2.0 * h) + x, k) + t2;
    }
    return sum;
}

inline double reference(double x1, double x2, std::int32_t k)
{
    return (reference_sum(x1, 0, panel_count(x1, x2), k, 0.0) * 0.05) / 3.0;
}

// Half a panel beyond n whole panels from x1, so that the truncated quotient is n.
constexpr double upper(double x1, std::int64_t n)
{
    return x1 + static_cast<double>(n) * 0.1 + 0.05;
}

// Thread counts that put blocks on one, two and many workers (more than a machine may have cores:
// the threads then share them).
inline constexpr std::initializer_list<int> thread_counts = {1, 2, 3, 8};

// Every way the integrator can be made to compute: each vector path, those this processor lacks
// too (the integrator takes the widest it has no wider than asked), with each of the thread
// counts, with and without the shortcuts.
inline std::vector<simpson::Options> all_options(std::initializer_list<int> threads = thread_counts)
{
    std::vector<simpson::Options> all;
    for (vector_math::Path path : {vector_math::Path::scalar, vector_math::Path::avx2, vector_math::Path::avx512})
        for (int t : threads)
            for (bool shortcuts : {true, false}) {
                simpson::Options o;
                o.path = path;
                o.threads = t;
                o.shortcuts = shortcuts;
                all.push_back(o);
            }
    return all;
}

inline std::string describe(const simpson::Options& o)
{
    return std::string("path ") + vector_math::path_name(o.path) + (vector_math::supported(o.path) ? "" : " (lacked)") +
           ", threads " + std::to_string(o.threads) + ", shortcuts " + std::to_string(o.shortcuts);
}

// Returns a pass's description for failure messages.
inline std::string describe(const Request& r)
{
    return "k=" + std::to_string(r.k) + " " + std::to_string(r.x1) + " to " + std::to_string(r.x2);
}

}  // namespace test
