// Bit access to doubles for the correctly rounded exp and sin: their bits as an integer and back.
#pragma once

#include <bit>
#include <cstdint>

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

// Returns 2^e; needs -1022 <= e <= 1023.
inline double pow2(int e)
{
    return double_of(static_cast<std::uint64_t>(e + 1023) << 52);
}

}  // namespace float_bits
