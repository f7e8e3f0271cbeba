// What the x86 processor offers beyond the baseline: the one place the integration core asks it.
#pragma once

#include <atomic>

namespace cpu_features {

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SIMPSON_CPU_FEATURES_X86 1

// Each answer also says that the operating system saves the registers the feature needs.

// Tells whether the processor has fused multiply-adds.
inline bool fma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}

// Tells whether the processor has AVX2 with fused multiply-adds.
inline bool avx2_fma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Tells whether the processor has AVX-512 F and DQ.
inline bool avx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
}

// Calls kFused where the processor has fused multiply-adds and kPlain elsewhere, chosen on the
// first call: after it one indirect jump per call, which costs less than testing a flag and
// jumping. Initialised as a constant, so it works also during other files' dynamic initialisation.
template <double (*kFused)(double), double (*kPlain)(double)>
struct FmaChoice {
    static double first_call(double x)
    {
        double (*version)(double) = fma() ? kFused : kPlain;
        chosen.store(version, std::memory_order_relaxed);
        return version(x);
    }

    static inline std::atomic<double (*)(double)> chosen{first_call};

    static double call(double x) { return chosen.load(std::memory_order_relaxed)(x); }
};
#endif

}  // namespace cpu_features
