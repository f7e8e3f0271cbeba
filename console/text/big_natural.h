// Owns fixed-size unsigned big integers in base 2^32 for the exact decimal conversions.
#pragma once

#include <cstddef>
#include <cstdint>

// An unsigned integer in base 2^32, least significant limb first, with room for Limbs limbs.
template <std::size_t Limbs>
struct BigNat {
    std::uint32_t limb[Limbs];
    std::size_t len;  // limbs in use; the top one is non-zero (0 for the number 0)
};

inline constexpr std::uint32_t pow5_13 = 1220703125;  // 5^13, the largest power of 5 below 2^32

// Sets n to n * f + add; the caller guarantees the result fits.
template <std::size_t Limbs>
void multiply_add(BigNat<Limbs>& n, std::uint32_t f, std::uint32_t add)
{
    std::uint64_t carry = add;
    for (std::size_t i = 0; i < n.len; ++i) {
        std::uint64_t t = std::uint64_t{n.limb[i]} * f + carry;
        n.limb[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry != 0)
        n.limb[n.len++] = static_cast<std::uint32_t>(carry);
}

// Multiplies n by 5^k, k >= 0; the caller guarantees the result fits.
template <std::size_t Limbs>
void multiply_pow5(BigNat<Limbs>& n, int k)
{
    for (; k >= 13; k -= 13)
        multiply_add(n, pow5_13, 0);
    std::uint32_t rest = 1;
    for (; k > 0; --k)
        rest *= 5;
    multiply_add(n, rest, 0);
}

// Multiplies n by 2^s, s >= 0; the caller guarantees the result fits with one spare limb above.
template <std::size_t Limbs>
void shift_left(BigNat<Limbs>& n, int s)
{
    if (n.len == 0 || s == 0)
        return;
    std::size_t words = static_cast<std::size_t>(s) / 32;
    unsigned bits = static_cast<unsigned>(s) % 32;
    std::size_t len = n.len + words + 1;
    for (std::size_t i = len; i-- > words;) {
        std::size_t src = i - words;
        std::uint32_t hi = src < n.len ? n.limb[src] : 0;
        std::uint32_t lo = src >= 1 && src - 1 < n.len ? n.limb[src - 1] : 0;
        n.limb[i] = bits == 0 ? hi : (hi << bits) | (lo >> (32 - bits));
    }
    for (std::size_t i = 0; i < words; ++i)
        n.limb[i] = 0;
    while (len > 0 && n.limb[len - 1] == 0)
        --len;
    n.len = len;
}

// Divides n by d (non-zero) in place and returns the remainder.
template <std::size_t Limbs>
std::uint32_t divide_small(BigNat<Limbs>& n, std::uint32_t d)
{
    std::uint64_t rem = 0;
    for (std::size_t i = n.len; i-- > 0;) {
        std::uint64_t t = (rem << 32) | n.limb[i];
        n.limb[i] = static_cast<std::uint32_t>(t / d);
        rem = t % d;
    }
    while (n.len > 0 && n.limb[n.len - 1] == 0)
        --n.len;
    return static_cast<std::uint32_t>(rem);
}
