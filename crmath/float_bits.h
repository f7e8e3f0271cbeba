// Bit access to doubles for the correctly rounded exp and sin: their bits as an integer and back.
#pragma once

#include <bit>
#include <cstdint>

// 32-bit x86 holds a 64-bit integer in two 32-bit registers, and GCC moves one to an SSE register
// through two 32-bit stores and a 64-bit load, which the processor cannot forward from the stores:
// the load waits until they have retired, which holds up every operation after it. There the bit
// operations on a double that produce a double run in its SSE register instead.
#if defined(__i386__) && defined(__SSE2__)
#define SIMPSON_BITS_IN_SSE 1
#include <emmintrin.h>
#endif

namespace float_bits {

// Returns the bits of x.
inline std::uint64_t bits_of(double x)
{
    return std::bit_cast<std::uint64_t>(x);
}

// Returns the double whose bits are b.
inline double double_of(std::uint64_t b)
{
    return std::bit_cast<double>(b);
}

#if defined(SIMPSON_BITS_IN_SSE)
// Returns the SSE register of d's bits, built from its two halves without a store.
inline __m128i sse_of(std::uint64_t d)
{
    return _mm_set_epi32(0, 0, static_cast<int>(d >> 32), static_cast<int>(d));
}
#endif

// Returns the double whose bits are those of v plus d, modulo 2^64.
inline double add_bits(double v, std::uint64_t d)
{
#if defined(SIMPSON_BITS_IN_SSE)
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(_mm_set_sd(v)), sse_of(d))));
#else
    return double_of(bits_of(v) + d);
#endif
}

// Returns the double whose bits are those of v exclusive-or d.
inline double xor_bits(double v, std::uint64_t d)
{
#if defined(SIMPSON_BITS_IN_SSE)
    return _mm_cvtsd_f64(_mm_xor_pd(_mm_set_sd(v), _mm_castsi128_pd(sse_of(d))));
#else
    return double_of(bits_of(v) ^ d);
#endif
}

// Returns 2^e; needs -1022 <= e <= 1023.
inline double pow2(int e)
{
    return double_of(static_cast<std::uint64_t>(e + 1023) << 52);
}

}  // namespace float_bits
