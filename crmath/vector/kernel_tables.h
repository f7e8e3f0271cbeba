// Owns the tables and constants of the vector kernels (kernels.inc), shared by every instruction set.
//
// tests/crmath/tables_test.cpp recomputes the tables of sin(j pi/16) and of 2^(a/16), 2^(b/256)
// with MPFR from the definitions below, bit for bit.
#pragma once

#include "crmath/double_double.h"
#include "crmath/exp/cr_exp_tables.h"

#include <array>
#include <cstddef>

namespace vector_tables {

// The constants of sin_bracket, computed at 400 bits and rounded to nearest: 16/pi; pi/16 = c1 +
// c2; the cosine series' coefficients in hz = -r^2/2, 2^(m+2)/(2m+4)!; S and C by k mod 16 as
// pairs hi + lo (hi rounded, lo the rest rounded): sin(j pi/16), cos(j pi/16) for j < 8, then
// cos(j pi/16), -sin(j pi/16).
// kSinA0..kSinA3: the cubic in hz closest in relative error (Remez, 300 bits) to (sin r - r) /
// (r hz) = 1/3 + hz/30 + 2^3 hz^2/7! + .. on -H <= hz <= 0, H = ((pi/32) (1 + 2^-20))^2/2 =
// 0.0048192, then rounded to nearest. Its levelled error is 1.01e-17 = 2^-56.5; with the rounded
// coefficients the relative error, measured at 2 10^5 even points of the interval at 300 bits, is
// at most 5.56e-17 = 2^-54.0 (the rounding of 1/3, at hz = 0). The Taylor cubic would leave
// 2^5 hz^4/11! out, up to 2^-49.5 relative.
inline constexpr double kSinInvPi16 = 0x1.45f306dc9c883p+2;
inline constexpr double kSinPi16C1 = 0x1.921fb54442d18p-3;
inline constexpr double kSinPi16C2 = 0x1.1a62633145c07p-57;
inline constexpr double kSinA0 = 0x1.5555555555555p-2;
inline constexpr double kSinA1 = 0x1.1111111110470p-5;
inline constexpr double kSinA2 = 0x1.a01a0139c09d5p-10;
inline constexpr double kSinA3 = 0x1.71cda2c6d6283p-15;
inline constexpr double kCosB0 = 0x1.5555555555555p-3;  // 1/6
inline constexpr double kCosB1 = 0x1.6c16c16c16c17p-7;  // 1/90
inline constexpr double kCosB2 = 0x1.a01a01a01a01ap-12;
inline constexpr double kCosB3 = 0x1.27e4fb7789f5cp-17;
alignas(64) inline constexpr double kSinPi16Sh[16] = {
    0x0.0p+0,             0x1.8f8b83c69a60bp-3, 0x1.87de2a6aea963p-2, 0x1.1c73b39ae68c8p-1,
    0x1.6a09e667f3bcdp-1, 0x1.a9b66290ea1a3p-1, 0x1.d906bcf328d46p-1, 0x1.f6297cff75cb0p-1,
    0x1.0000000000000p+0, 0x1.f6297cff75cb0p-1, 0x1.d906bcf328d46p-1, 0x1.a9b66290ea1a3p-1,
    0x1.6a09e667f3bcdp-1, 0x1.1c73b39ae68c8p-1, 0x1.87de2a6aea963p-2, 0x1.8f8b83c69a60bp-3};
alignas(64) inline constexpr double kSinPi16Sl[16] = {
    0x0.0p+0,               -0x1.26d19b9ff8d82p-57, -0x1.72cedd3d5a610p-57, 0x1.b25dd267f6600p-55,
    -0x1.bdd3413b26456p-55, 0x1.9f630e8b6dac8p-60,  0x1.457e610231ac2p-56,  0x1.562172a361fd3p-56,
    0x0.0p+0,               0x1.562172a361fd3p-56,  0x1.457e610231ac2p-56,  0x1.9f630e8b6dac8p-60,
    -0x1.bdd3413b26456p-55, 0x1.b25dd267f6600p-55,  -0x1.72cedd3d5a610p-57, -0x1.26d19b9ff8d82p-57};
alignas(64) inline constexpr double kSinPi16Ch[16] = {
    0x1.0000000000000p+0,  0x1.f6297cff75cb0p-1,  0x1.d906bcf328d46p-1,  0x1.a9b66290ea1a3p-1,
    0x1.6a09e667f3bcdp-1,  0x1.1c73b39ae68c8p-1,  0x1.87de2a6aea963p-2,  0x1.8f8b83c69a60bp-3,
    0x0.0p+0,              -0x1.8f8b83c69a60bp-3, -0x1.87de2a6aea963p-2, -0x1.1c73b39ae68c8p-1,
    -0x1.6a09e667f3bcdp-1, -0x1.a9b66290ea1a3p-1, -0x1.d906bcf328d46p-1, -0x1.f6297cff75cb0p-1};
alignas(64) inline constexpr double kSinPi16Cl[16] = {
    0x0.0p+0,               0x1.562172a361fd3p-56,  0x1.457e610231ac2p-56,  0x1.9f630e8b6dac8p-60,
    -0x1.bdd3413b26456p-55, 0x1.b25dd267f6600p-55,  -0x1.72cedd3d5a610p-57, -0x1.26d19b9ff8d82p-57,
    0x0.0p+0,               0x1.26d19b9ff8d82p-57,  0x1.72cedd3d5a610p-57,  -0x1.b25dd267f6600p-55,
    0x1.bdd3413b26456p-55,  -0x1.9f630e8b6dac8p-60, -0x1.457e610231ac2p-56, -0x1.562172a361fd3p-56};

// The AVX2 sine's tables: kSinPi16Sh and kSinPi16Ch side by side, and kSinPi16Sl and kSinPi16Cl,
// {a[k], b[k]} the pair of entry k, so that one 16-byte load reads both.
constexpr std::array<double, 32> side_by_side(const double (&a)[16], const double (&b)[16])
{
    std::array<double, 32> r = {};
    for (std::size_t k = 0; k < 16; ++k) {
        r[2 * k] = a[k];
        r[2 * k + 1] = b[k];
    }
    return r;
}
alignas(64) inline constexpr std::array<double, 32> kSinPi16ShCh = side_by_side(kSinPi16Sh, kSinPi16Ch);
alignas(64) inline constexpr std::array<double, 32> kSinPi16SlCl = side_by_side(kSinPi16Sl, kSinPi16Cl);

// The AVX-512 exp2_split's tables.
// 2^(a/16) and 2^(b/256) for a, b < 16 as heads and relative tails: head = the value rounded to a
// multiple of 2^-16, tail = (value - head) / head rounded to nearest, so that value = head (1 + t)
// with |tail - t| <= 2^-71 (|t| < 2^-17).
alignas(64) inline constexpr double kExp2CoarseHead[16] = {
    0x1p+0,      0x1.0b56p+0, 0x1.172cp+0, 0x1.2388p+0, 0x1.307p+0,  0x1.3deap+0, 0x1.4bfep+0, 0x1.5abp+0,
    0x1.6a0ap+0, 0x1.7a11p+0, 0x1.8acep+0, 0x1.9c49p+0, 0x1.ae8ap+0, 0x1.c19ap+0, 0x1.d582p+0, 0x1.ea4bp+0};
alignas(64) inline constexpr double kExp2CoarseTail[16] = {
    0x0p+0,                 -0x1.d033765c6bad3p-18, -0x1.c7a2bcb49f6a3p-18, -0x1.38f327d2e87b3p-18,
    -0x1.a5f74e14c437p-20,  0x1.4487998235a0bp-18,  -0x1.fe00b210d5f9cp-19, 0x1.73a91cb08bb4bp-18,
    -0x1.218fe14b69063p-20, 0x1.81efa935a0bf9p-19,  0x1.b47121649604bp-19,  0x1.e0271f0ca7fdfp-21,
    -0x1.e843fa028b8d3p-23, -0x1.2d5868a159716p-19, -0x1.f2179a5645776p-19, -0x1.85f631265c9e7p-23};
alignas(64) inline constexpr double kExp2FineHead[16] = {
    0x1p+0,      0x1.00b2p+0, 0x1.0164p+0, 0x1.0217p+0, 0x1.02cap+0, 0x1.037dp+0, 0x1.0431p+0, 0x1.04e6p+0,
    0x1.059bp+0, 0x1.0651p+0, 0x1.0707p+0, 0x1.07bdp+0, 0x1.0874p+0, 0x1.092cp+0, 0x1.09e4p+0, 0x1.0a9cp+0};
alignas(64) inline constexpr double kExp2FineTail[16] = {
    0x0p+0,                 -0x1.408a708e07bap-18,  -0x1.2964d62b74cf4p-19, -0x1.f6d665520aeacp-18,
    -0x1.6c69c0f39cf07p-18, 0x1.07ebcd6780a15p-18,  0x1.740459a570ee9p-18,  -0x1.14c78d20605a2p-21,
    0x1.9d1f4c76d7a4cp-21,  -0x1.7347cf87fbddap-18, -0x1.2d436d726f1e1p-18, 0x1.030833965730ep-18,
    0x1.3bb0d430597c7p-18,  -0x1.f78f6112089aap-20, -0x1.29b86892726a8p-20, 0x1.d368e18d53869p-18};

// The AVX2 exp2_split's table.
// cr_exp's table of 2^(j/256) = hi + lo with the tails made relative: {hi, lo / hi rounded}.
constexpr std::array<dd::DD, 256> relative_tails(const dd::DD (&table)[256])
{
    std::array<dd::DD, 256> r = {};
    for (std::size_t j = 0; j < 256; ++j)
        r[j] = {table[j].hi, table[j].lo / table[j].hi};
    return r;
}
alignas(64) inline constexpr std::array<dd::DD, 256> kExp2Relative = relative_tails(cr_exp_tables::kExp2Table);
// The AVX2 lookup reads it as pairs (hi, lo) 16 bytes apart.
static_assert(sizeof(dd::DD) == 2 * sizeof(double));

}  // namespace vector_tables
