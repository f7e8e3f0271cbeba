// Owns the 64 x 64 -> 128-bit product, shared by the math library's reductions and the number conversions.
#pragma once

#include <cstdint>

// An unsigned 128-bit number as two halves.
struct UInt128 {
    std::uint64_t hi;
    std::uint64_t lo;
};

// Returns a * b, built from four 32 x 32 -> 64-bit products, as on targets without a 128-bit type.
inline UInt128 multiply_64x64_portable(std::uint64_t a, std::uint64_t b)
{
    constexpr std::uint64_t low32 = 0xFFFFFFFFu;
    std::uint64_t a0 = a & low32, a1 = a >> 32;
    std::uint64_t b0 = b & low32, b1 = b >> 32;
    std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    std::uint64_t mid = (p00 >> 32) + (p01 & low32) + (p10 & low32);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32), (mid << 32) | (p00 & low32)};
}

// Returns a * b, through the compiler's 128-bit type where there is one (64-bit targets).
inline UInt128 multiply_64x64(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ using U128 = unsigned __int128;
    U128 p = static_cast<U128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return multiply_64x64_portable(a, b);
#endif
}
