#include "integration/cr_exp_internal.h"
#include "integration/double_double.h"
#include "integration/fixed_point.h"
#include "integration/integration.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// exp(x) = 2^e * 2^(j/256) * exp(d), rounded once to the nearest double.
//
// The fast path evaluates that product in double-double arithmetic with a known error bound and
// keeps its result when the whole error interval rounds to one double. The rare rest goes to an
// accurate path in 224-bit fixed point whose error (below 2^-205 relative) is far below the
// distance of any exp(x) to a rounding boundary: the hardest known arguments need about 2^-113
// relative, and exp(x) of a nonzero double is never a midpoint itself.

namespace {

std::uint64_t bits_of(double x)
{
    return std::bit_cast<std::uint64_t>(x);
}

double double_of(std::uint64_t b)
{
    return std::bit_cast<double>(b);
}

// Returns 2^e; needs -1022 <= e <= 1023.
double pow2(int e)
{
    return double_of(static_cast<std::uint64_t>(e + 1023) << 52);
}

// Returns v * 2^e exactly; needs v an integer below 2^54, |e| <= 1100 and the product a double.
double scale_exact(double v, int e)
{
    int e1 = e / 2;
    return v * pow2(e1) * pow2(e - e1);
}

// Arguments outside the fast range: NaN, |x| < 2^-54 and |x| >= 708 (see cr_exp).
constexpr std::uint64_t kTinyBits = 0x3c90000000000000;       // 2^-54
constexpr std::uint64_t kMainEndBits = 0x4086200000000000;    // 708
// The thresholds, checked with MPFR: exp(x) > 2^1024 (+inf) from kOverflowFrom up, while its
// predecessor gives 0x1.fffffffffff2ap+1023; exp(x) < 2^-1075 (+0) from kZeroUpTo down, while its
// successor gives 2^-1074; exp(x) >= 2^-1022 (normal) from kNormalFrom up.
constexpr double kOverflowFrom = 0x1.62e42fefa39fp+9;
constexpr double kZeroUpTo = -0x1.74910d52d3052p+9;
constexpr double kNormalFrom = -0x1.6232bdd7abcd2p+9;

// ---------------------------------------------------------------------------------------------
// Accurate path: unsigned fixed point with 32-bit limbs, value = sum w[i] * 2^(32 * (i - 7)),
// so w[7] is the integer part and w[0..6] are 224 fraction bits. Every operation truncates.

constexpr int kLimbs = 8;
constexpr int kFracLimbs = 7;

using Wide = fixed_point::Limbs<kLimbs>;  // add, sub, div_small, is_zero: fixed_point.h

// Returns a * b truncated to 224 fraction bits; needs a * b < 2^32.
constexpr auto mul = fixed_point::mul<kFracLimbs, kLimbs>;

// ln 2 truncated to 224 fraction bits (generated once with MPFR, mpfr_const_log2 rounded toward
// zero, then taken 32 bits at a time).
constexpr Wide kLn2 = {{0x8a0d175b, 0x7298b62d, 0x40f34326, 0x03f2f6af, 0xc9e3b398, 0xd1cf79ab,
                        0xb17217f7, 0x00000000}};

// Returns |x| exactly; needs 2^-54 <= |x| < 2^10, whose bits all lie between 2^9 and 2^-106.
Wide wide_from_abs(double x)
{
    std::uint64_t b = bits_of(x) & 0x7fffffffffffffff;
    std::uint64_t m = (b & 0x000fffffffffffff) | 0x0010000000000000;
    int pos = static_cast<int>(b >> 52) - 1075 + 32 * kFracLimbs;  // weight of m's lowest bit
    int i = pos / 32;
    int s = pos % 32;
    std::uint64_t low = m << s;
    std::uint64_t high = s == 0 ? 0 : m >> (64 - s);
    Wide r = {};
    r.w[i] = static_cast<std::uint32_t>(low);
    r.w[i + 1] = static_cast<std::uint32_t>(low >> 32);
    r.w[i + 2] = static_cast<std::uint32_t>(high);  // i <= 5 for |x| < 2^10
    return r;
}

// Returns a * m; needs the product below 2^32.
Wide mul_small(const Wide& a, std::uint32_t m)
{
    Wide r;
    std::uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        std::uint64_t cur = static_cast<std::uint64_t>(a.w[i]) * m + carry;
        r.w[i] = static_cast<std::uint32_t>(cur);
        carry = cur >> 32;
    }
    return r;
}

// Returns a / 256 truncated.
Wide div256(const Wide& a)
{
    Wide r;
    for (int i = 0; i < kLimbs; ++i) {
        std::uint32_t next = i + 1 < kLimbs ? a.w[i + 1] : 0;
        r.w[i] = (a.w[i] >> 8) | (next << 24);
    }
    return r;
}

// Returns whether a < b.
bool less(const Wide& a, const Wide& b)
{
    for (int i = kLimbs - 1; i >= 0; --i) {
        if (a.w[i] != b.w[i]) {
            return a.w[i] < b.w[i];
        }
    }
    return false;
}

// Returns exp(s) for |s| = a <= 2^-9.5 with the sign given by negative, from its Taylor series.
// Each term t_m = t_(m-1) * a / m is truncated twice (error < 2 * 2^-224, and an earlier error
// shrinks by a / m < 2^-9.5 per step), so every term is within 2.01 * 2^-224 of a^m / m!; the
// series stops at the first term that truncates to zero (after about 20), after which the true
// terms sum to less than 2^-224. With at most 40 terms the result is within 2^-217 of exp(s).
Wide exp_small(const Wide& a, bool negative)
{
    Wide pos = {};
    pos.w[kFracLimbs] = 1;
    Wide neg = {};
    Wide term = pos;
    for (std::uint32_t m = 1; m <= 40; ++m) {
        term = div_small(mul(term, a), m);
        if (is_zero(term)) {
            break;
        }
        if (negative && (m & 1) != 0) {
            neg = add(neg, term);
        } else {
            pos = add(pos, term);
        }
    }
    return sub(pos, neg);
}

// Rounds y * 2^n to the nearest double, at the subnormal quantum 2^-1074 where the result is
// below 2^-1022; needs 1/2 <= y < 2, y * 2^n > 2^-1075 and below the overflow threshold.
// A midpoint (all dropped bits exactly 100...0) never occurs: the caller's error is far below the
// distance of exp(x) to any midpoint, so the sticky bits below the round bit decide.
double round_wide(const Wide& y, int n)
{
    std::uint64_t top = (static_cast<std::uint64_t>(y.w[7]) << 63) |
                        (static_cast<std::uint64_t>(y.w[6]) << 31) | (y.w[5] >> 1);
    bool sticky = (y.w[5] & 1) != 0;
    for (int i = 0; i < 5; ++i) {
        sticky = sticky || y.w[i] != 0;
    }
    // top holds y in units of 2^-63; p is the exponent of the quantum in units of y.
    int lead = y.w[7] != 0 ? 0 : -1;
    int p = lead - 52;
    if (p < -1074 - n) {
        p = -1074 - n;
    }
    int dropped = p + 63;  // between 10 and 64
    std::uint64_t m;
    std::uint64_t rest;
    std::uint64_t half;
    if (dropped >= 64) {
        m = 0;
        rest = top;
        half = std::uint64_t{1} << 63;
    } else {
        m = top >> dropped;
        rest = top & ((std::uint64_t{1} << dropped) - 1);
        half = std::uint64_t{1} << (dropped - 1);
    }
    if (rest > half || (rest == half && sticky)) {
        ++m;
    }
    return scale_exact(static_cast<double>(m), p + n);
}

// Returns exp(x) correctly rounded; needs 2^-54 <= |x| and kZeroUpTo < x < kOverflowFrom.
// x = n ln2 + r with |r| <= ln2 / 2 + 2^-40, computed exactly but for n times the truncation of
// ln 2 (|n| <= 1075, so below 2^-213.9); exp(r) = exp(r / 256)^256, where the 8 squarings
// multiply the relative error of exp(r / 256) (below 2^-216.9, the shift included) by 256 and
// add below 2^-222.5 each (so below 2^-214 in all): the result is within 2^-208 relative of
// exp(x), against the 2^-113 that the hardest known arguments need (2^-158 for |x| < 2^-30).
double exp_accurate(double x)
{
    constexpr double kInvLn2 = 0x1.71547652b82fep+0;  // 1 / ln 2 rounded to nearest
    int n = static_cast<int>(std::floor(x * kInvLn2 + 0.5));
    std::uint32_t un = static_cast<std::uint32_t>(n < 0 ? -n : n);
    Wide ax = wide_from_abs(x);
    Wide an = mul_small(kLn2, un);
    // r = x - n ln 2: x and n have the same sign, so |r| = | |x| - |n| ln 2 |.
    bool x_above = !less(ax, an);
    Wide ar = x_above ? sub(ax, an) : sub(an, ax);
    bool r_negative = (x < 0) == x_above;
    Wide y = exp_small(div256(ar), r_negative);
    for (int i = 0; i < 8; ++i) {
        y = mul(y, y);
    }
    return round_wide(y, n);
}

// ---------------------------------------------------------------------------------------------
// Fast path.

// 2^(j/256) for j = 0..255 as hi + lo: hi = 2^(j/256) rounded to 21 significant bits, so that
// hi times a 23-bit number is exact; lo = the rest rounded to nearest, below 2^-21, so
// |hi + lo - 2^(j/256)| <= 2^-75. Generated once with MPFR at 600 bits.
constexpr dd::DD kExp2Table[256] = {
    {0x1p+0, 0x0p+0},
    {0x1.00b1bp+0, -0x1.6950d04a7b595p-26},
    {0x1.0163ep+0, -0x1.5813332a49ed6p-22},
    {0x1.02168p+0, 0x1.43b0280da819ep-24},
    {0x1.02c9ap+0, 0x1.f3bc0307737bep-23},
    {0x1.037d4p+0, 0x1.708dde6055a04p-23},
    {0x1.04316p+0, -0x1.791807b428c7p-24},
    {0x1.04e5fp+0, 0x1.cbd952c4a61bdp-22},
    {0x1.059b1p+0, -0x1.6753d45e28c1dp-23},
    {0x1.0650ap+0, 0x1.c783f1151a425p-25},
    {0x1.0706bp+0, 0x1.4eefb6ee36e2p-23},
    {0x1.07bd4p+0, 0x1.5b9541b132334p-23},
    {0x1.08745p+0, 0x1.8759bc808c35fp-24},
    {0x1.092bep+0, -0x1.333f040b4031cp-25},
    {0x1.09e3fp+0, -0x1.a9c863e5d6f1p-23},
    {0x1.0a9c8p+0, -0x1.93831b9b5174ap-22},
    {0x1.0b558p+0, 0x1.b3e6243d8a62ep-22},
    {0x1.0c0f1p+0, 0x1.1791b2154f989p-22},
    {0x1.0cc92p+0, 0x1.5b923fba03db8p-23},
    {0x1.0d83bp+0, 0x1.19caef5c87d64p-23},
    {0x1.0e3ecp+0, 0x1.969e8d10103a1p-23},
    {0x1.0efa5p+0, 0x1.7f7ea712b6246p-22},
    {0x1.0fb67p+0, -0x1.4004b3943737ep-22},
    {0x1.1073p+0, 0x1.46b919f1d46ebp-23},
    {0x1.11302p+0, -0x1.7f6d257ad8a2p-23},
    {0x1.11edcp+0, -0x1.52875529ca455p-22},
    {0x1.12abep+0, -0x1.fc9e71a0236a3p-23},
    {0x1.136a8p+0, 0x1.4f204aaf477b8p-24},
    {0x1.1429bp+0, -0x1.455b488132fcp-22},
    {0x1.14e96p+0, -0x1.b2c33b48dc8f4p-22},
    {0x1.15a99p+0, -0x1.bad38d76dbf95p-23},
    {0x1.166a4p+0, 0x1.51c70f0818f24p-22},
    {0x1.172b8p+0, 0x1.e3ea8bd6e6fbep-23},
    {0x1.17ed5p+0, -0x1.e5a910ffbd87p-22},
    {0x1.18af9p+0, 0x1.c4646f4dddfb8p-23},
    {0x1.19726p+0, 0x1.60dd74bd4aadep-22},
    {0x1.1a35cp+0, -0x1.490348ac34967p-24},
    {0x1.1af9ap+0, -0x1.fb1d78e8407a6p-26},
    {0x1.1bbe1p+0, -0x1.efee8cb195386p-22},
    {0x1.1c83p+0, -0x1.ab5f8e52ff688p-22},
    {0x1.1d487p+0, 0x1.8b45cd53c02dcp-23},
    {0x1.1e0e7p+0, 0x1.7ad1009a90228p-22},
    {0x1.1ed5p+0, 0x1.17e6c8e5c40dp-23},
    {0x1.1f9c2p+0, -0x1.ef1cc6cdbf525p-22},
    {0x1.2063cp+0, -0x1.de75cca711c45p-22},
    {0x1.212bep+0, 0x1.abc540ca6b25ap-23},
    {0x1.21f4ap+0, -0x1.ba088da76ab41p-22},
    {0x1.22bdep+0, -0x1.761bb4bb16582p-22},
    {0x1.2387ap+0, 0x1.b9d588e19b07fp-22},
    {0x1.2452p+0, -0x1.1f7afd729819bp-26},
    {0x1.251cep+0, 0x1.3eca98fcd60abp-22},
    {0x1.25e85p+0, 0x1.c47b39d53e1a2p-22},
    {0x1.26b45p+0, 0x1.9789f37495e9ap-22},
    {0x1.2780ep+0, 0x1.a0eef94bc0cf8p-23},
    {0x1.284ep+0, -0x1.e0a9c7f6930eap-24},
    {0x1.291bap+0, 0x1.d646edbf699c7p-22},
    {0x1.29e9ep+0, -0x1.5c0423da7b45dp-25},
    {0x1.2ab8ap+0, 0x1.9b443c4a6a8bdp-22},
    {0x1.2b88p+0, -0x1.79293380110aep-23},
    {0x1.2c57ep+0, 0x1.cbb8d9755fd75p-23},
    {0x1.2d286p+0, -0x1.646ff3d2ffdb9p-22},
    {0x1.2df96p+0, 0x1.f641589745b4p-24},
    {0x1.2ecbp+0, -0x1.5b0742a7b8d7cp-22},
    {0x1.2f9d2p+0, 0x1.2af621abd5875p-22},
    {0x1.306fep+0, 0x1.4636e2a5bd1abp-25},
    {0x1.31433p+0, -0x1.2114d02cd4cb8p-24},
    {0x1.32171p+0, -0x1.d993e76563187p-27},
    {0x1.32eb8p+0, 0x1.dd47518c7743p-23},
    {0x1.33c09p+0, -0x1.366fa402cd8dep-22},
    {0x1.34962p+0, 0x1.9b8fe8b3652c5p-22},
    {0x1.356c5p+0, 0x1.7e4a7fc325189p-22},
    {0x1.36432p+0, -0x1.7485df14e18a2p-22},
    {0x1.371a7p+0, 0x1.b9d54e5538a2bp-23},
    {0x1.37f26p+0, 0x1.18f3aa4cc146bp-23},
    {0x1.38caep+0, 0x1.b417619616a73p-22},
    {0x1.39a4p+0, 0x1.b7140ee995968p-24},
    {0x1.3a7dbp+0, 0x1.a72cffb750de5p-23},
    {0x1.3b58p+0, -0x1.004e4c2eab399p-22},
    {0x1.3c32ep+0, -0x1.e762b8dbdfffp-23},
    {0x1.3d0e5p+0, 0x1.13b785cc7fa34p-22},
    {0x1.3dea6p+0, 0x1.3048d088d6d05p-22},
    {0x1.3ec71p+0, -0x1.071d7459af663p-23},
    {0x1.3fa45p+0, 0x1.2b2006e82fdcp-26},
    {0x1.40823p+0, -0x1.e4c2fede42207p-23},
    {0x1.4160ap+0, 0x1.0fb9714fc2193p-23},
    {0x1.423fbp+0, 0x1.384a344cf73a4p-23},
    {0x1.431f6p+0, -0x1.357abb491c7dep-23},
    {0x1.43ffap+0, 0x1.fc25cea1880bfp-23},
    {0x1.44e08p+0, 0x1.818624b40c4dcp-22},
    {0x1.45c2p+0, 0x1.0a9f48c7cf37dp-22},
    {0x1.46a42p+0, -0x1.2e2ffa88daed1p-24},
    {0x1.4786dp+0, 0x1.9a2cc8da3df0fp-22},
    {0x1.486a3p+0, -0x1.28fb0cbfb0f97p-22},
    {0x1.494e2p+0, -0x1.e6d512e276513p-24},
    {0x1.4a32bp+0, -0x1.e50584331a4e8p-25},
    {0x1.4b17ep+0, -0x1.5924829224b71p-24},
    {0x1.4bfdbp+0, -0x1.564eaec715e34p-23},
    {0x1.4ce42p+0, -0x1.1fa0fbaefa1d7p-22},
    {0x1.4dcb3p+0, -0x1.98088bca71324p-22},
    {0x1.4eb2ep+0, -0x1.f89d50055257dp-22},
    {0x1.4f9b2p+0, 0x1.da74b29ab4cf6p-22},
    {0x1.50841p+0, 0x1.fd14c7b868927p-22},
    {0x1.516dbp+0, -0x1.74c266f8fbb43p-22},
    {0x1.5257ep+0, -0x1.7c0b1111c998dp-24},
    {0x1.5342bp+0, 0x1.5a753e077c2a1p-22},
    {0x1.542e3p+0, -0x1.612a5b1a1b64cp-25},
    {0x1.551a5p+0, -0x1.ad136f89d689dp-23},
    {0x1.56071p+0, -0x1.10b779721f6dcp-23},
    {0x1.56f47p+0, 0x1.b5a93ed337658p-23},
    {0x1.57e28p+0, -0x1.20e9d98a17319p-23},
    {0x1.58d13p+0, -0x1.5b41c016d6a1fp-23},
    {0x1.59c08p+0, 0x1.3ff83e5d03a62p-23},
    {0x1.5ab08p+0, -0x1.15bd5eb539b68p-23},
    {0x1.5ba12p+0, -0x1.15e17f5b77a15p-26},
    {0x1.5c927p+0, -0x1.d69ae523f8ed4p-22},
    {0x1.5d846p+0, -0x1.bd99d1b5cd6a8p-22},
    {0x1.5e76fp+0, 0x1.5ad21486e9be5p-24},
    {0x1.5f6a3p+0, 0x1.06e75b8661522p-23},
    {0x1.605e2p+0, -0x1.1a248fdd3e243p-22},
    {0x1.6152bp+0, -0x1.932090b86d307p-24},
    {0x1.6247fp+0, -0x1.3f16a9ed383c1p-22},
    {0x1.633ddp+0, 0x1.d1929fd611c43p-24},
    {0x1.64346p+0, 0x1.a66618fe3b7c4p-23},
    {0x1.652bap+0, -0x1.4370496b8f572p-28},
    {0x1.66239p+0, -0x1.f6ab776dbb60ap-22},
    {0x1.671c2p+0, -0x1.c7be6051e8732p-23},
    {0x1.68156p+0, -0x1.5d9ab467bf1d4p-23},
    {0x1.690f5p+0, -0x1.3985ab1f3fda1p-22},
    {0x1.6a09ep+0, 0x1.99fcef32422ccp-22},
    {0x1.6b053p+0, -0x1.62ba307971c2bp-26},
    {0x1.6c012p+0, 0x1.d42f6afbb5daap-22},
    {0x1.6cfddp+0, -0x1.115c4dd470aadp-23},
    {0x1.6dfb2p+0, 0x1.e328d17791071p-23},
    {0x1.6ef93p+0, -0x1.9e9b146d0b975p-22},
    {0x1.6ff7ep+0, -0x1.ab9adf0c1e079p-26},
    {0x1.70f74p+0, 0x1.9bd0ba1c19d64p-22},
    {0x1.71f76p+0, -0x1.713a08c22dc8fp-24},
    {0x1.72f83p+0, -0x1.e454bdd920aap-22},
    {0x1.73f9ap+0, 0x1.229605cef5727p-22},
    {0x1.74fbdp+0, 0x1.aebe5fea08ffbp-23},
    {0x1.75febp+0, 0x1.59099f22fdba7p-22},
    {0x1.77025p+0, -0x1.395247da48789p-22},
    {0x1.78069p+0, 0x1.3f7974fd866b8p-22},
    {0x1.790b9p+0, 0x1.c560e7b269351p-23},
    {0x1.7a114p+0, 0x1.cfac061b5f544p-22},
    {0x1.7b17bp+0, 0x1.2ed9fb520a254p-25},
    {0x1.7c1edp+0, 0x1.30c1327c49334p-28},
    {0x1.7d26ap+0, 0x1.8bfe1bc11bddcp-22},
    {0x1.7e2f3p+0, 0x1.b67a731082e81p-23},
    {0x1.7f388p+0, -0x1.edb8edbc83f89p-22},
    {0x1.80427p+0, 0x1.50f86846d837ap-22},
    {0x1.814d3p+0, -0x1.48bbe49ab9bc9p-22},
    {0x1.8258ap+0, -0x1.9accc7b5d4c1ep-22},
    {0x1.8364cp+0, 0x1.eb941f7666e69p-24},
    {0x1.8471ap+0, 0x1.188f1eb3394bep-22},
    {0x1.857f4p+0, 0x1.79f5b20f9162ep-24},
    {0x1.868dap+0, -0x1.92edb44dfc6f9p-22},
    {0x1.879cbp+0, -0x1.3672de4ea2d28p-23},
    {0x1.88ac8p+0, -0x1.33accb34cd67ap-23},
    {0x1.89bd1p+0, -0x1.6e1e9fc22ac6bp-22},
    {0x1.8ace5p+0, 0x1.08aa836d6e9f1p-22},
    {0x1.8be06p+0, -0x1.14a7a21e134a1p-22},
    {0x1.8cf32p+0, 0x1.6b5448bef2aa2p-24},
    {0x1.8e06ap+0, 0x1.78219b628eeb6p-22},
    {0x1.8f1afp+0, -0x1.9baa2327519f6p-22},
    {0x1.902ffp+0, -0x1.7ebe9bad4da6bp-23},
    {0x1.9145bp+0, 0x1.723ff8b114c37p-25},
    {0x1.925c3p+0, 0x1.4ea8bf8765d5p-22},
    {0x1.93738p+0, -0x1.3cc8e86c2ebf9p-22},
    {0x1.948b8p+0, 0x1.5afcc72623c2ap-23},
    {0x1.95a45p+0, -0x1.a1bd6f88b25bep-23},
    {0x1.96bdep+0, -0x1.96263d341ba59p-22},
    {0x1.97d83p+0, -0x1.8086c6c1d185bp-22},
    {0x1.98f34p+0, -0x1.b85dd5de35425p-24},
    {0x1.9a0f1p+0, 0x1.c3281ee6e8c42p-22},
    {0x1.9b2bbp+0, 0x1.354ff832227b2p-22},
    {0x1.9c492p+0, -0x1.f5703dbf8e0eep-22},
    {0x1.9d674p+0, 0x1.94bb8d4aba505p-24},
    {0x1.9e863p+0, 0x1.9e323231824cap-24},
    {0x1.9fa5fp+0, -0x1.cbe03588a54e7p-22},
    {0x1.a0c66p+0, 0x1.ed779592ca6b7p-22},
    {0x1.a1e7bp+0, -0x1.27147448e679cp-24},
    {0x1.a309cp+0, -0x1.3b5d2cca73e8ep-24},
    {0x1.a42cap+0, -0x1.fee7d4a1aa78p-22},
    {0x1.a5504p+0, -0x1.37076a8dd2f6fp-22},
    {0x1.a674bp+0, -0x1.d42e7eb7d5e15p-22},
    {0x1.a799ep+0, 0x1.330b3586f2dfbp-24},
    {0x1.a8bfep+0, 0x1.4f04b962b0798p-22},
    {0x1.a9e6bp+0, 0x1.55e7f6fd0fac9p-22},
    {0x1.ab0e5p+0, 0x1.09ab75d189c32p-23},
    {0x1.ac36cp+0, -0x1.00b03218fc91ap-22},
    {0x1.ad5ffp+0, 0x1.d1e13ba2fde77p-23},
    {0x1.ae8ap+0, -0x1.9a94b14a85e33p-22},
    {0x1.afb4dp+0, -0x1.9dd0d0152cbfp-24},
    {0x1.b0e07p+0, 0x1.4c6db32c84215p-23},
    {0x1.b20cep+0, 0x1.b26a25494dd02p-22},
    {0x1.b33a3p+0, -0x1.1ec3a8142500cp-22},
    {0x1.b4684p+0, 0x1.5b749b0e089c2p-24},
    {0x1.b5973p+0, -0x1.c86a9b19c71ep-22},
    {0x1.b6c6ep+0, 0x1.4f8e2952551e7p-23},
    {0x1.b7f77p+0, -0x1.a0943722ab09fp-25},
    {0x1.b928dp+0, -0x1.bb16c38db90b3p-25},
    {0x1.ba5bp+0, 0x1.8508324c2065ap-23},
    {0x1.bb8e1p+0, -0x1.2196438407d4bp-22},
    {0x1.bcc1fp+0, -0x1.bed0f8b76e118p-22},
    {0x1.bdf6ap+0, -0x1.e062efc80e131p-23},
    {0x1.bf2c2p+0, 0x1.6f5c782210236p-22},
    {0x1.c0628p+0, 0x1.8506ccf313ad3p-22},
    {0x1.c199cp+0, -0x1.13d56b1eeef9ap-23},
    {0x1.c2d1dp+0, -0x1.302cd6a2dca2cp-23},
    {0x1.c40abp+0, 0x1.7fff41e9b4538p-22},
    {0x1.c5447p+0, 0x1.e3ebec8912f07p-22},
    {0x1.c67f1p+0, 0x1.72be8a5a5109cp-23},
    {0x1.c7ba9p+0, -0x1.d9dcdb34f3b5ep-22},
    {0x1.c8f6ep+0, -0x1.afe4612bb94d1p-22},
    {0x1.ca34p+0, 0x1.5d47136b406a1p-22},
    {0x1.cb721p+0, -0x1.18837cb757e1ap-23},
    {0x1.ccb0fp+0, 0x1.7368b3a716ef8p-23},
    {0x1.cdf0bp+0, 0x1.55770fe7113e2p-22},
    {0x1.cf315p+0, 0x1.6d6eadce5f716p-22},
    {0x1.d072dp+0, 0x1.281e25ee343c9p-22},
    {0x1.d1b53p+0, 0x1.58464b42aac6cp-23},
    {0x1.d2f87p+0, 0x1.01b13e315bc24p-25},
    {0x1.d43c9p+0, -0x1.5355e29b092b1p-24},
    {0x1.d5819p+0, -0x1.1822dbc6d12fdp-23},
    {0x1.d6c77p+0, -0x1.79d192cf805e1p-24},
    {0x1.d80e3p+0, 0x1.6c98397bb84fap-24},
    {0x1.d955dp+0, 0x1.c7fd81d5a052ep-22},
    {0x1.da9e6p+0, 0x1.ed9942b84600dp-27},
    {0x1.dbe7dp+0, -0x1.4e2be75b6ede3p-23},
    {0x1.dd322p+0, -0x1.9fc973f692d44p-25},
    {0x1.de7d5p+0, 0x1.9070195e35aadp-22},
    {0x1.dfc97p+0, 0x1.9bdcdaf5cb465p-23},
    {0x1.e1167p+0, 0x1.ac65f45bb52b6p-22},
    {0x1.e2646p+0, 0x1.4f5a128a12762p-24},
    {0x1.e3b33p+0, 0x1.d8b7708cc16b8p-23},
    {0x1.e502fp+0, -0x1.874c009d8c2edp-24},
    {0x1.e6539p+0, 0x1.233b6bae9c008p-23},
    {0x1.e7a52p+0, -0x1.0e2cdf2d2add3p-26},
    {0x1.e8f79p+0, 0x1.df36dcfeef76bp-22},
    {0x1.ea4bp+0, -0x1.756dbc99e9c23p-22},
    {0x1.eb9f5p+0, -0x1.e60cd646b7cd1p-22},
    {0x1.ecf48p+0, 0x1.6c733f846d819p-23},
    {0x1.ee4abp+0, -0x1.779debbee3972p-22},
    {0x1.efa1cp+0, -0x1.19ea5d888e02ep-24},
    {0x1.f0f9cp+0, 0x1.cb64129b377fep-24},
    {0x1.f252bp+0, 0x1.bb5dd4ba7434bp-23},
    {0x1.f3ac9p+0, 0x1.2375c9cf9a969p-22},
    {0x1.f5076p+0, 0x1.6db915019d3e1p-22},
    {0x1.f6632p+0, 0x1.e62113e1fa37bp-22},
    {0x1.f7bfep+0, -0x1.498d07b1dbb13p-22},
    {0x1.f91d8p+0, 0x1.121e447bb455dp-27},
    {0x1.fa7c2p+0, -0x1.f985bc9f45bd6p-22},
    {0x1.fbdbap+0, 0x1.b496a89f34c46p-23},
    {0x1.fd3c2p+0, 0x1.5c7b8f884baddp-23},
    {0x1.fe9d9p+0, 0x1.aca88f6452981p-22},
};

// The table as two columns, so that one scaled index reaches both halves of an entry.
struct Exp2Columns {
    double hi[256];
    double lo[256];
};

constexpr Exp2Columns columns_of(const dd::DD (&table)[256])
{
    Exp2Columns c = {};
    for (int i = 0; i < 256; ++i) {
        c.hi[i] = table[i].hi;
        c.lo[i] = table[i].lo;
    }
    return c;
}

constexpr Exp2Columns kExp2 = columns_of(kExp2Table);

using cr_exp_internal::Approx;

// Bound on |h + l - exp(x) / 2^e| of exp_approx (derived in exp_parts).
constexpr double kApproxErr = 2.28e-21;

// Bound for the rounding tests: kApproxErr plus 2^-75 for the rounding of tz +- the bound (see
// round_both_ends): 2.3065e-21 < 0x1.6p-69 = 2.329e-21.
constexpr double kFastErr = 0x1.6p-69;

// The fast path must inline into the function built for fused multiply-adds, or std::fma there
// would become a slow library call.
#if defined(__GNUC__)
#define SIMPSON_CR_EXP_INLINE inline __attribute__((always_inline))
#else
#define SIMPSON_CR_EXP_INLINE inline
#endif

// Returns a * b + c, fused into one rounding when kFused (which only shrinks the errors below).
template <bool kFused>
SIMPSON_CR_EXP_INLINE double mul_add(double a, double b, double c)
{
    if constexpr (kFused) {
        return std::fma(a, b, c);
    } else {
        return a * b + c;
    }
}

// exp(x) / 2^e ~ h + t u + tz, the fast path's approximation before its last multiply-add, which
// the rounding test performs itself.
struct Parts {
    double h;
    double t;
    double u;
    double tz;
    std::int32_t e;
};

// Returns the parts of exp(x) / 2^e for 2^-54 <= |x| < 745.2. Branch-free. The bounds below hold
// with and without fused multiply-adds. Other arguments (infinities, NaN, huge) run through it
// without traps or reads outside the table, and the callers discard the result.
template <bool kFused>
SIMPSON_CR_EXP_INLINE Parts exp_parts(double x)
{
    // ln2 / 256 = kL1 + kL2 within 2^-97.3; kL1 has 34 significant bits, so k * kL1 is exact
    // for |k| < 2^19 (generated with MPFR).
    constexpr double kInv = 0x1.71547652b82fep+8;  // 256 / ln 2 rounded to nearest
    constexpr double kShifter = 0x1.8p52;
    constexpr double kL1 = 0x1.62e42fef8p-9;
    constexpr double kL2 = 0x1.1cf79abc9e3b4p-44;
    constexpr double kSplitter = 0x1.8p20;  // rounds below 2^19 to multiples of 2^-32

    // 1. k = nearest integer to x * 256 / ln 2 as computed, |k| < 2^18.1, read from the low bits
    //    of the shifted sum; x = k ln2 / 256 + d with |d| <= D = (ln2 / 512) (1 + 2^-32.9)
    //    < 0.00135381 < 2^-9.528 (the product is off by < 2^-33.9).
    double shifted = mul_add<kFused>(x, kInv, kShifter);
    double kd = shifted - kShifter;
    // bits(shifted) = bits(kShifter) + k as 64-bit integers, a negative k borrowing from the
    // ones of kShifter's exponent: bits 8 to 39 hold e = k >> 8 in two's complement.
    std::uint64_t kb = bits_of(shifted);
    std::uint32_t j = static_cast<std::uint32_t>(kb) & 255;
    std::int32_t e = static_cast<std::int32_t>(static_cast<std::uint32_t>(kb >> 8));

    // 2. d = d1 + g: rh = x - k * kL1 is exact (Cody-Waite: for k != 0 both are multiples of
    //    2^-62 and the difference is below 2^-9); d1 = rh rounded to a multiple of 2^-32 has at
    //    most 23 significant bits and rh - d1 is exact; g = rh - d1 - k * kL2, below 1.76e-8
    //    (2^-33 + 275300 kL2), is off by at most 2 * 2^-78 plus k times the truncation of ln2
    //    (2^-79.2): < 2^-76.4. dh = rh - k * kL2, rounded on its own (on the multiply-add unit
    //    when fused), is within 2^-63 + 2^-77 < 2^-62.99 of d.
    double rh = mul_add<kFused>(-kd, kL1, x);
    double d1 = (rh + kSplitter) - kSplitter;
    double g = mul_add<kFused>(-kd, kL2, rh - d1);
    double dh = mul_add<kFused>(-kd, kL2, rh);

    // 3. exp(d) = 1 + d + d^2 c(d) + a with c(d) = c0 + c1 d + c2 d^2 + c3 d^3, the minimax
    //    choice for the weighted error (Remez, then rounded and checked with mpmath at 250 bits
    //    on 40001 points with derivative bounds): |a| <= 3.33e-22 for |d| <= D. Estrin's scheme,
    //    the shortest dependency chain, pays off here. c lies in [0.49977, 0.50023]; p01 and c
    //    round by 2^-54 each, p23 (1/24 + ..) by 2^-58, times d2 <= D^2 = 1.8328e-6; d2 rounds by
    //    2^-53 relative, c(dh) < 0.50023 times that; unfused, c1 dh (< 2.26e-4) and d2 p23
    //    (< 7.7e-8) add 2^-53 of themselves: |d2 c - dh^2 c(dh)| <= 3.054e-22. Evaluating at dh
    //    instead of d adds (2 D 0.50023 + D^2 / 6) 2^-62.99 < 1.48e-22.
    double d2 = dh * dh;
    double p01 = mul_add<kFused>(dh, 0x1.5555555555544p-3, 0x1.fffffffffffdcp-2);
    double p23 = mul_add<kFused>(dh, 0x1.1111126b4c405p-7, 0x1.5555573b7a084p-5);
    double c = mul_add<kFused>(d2, p23, p01);

    // 4. exp(x) / 2^e = (th + tl)(1 + d1 + u') with u' = d - d1 + d^2 c(d) + a. u = g + d2 c
    //    (|u| < 9.35e-7 < 2^-20, rounding by 2^-74, unfused twice) is within
    //    1.0e-23 + 1.48e-22 + 3.054e-22 + 5.3e-23 = 5.17e-22 (unfused 5.70e-22) of u' - a.
    //    th has 21 bits and d1 23, so th * d1 is exact, a multiple of 2^-52 below 2^-8.5, and so
    //    is h = th + th * d1 in [0.998, 1.998]. Then h + t u + tz with t = th + tl rounded (by
    //    2^-53, times |u|: 1.04e-22) and tz = tl (1 + d1) rounded (|tl| < 4.76e-7 < 2^-21, so
    //    by 2^-75 = 2.65e-23) is within th + tl <= 1.99460 times (5.70e-22 + 3.33e-22), plus
    //    1.04e-22 + 2.65e-23, plus the table's 2^-75 (2.65e-23) times exp(d): 1.957e-21 of
    //    exp(x) / 2^e. Rounding l = t u + tz (|l| < 2.34e-6 < 2^-18) adds 2^-72, unfused
    //    2^-73 more: 2.274e-21 < kApproxErr.
    double th = kExp2.hi[j];
    double tl = kExp2.lo[j];
    double h = mul_add<kFused>(th, d1, th);
    double u = mul_add<kFused>(d2, c, g);
    double tz = mul_add<kFused>(tl, d1, tl);
    return {h, th + tl, u, tz, e};
}

// Returns exp(x) / 2^e ~ h + l, where |h + l - exp(x) / 2^e| <= kApproxErr (see exp_parts).
template <bool kFused>
SIMPSON_CR_EXP_INLINE Approx exp_approx(double x)
{
    Parts p = exp_parts<kFused>(x);
    return {p.h, mul_add<kFused>(p.t, p.u, p.tz), p.e};
}

// Returns h + l+ rounded, l+ = t u + (tz + kFastErr) rounded, with differ nonzero unless the
// same with -kFastErr gives the same double. l+ lies at least kApproxErr above l (rounding
// tz + kFastErr moves by 2^-75 at most, |tz| < 2^-21), so a zero differ proves the rounding of
// exp(x) / 2^e. Adding the bound to tz shortens the dependency chain by two operations; the
// doubles are compared as integers: a floating-point comparison made the fast path 8% slower.
template <bool kFused>
SIMPSON_CR_EXP_INLINE double round_both_ends(const Parts& p, std::uint64_t& differ)
{
    double up = p.h + mul_add<kFused>(p.t, p.u, p.tz + kFastErr);
    double down = p.h + mul_add<kFused>(p.t, p.u, p.tz - kFastErr);
    differ = bits_of(up) ^ bits_of(down);
    return up;
}

// Returns v * 2^e for v in [1/2, 2] by adding e to the exponent bits; needs the product normal.
SIMPSON_CR_EXP_INLINE double with_exponent(double v, std::int32_t e)
{
    return double_of(bits_of(v) + (static_cast<std::uint64_t>(static_cast<std::int64_t>(e)) << 52));
}

// Rounds p to a normal double when its whole error interval rounds to one value; needs
// exp(x) >= 2^-1022 and finite after rounding, so that adding e to the exponent is exact.
template <bool kFused>
SIMPSON_CR_EXP_INLINE bool round_normal(const Parts& p, double& y)
{
    std::uint64_t differ;
    double up = round_both_ends<kFused>(p, differ);
    if (differ != 0) {
        return false;
    }
    y = with_exponent(up, p.e);
    return true;
}

// Rounds a to the subnormal quantum 2^-1074 when its whole error interval rounds to one value;
// needs exp(x) < 2^-1022, so e <= -1022.
bool round_subnormal(const Approx& a, double& y)
{
    // In units of 2^e the quantum is qt = 2^(-1074-e); doubles in [c, 2c) with c = 2^52 qt are
    // spaced qt. Gives up for qt > 2 (exp(x) < 2^-1074.9) and for h >= c, both rare.
    if (a.e < -1075) {
        return false;
    }
    double c = pow2(-1022 - a.e);
    double qt = c * 0x1p-52;
    // h + l = hn + ln exactly with |ln| <= ulp(hn) / 2, which is at most qt / 4 when hn < c.
    dd::DD n = dd::fast_two_sum(a.h, a.l);
    if (n.hi >= c) {
        return false;
    }
    // base = hn rounded to a multiple of qt, hn = base + s.lo with |s.lo| <= qt / 2, so the value
    // rounds to base or to its neighbour on the side of s.lo. The midpoint m = base +- qt / 2 on
    // that side gives g = hn - m exactly (g and s.lo are multiples of ulp(hn) >= 2^-53 and
    // |g| <= qt / 2 <= 1).
    dd::DD s = dd::two_sum(c, n.hi);
    double base = s.hi - c;
    // The side is a coin toss for the branch predictor: the signs are set by bit masks instead.
    std::uint64_t below = s.lo >= 0 ? 0 : 1;
    double half = double_of(bits_of(0.5 * qt) | (below << 63));  // +-qt / 2 toward that side
    double g = s.lo - half;
    double z = g + n.lo;
    // |z - (g + ln)| <= 2^-52 |z|, so |z| > 2 kFastErr puts the true value on the side of z.
    if (!(std::fabs(z) > 2 * kFastErr)) {
        return false;
    }
    // Beyond the midpoint (z of half's sign) the value rounds to the neighbour.
    std::uint64_t beyond = (z > 0) == (below == 0) ? ~std::uint64_t{0} : 0;
    double step = double_of(bits_of(2 * half) & beyond);
    // The result is m * 2^-1074 with the integer m = (base + step) * 2^(e + 1074) <= 2^52; its
    // bits are m itself, taken from m + 2^52 without a subnormal multiplication (slow on x86).
    double m = (base + step) * pow2(a.e + 1074);
    y = double_of(bits_of(m + 0x1p52) - bits_of(0x1p52));
    return true;
}

// Returns exp(x) of the arguments outside the main range when decided without the accurate path.
bool exp_outside(double x, double& y)
{
    if (x != x) {
        y = x + x;
        return true;
    }
    if ((bits_of(x) & 0x7fffffffffffffff) < kTinyBits) {
        // |exp(x) - 1 - x| < 2^-109, while 1 + x lies at least 2^-107 from the nearest midpoint
        // 1 +- 2^-54, so exp(x) rounds like 1 + x: to 1.
        y = 1.0 + x;
        return true;
    }
    if (x >= kOverflowFrom) {
        y = std::numeric_limits<double>::infinity();
        return true;
    }
    if (x <= kZeroUpTo) {
        y = 0.0;
        return true;
    }
    if (x >= kNormalFrom) {
        return round_normal<false>(exp_parts<false>(x), y);
    }
    return round_subnormal(exp_approx<false>(x), y);
}

// Returns whether |x| lies outside [2^-54, 708) (infinities and NaN included), in one unsigned
// comparison.
SIMPSON_CR_EXP_INLINE bool outside_main_range(double x)
{
    return ((bits_of(x) & 0x7fffffffffffffff) - kTinyBits) >= kMainEndBits - kTinyBits;
}

// Returns whether the fast path decides exp(x), with the value in y.
template <bool kFused>
SIMPSON_CR_EXP_INLINE bool exp_fast(double x, double& y)
{
    if (outside_main_range(x)) {
        return exp_outside(x, y);
    }
    return round_normal<kFused>(exp_parts<kFused>(x), y);
}

// Returns exp(x) correctly rounded where the main fast path leaves it: x outside the main range
// or an undecided rounding.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
double exp_rest(double x)
{
    double y;
    if (outside_main_range(x) && exp_outside(x, y)) {
        return y;
    }
    return exp_accurate(x);
}

// Returns exp(x) correctly rounded, by the fast path where it decides. The range test comes after
// the approximation, which runs on every argument (see exp_approx): testing first made the fast
// path 8% slower.
template <bool kFused>
SIMPSON_CR_EXP_INLINE double exp_rounded(double x)
{
    // Far below the range exp(x) is +0: wide integration ranges of the integrands meet these
    // arguments by the million, and the approximation would be wasted on them.
    if (x <= kZeroUpTo) [[unlikely]]
        return 0.0;
    Parts p = exp_parts<kFused>(x);
    std::uint64_t differ;
    double up = round_both_ends<kFused>(p, differ);
    if (differ != 0 || outside_main_range(x)) [[unlikely]] {
        return exp_rest(x);
    }
    return with_exponent(up, p.e);
}

// Fused multiply-adds take a quarter off the fast path; where the build does not assume them,
// x86 builds with GCC or Clang pick them at run time when the processor has them. Both versions
// return the same correctly rounded bits.
#if defined(__FMA__) || defined(__aarch64__)
constexpr bool kFusedBuild = true;
#else
constexpr bool kFusedBuild = false;
#endif

#if !defined(__FMA__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define SIMPSON_CR_EXP_FMA_DISPATCH 1

__attribute__((target("fma"))) double exp_rounded_fma(double x)
{
    return exp_rounded<true>(x);
}

__attribute__((target("fma"))) Approx exp_approx_fma(double x)
{
    return exp_approx<true>(x);
}

__attribute__((target("fma"))) bool exp_fast_fma(double x, double& y)
{
    return exp_fast<true>(x, y);
}

double exp_rounded_plain(double x)
{
    return exp_rounded<false>(x);
}

bool has_fma()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}

double exp_first_call(double x);

// The version of cr_exp for this processor, chosen on the first call: one indirect jump per call
// costs less than testing a flag and jumping. Initialised as a constant, so cr_exp works also
// during the dynamic initialisation of other files.
std::atomic<double (*)(double)> g_exp_version{exp_first_call};

double exp_first_call(double x)
{
    double (*version)(double) = has_fma() ? exp_rounded_fma : exp_rounded_plain;
    g_exp_version.store(version, std::memory_order_relaxed);
    return version(x);
}
#else
bool has_fma()
{
    return false;
}
#endif

}  // namespace

namespace cr_exp_internal {

bool fused_available()
{
    return kFusedBuild || has_fma();
}

Approx approx(double x, bool fused)
{
#if defined(SIMPSON_CR_EXP_FMA_DISPATCH)
    if (fused) {
        return exp_approx_fma(x);
    }
#endif
    return fused ? exp_approx<kFusedBuild>(x) : exp_approx<false>(x);
}

double approx_error_bound()
{
    return kApproxErr;
}

bool fast_path_decides(double x)
{
    double y;
#if defined(SIMPSON_CR_EXP_FMA_DISPATCH)
    if (has_fma()) {
        return exp_fast_fma(x, y);
    }
#endif
    return exp_fast<kFusedBuild>(x, y);
}

double accurate(double x)
{
    return exp_accurate(x);
}

double without_fma(double x)
{
    return exp_rounded<false>(x);
}

}  // namespace cr_exp_internal

double cr_exp(double x)
{
#if defined(SIMPSON_CR_EXP_FMA_DISPATCH)
    return g_exp_version.load(std::memory_order_relaxed)(x);
#else
    return exp_rounded<kFusedBuild>(x);
#endif
}
