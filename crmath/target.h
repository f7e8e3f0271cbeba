// Owns what the math library asks of its build target: x86 or not, fused multiply-adds (assumed by the build or picked at run time), and 128-bit integers.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "crmath/crmath.h"

// SIMPSON_TARGET_X86: x86 built with GCC or Clang, which can ask the processor for its features
// and build single functions for a wider instruction set; the AVX2 path lives there, on 32 bits
// too. SIMPSON_TARGET_X86_64: the same on 64 bits, where the AVX-512 path lives as well.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SIMPSON_TARGET_X86 1
#if defined(__x86_64__)
#define SIMPSON_TARGET_X86_64 1
#endif
#endif

// SIMPSON_TARGET_FMA_DISPATCH: the build does not assume fused multiply-adds but can pick them at
// run time, in functions built for them, where the processor has them.
#if !defined(__FMA__) && !defined(__aarch64__) && defined(SIMPSON_TARGET_X86)
#define SIMPSON_TARGET_FMA_DISPATCH 1
#endif

namespace target {

// Whether every function of the build may use fused multiply-adds.
#if defined(__FMA__) || defined(__aarch64__)
inline constexpr bool kFusedBuild = true;
#else
inline constexpr bool kFusedBuild = false;
#endif

// Returns a * b + c, fused into one rounding when kFused (std::fma), rounded twice otherwise.
// Forced inline: inside a function built for fused multiply-adds, std::fma would otherwise become
// a slow library call.
template <bool kFused>
[[gnu::always_inline]] inline double mul_add(double a, double b, double c)
{
    if constexpr (kFused) {
        return std::fma(a, b, c);
    } else {
        return a * b + c;
    }
}

#if defined(SIMPSON_TARGET_X86)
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
#endif

// A function of one double in the calling convention of cr_exp_entry and cr_sin_entry (see
// crmath.h).
using Entry = decltype(&cr_exp_entry);

#if defined(SIMPSON_TARGET_FMA_DISPATCH)
// Calls kFused where the processor has fused multiply-adds and kPlain elsewhere, chosen on the
// first call: after it one indirect jump per call, which costs less than testing a flag and
// jumping. Initialised as a constant, so it works also during other files' dynamic initialisation.
template <Entry kFused, Entry kPlain>
struct FmaChoice {
    SIMPSON_SSE_CALL static double first_call(double x)
    {
        Entry version = fma() ? kFused : kPlain;
        chosen.store(version, std::memory_order_relaxed);
        return version(x);
    }

    static inline std::atomic<Entry> chosen{first_call};

    SIMPSON_SSE_CALL static double call(double x) { return chosen.load(std::memory_order_relaxed)(x); }
};
#endif

// Returns whether the math library uses fused multiply-adds here: the build assumes them, or it
// picks them at run time and the processor has them.
inline bool fused_available()
{
#if defined(SIMPSON_TARGET_FMA_DISPATCH)
    return fma();
#else
    return kFusedBuild;
#endif
}

}  // namespace target
