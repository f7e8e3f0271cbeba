// The 64 x 64 -> 128-bit product that the sine's reduction and the number conversions share.
#include "arith/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ios>
#include <random>

namespace {

// The 64 x 64 -> 128-bit product as 32-bit targets compute it, against products
// known exactly and against the compiler's 128-bit integers where the target has them.
TEST(WideProduct, PortableFormIsExact)
{
    struct Case {
        std::uint64_t a;
        std::uint64_t b;
        std::uint64_t hi;
        std::uint64_t lo;
    };
    const Case cases[] = {
        {0, ~0ull, 0, 0},
        {1, ~0ull, 0, ~0ull},
        {~0ull, ~0ull, ~0ull - 1, 1},
        {0xffffffffull, 0xffffffffull, 0, 0xfffffffe00000001ull},
        {1ull << 63, 2, 1, 0},
        {0x001fffffffffffffull, ~0ull, 0x1ffffffffffffeull, 0xffe0000000000001ull},
        {0x100000001ull, 0x100000001ull, 1, 0x0000000200000001ull},
    };
    for (const Case& c : cases) {
        UInt128 p = multiply_64x64_portable(c.a, c.b);
        EXPECT_EQ(p.hi, c.hi) << std::hex << c.a << " * " << c.b;
        EXPECT_EQ(p.lo, c.lo) << std::hex << c.a << " * " << c.b;
    }
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 U128;
    std::mt19937_64 rng(10);
    for (int i = 0; i < 100000; ++i) {
        std::uint64_t a = rng() >> (rng() % 64);
        std::uint64_t b = rng() >> (rng() % 64);
        U128 want = static_cast<U128>(a) * b;
        UInt128 p = multiply_64x64_portable(a, b);
        ASSERT_EQ(p.hi, static_cast<std::uint64_t>(want >> 64)) << std::hex << a << " * " << b;
        ASSERT_EQ(p.lo, static_cast<std::uint64_t>(want)) << std::hex << a << " * " << b;
    }
#endif
}

}  // namespace
