// Owns unsigned fixed-point arithmetic on 32-bit limbs, for the accurate paths of exp and sin.
//
// Where the binary point sits is the caller's convention; every operation truncates.
#pragma once

#include <cstdint>

namespace fixed_point {

// The value sum w[i] 2^(32 i) times the caller's scale, least significant limb first.
template <int N>
struct Limbs {
    std::uint32_t w[N];
};

// Returns a * b shifted down by kDropped limbs (the dropped ones truncated); needs the product
// below 2^(32 (N + kDropped)).
template <int kDropped, int N>
Limbs<N> mul(const Limbs<N>& a, const Limbs<N>& b)
{
    static_assert(0 <= kDropped && kDropped <= N);
    std::uint32_t p[2 * N] = {};
    for (int i = 0; i < N; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < N; ++j) {
            std::uint64_t t = static_cast<std::uint64_t>(a.w[i]) * b.w[j] + p[i + j] + carry;
            p[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        p[i + N] = static_cast<std::uint32_t>(carry);
    }
    Limbs<N> r;
    for (int i = 0; i < N; ++i) {
        r.w[i] = p[i + kDropped];
    }
    return r;
}

// Returns a + b modulo 2^(32 N); carry_out, when given, receives the carry out of the top limb.
template <int N>
Limbs<N> add(const Limbs<N>& a, const Limbs<N>& b, std::uint32_t* carry_out = nullptr)
{
    Limbs<N> r;
    std::uint64_t carry = 0;
    for (int i = 0; i < N; ++i) {
        std::uint64_t t = static_cast<std::uint64_t>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    if (carry_out != nullptr) {
        *carry_out = static_cast<std::uint32_t>(carry);
    }
    return r;
}

// Returns a - b modulo 2^(32 N); borrow_out, when given, receives the borrow out of the top limb.
template <int N>
Limbs<N> sub(const Limbs<N>& a, const Limbs<N>& b, std::uint32_t* borrow_out = nullptr)
{
    Limbs<N> r;
    std::uint64_t borrow = 0;
    for (int i = 0; i < N; ++i) {
        std::uint64_t t = static_cast<std::uint64_t>(a.w[i]) - b.w[i] - borrow;
        r.w[i] = static_cast<std::uint32_t>(t);
        borrow = (t >> 32) & 1;
    }
    if (borrow_out != nullptr) {
        *borrow_out = static_cast<std::uint32_t>(borrow);
    }
    return r;
}

// Returns a / d truncated, for 0 < d.
template <int N>
constexpr Limbs<N> div_small(const Limbs<N>& a, std::uint32_t d)
{
    Limbs<N> r{};
    std::uint64_t rem = 0;
    for (int i = N - 1; i >= 0; --i) {
        std::uint64_t cur = (rem << 32) | a.w[i];
        r.w[i] = static_cast<std::uint32_t>(cur / d);
        rem = cur % d;
    }
    return r;
}

// Returns whether a is zero.
template <int N>
bool is_zero(const Limbs<N>& a)
{
    std::uint32_t any = 0;
    for (std::uint32_t v : a.w) {
        any |= v;
    }
    return any == 0;
}

}  // namespace fixed_point
