#include "integration/cr_exp_internal.h"
#include "integration/double_double.h"
#include "integration/integration.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// exp(x) = 2^e * 2^(j/128) * exp(d), rounded once to the nearest double.
//
// The fast path evaluates that product in double-double arithmetic with a known error bound and
// keeps its result when the whole error interval rounds to one double. The rare rest goes to an
// accurate path in 288-bit fixed point whose error (below 2^-268 relative) is far below the
// distance of any exp(x) to a rounding boundary: the hardest known arguments need about 2^-113
// relative, and exp(x) of a nonzero double is never a midpoint itself.

namespace {

std::uint64_t bits_of(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

double double_of(std::uint64_t b)
{
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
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
constexpr double kOverflowFrom = 0x1.62e42fefa39fp+9;         // exp(x) >= 2^1024 (1 + 2^-54)
constexpr double kZeroUpTo = -0x1.74910d52d3052p+9;           // exp(x) <= 2^-1075
constexpr double kNormalFrom = -0x1.6232bdd7abcd2p+9;         // exp(x) >= 2^-1022 from here up

// ---------------------------------------------------------------------------------------------
// Accurate path: unsigned fixed point with 32-bit limbs, value = sum w[i] * 2^(32 * (i - 9)),
// so w[9] is the integer part and w[0..8] are 288 fraction bits. Every operation truncates.

constexpr int kLimbs = 10;
constexpr int kFracLimbs = 9;

struct Wide {
    std::uint32_t w[kLimbs];
};

// ln 2 truncated to 288 fraction bits (generated once with MPFR, mpfr_const_log2 rounded toward
// zero, then taken 32 bits at a time).
constexpr Wide kLn2 = {{0xe7b87620, 0x8baafa2b, 0x8a0d175b, 0x7298b62d, 0x40f34326, 0x03f2f6af,
                        0xc9e3b398, 0xd1cf79ab, 0xb17217f7, 0x00000000}};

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
    r.w[i + 2] = static_cast<std::uint32_t>(high);  // i <= 7 for |x| < 2^10
    return r;
}

// Returns a * b truncated to 288 fraction bits; needs a * b < 2^32.
Wide mul(const Wide& a, const Wide& b)
{
    std::uint32_t t[2 * kLimbs] = {};
    for (int i = 0; i < kLimbs; ++i) {
        std::uint64_t carry = 0;
        for (int j = 0; j < kLimbs; ++j) {
            std::uint64_t cur = static_cast<std::uint64_t>(a.w[i]) * b.w[j] + t[i + j] + carry;
            t[i + j] = static_cast<std::uint32_t>(cur);
            carry = cur >> 32;
        }
        t[i + kLimbs] = static_cast<std::uint32_t>(carry);
    }
    Wide r;
    for (int i = 0; i < kLimbs; ++i) {
        r.w[i] = t[i + kFracLimbs];
    }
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

// Returns a / m truncated; needs m >= 1.
Wide div_small(const Wide& a, std::uint32_t m)
{
    Wide r;
    std::uint64_t rem = 0;
    for (int i = kLimbs - 1; i >= 0; --i) {
        std::uint64_t cur = (rem << 32) | a.w[i];
        r.w[i] = static_cast<std::uint32_t>(cur / m);
        rem = cur % m;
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

// Returns a + b; needs the sum below 2^32.
Wide add(const Wide& a, const Wide& b)
{
    Wide r;
    std::uint64_t carry = 0;
    for (int i = 0; i < kLimbs; ++i) {
        std::uint64_t cur = static_cast<std::uint64_t>(a.w[i]) + b.w[i] + carry;
        r.w[i] = static_cast<std::uint32_t>(cur);
        carry = cur >> 32;
    }
    return r;
}

// Returns a - b; needs a >= b.
Wide sub(const Wide& a, const Wide& b)
{
    Wide r;
    std::uint32_t borrow = 0;
    for (int i = 0; i < kLimbs; ++i) {
        std::uint64_t cur = static_cast<std::uint64_t>(a.w[i]) - b.w[i] - borrow;
        r.w[i] = static_cast<std::uint32_t>(cur);
        borrow = static_cast<std::uint32_t>(cur >> 63);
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

bool is_zero(const Wide& a)
{
    for (std::uint32_t v : a.w) {
        if (v != 0) {
            return false;
        }
    }
    return true;
}

// Returns exp(s) for |s| = a <= 2^-9.5 with the sign given by negative, from its Taylor series.
// Each term t_m = t_(m-1) * a / m is truncated twice (error < 2 * 2^-288, and an earlier error
// shrinks by a / m < 2^-9.5 per step), so every term is within 2.01 * 2^-288 of a^m / m!; the
// series stops at the first term that truncates to zero, after which the true terms sum to less
// than 2^-288. With at most 40 terms the result is within 2^-280 of exp(s).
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
    std::uint64_t top = (static_cast<std::uint64_t>(y.w[9]) << 63) |
                        (static_cast<std::uint64_t>(y.w[8]) << 31) | (y.w[7] >> 1);
    bool sticky = (y.w[7] & 1) != 0;
    for (int i = 0; i < 7; ++i) {
        sticky = sticky || y.w[i] != 0;
    }
    // top holds y in units of 2^-63; p is the exponent of the quantum in units of y.
    int lead = y.w[9] != 0 ? 0 : -1;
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
// ln 2 (|n| <= 1075, so below 2^-277); exp(r) = exp(r / 256)^256, where the 8 squarings multiply
// the relative error of exp(r / 256) (below 2^-279, the shift included) by 256 and add below
// 2^-286 each: the result is within 2^-270 relative of exp(x).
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

// 2^(j/128) for j = 0..127 as double-doubles: hi = 2^(j/128) rounded to nearest, lo = the rest
// rounded to nearest, so |hi + lo - 2^(j/128)| <= 2^-107. Generated once with MPFR at 600 bits.
constexpr dd::DD kExp2Table[128] = {
    {0x1p+0, 0x0p+0},
    {0x1.0163da9fb3335p+0, 0x1.b61299ab8cdb7p-54},
    {0x1.02c9a3e778061p+0, -0x1.19083535b085dp-56},
    {0x1.04315e86e7f85p+0, -0x1.0a31c1977c96ep-54},
    {0x1.059b0d3158574p+0, 0x1.d73e2a475b465p-55},
    {0x1.0706b29ddf6dep+0, -0x1.c91dfe2b13c27p-55},
    {0x1.0874518759bc8p+0, 0x1.186be4bb284ffp-57},
    {0x1.09e3ecac6f383p+0, 0x1.1487818316136p-54},
    {0x1.0b5586cf9890fp+0, 0x1.8a62e4adc610bp-54},
    {0x1.0cc922b7247f7p+0, 0x1.01edc16e24f71p-54},
    {0x1.0e3ec32d3d1a2p+0, 0x1.03a1727c57b53p-59},
    {0x1.0fb66affed31bp+0, -0x1.b9bedc44ebd7bp-57},
    {0x1.11301d0125b51p+0, -0x1.6c51039449b3ap-54},
    {0x1.12abdc06c31ccp+0, -0x1.1b514b36ca5c7p-58},
    {0x1.1429aaea92dep+0, -0x1.32fbf9af1369ep-54},
    {0x1.15a98c8a58e51p+0, 0x1.2406ab9eeab0ap-55},
    {0x1.172b83c7d517bp+0, -0x1.19041b9d78a76p-55},
    {0x1.18af9388c8deap+0, -0x1.11023d1970f6cp-54},
    {0x1.1a35beb6fcb75p+0, 0x1.e5b4c7b4968e4p-55},
    {0x1.1bbe084045cd4p+0, -0x1.95386352ef607p-54},
    {0x1.1d4873168b9aap+0, 0x1.e016e00a2643cp-54},
    {0x1.1ed5022fcd91dp+0, -0x1.1df98027bb78cp-54},
    {0x1.2063b88628cd6p+0, 0x1.dc775814a8495p-55},
    {0x1.21f49917ddc96p+0, 0x1.2a97e9494a5eep-55},
    {0x1.2387a6e756238p+0, 0x1.9b07eb6c70573p-54},
    {0x1.251ce4fb2a63fp+0, 0x1.ac155bef4f4a4p-55},
    {0x1.26b4565e27cddp+0, 0x1.2bd339940e9d9p-55},
    {0x1.284dfe1f56381p+0, -0x1.a4c3a8c3f0d7ep-54},
    {0x1.29e9df51fdee1p+0, 0x1.612e8afad1255p-55},
    {0x1.2b87fd0dad99p+0, -0x1.10adcd6381aa4p-59},
    {0x1.2d285a6e4030bp+0, 0x1.0024754db41d5p-54},
    {0x1.2ecafa93e2f56p+0, 0x1.1ca0f45d52383p-56},
    {0x1.306fe0a31b715p+0, 0x1.6f46ad23182e4p-55},
    {0x1.32170fc4cd831p+0, 0x1.a9ce78e18047cp-55},
    {0x1.33c08b26416ffp+0, 0x1.32721843659a6p-54},
    {0x1.356c55f929ff1p+0, -0x1.b5cee5c4e4628p-55},
    {0x1.371a7373aa9cbp+0, -0x1.63aeabf42eae2p-54},
    {0x1.38cae6d05d866p+0, -0x1.e958d3c9904bdp-54},
    {0x1.3a7db34e59ff7p+0, -0x1.5e436d661f5e3p-56},
    {0x1.3c32dc313a8e5p+0, -0x1.efff8375d29c3p-54},
    {0x1.3dea64c123422p+0, 0x1.ada0911f09ebcp-55},
    {0x1.3fa4504ac801cp+0, -0x1.7d023f956f9f3p-54},
    {0x1.4160a21f72e2ap+0, -0x1.ef3691c309278p-58},
    {0x1.431f5d950a897p+0, -0x1.1c7dde35f7999p-55},
    {0x1.44e086061892dp+0, 0x1.89b7a04ef80dp-59},
    {0x1.46a41ed1d0057p+0, 0x1.c944bd1648a76p-54},
    {0x1.486a2b5c13cdp+0, 0x1.3c1a3b69062fp-56},
    {0x1.4a32af0d7d3dep+0, 0x1.9cb62f3d1be56p-54},
    {0x1.4bfdad5362a27p+0, 0x1.d4397afec42e2p-56},
    {0x1.4dcb299fddd0dp+0, 0x1.8ecdbbc6a7833p-54},
    {0x1.4f9b2769d2ca7p+0, -0x1.4b309d25957e3p-54},
    {0x1.516daa2cf6642p+0, -0x1.f768569bd93efp-55},
    {0x1.5342b569d4f82p+0, -0x1.07abe1db13cadp-55},
    {0x1.551a4ca5d920fp+0, -0x1.d689cefede59bp-55},
    {0x1.56f4736b527dap+0, 0x1.9bb2c011d93adp-54},
    {0x1.58d12d497c7fdp+0, 0x1.295e15b9a1de8p-55},
    {0x1.5ab07dd485429p+0, 0x1.6324c054647adp-54},
    {0x1.5c9268a5946b7p+0, 0x1.c4b1b816986a2p-60},
    {0x1.5e76f15ad2148p+0, 0x1.ba6f93080e65ep-54},
    {0x1.605e1b976dc09p+0, -0x1.3e2429b56de47p-54},
    {0x1.6247eb03a5585p+0, -0x1.383c17e40b497p-54},
    {0x1.6434634ccc32p+0, -0x1.c483c759d8933p-55},
    {0x1.6623882552225p+0, -0x1.bb60987591c34p-54},
    {0x1.68155d44ca973p+0, 0x1.038ae44f73e65p-57},
    {0x1.6a09e667f3bcdp+0, -0x1.bdd3413b26456p-54},
    {0x1.6c012750bdabfp+0, -0x1.2895667ff0b0dp-56},
    {0x1.6dfb23c651a2fp+0, -0x1.bbe3a683c88abp-57},
    {0x1.6ff7df9519484p+0, -0x1.83c0f25860ef6p-55},
    {0x1.71f75e8ec5f74p+0, -0x1.16e4786887a99p-55},
    {0x1.73f9a48a58174p+0, -0x1.0a8d96c65d53cp-54},
    {0x1.75feb564267c9p+0, -0x1.0245957316dd3p-54},
    {0x1.780694fde5d3fp+0, 0x1.866b80a02162dp-54},
    {0x1.7a11473eb0187p+0, -0x1.41577ee04992fp-55},
    {0x1.7c1ed0130c132p+0, 0x1.f124cd1164dd6p-54},
    {0x1.7e2f336cf4e62p+0, 0x1.05d02ba15797ep-56},
    {0x1.80427543e1a12p+0, -0x1.27c86626d972bp-54},
    {0x1.82589994cce13p+0, -0x1.d4c1dd41532d8p-54},
    {0x1.8471a4623c7adp+0, -0x1.8d684a341cdfbp-55},
    {0x1.868d99b4492edp+0, -0x1.fc6f89bd4f6bap-54},
    {0x1.88ac7d98a6699p+0, 0x1.994c2f37cb53ap-54},
    {0x1.8ace5422aa0dbp+0, 0x1.6e9f156864b27p-54},
    {0x1.8cf3216b5448cp+0, -0x1.0d55e32e9e3aap-56},
    {0x1.8f1ae99157736p+0, 0x1.5cc13a2e3976cp-55},
    {0x1.9145b0b91ffc6p+0, -0x1.dd6792e582524p-54},
    {0x1.93737b0cdc5e5p+0, -0x1.75fc781b57ebcp-57},
    {0x1.95a44cbc8520fp+0, -0x1.64b7c96a5f039p-56},
    {0x1.97d829fde4e5p+0, -0x1.d185b7c1b85d1p-54},
    {0x1.9a0f170ca07bap+0, -0x1.173bd91cee632p-54},
    {0x1.9c49182a3f09p+0, 0x1.c7c46b071f2bep-56},
    {0x1.9e86319e32323p+0, 0x1.824ca78e64c6ep-56},
    {0x1.a0c667b5de565p+0, -0x1.359495d1cd533p-54},
    {0x1.a309bec4a2d33p+0, 0x1.6305c7ddc36abp-54},
    {0x1.a5503b23e255dp+0, -0x1.d2f6edb8d41e1p-54},
    {0x1.a799e1330b358p+0, 0x1.bcb7ecac563c7p-54},
    {0x1.a9e6b5579fdbfp+0, 0x1.0fac90ef7fd31p-54},
    {0x1.ac36bbfd3f37ap+0, -0x1.f9234cae76cdp-55},
    {0x1.ae89f995ad3adp+0, 0x1.7a1cd345dcc81p-54},
    {0x1.b0e07298db666p+0, -0x1.bdef54c80e425p-54},
    {0x1.b33a2b84f15fbp+0, -0x1.2805e3084d708p-57},
    {0x1.b59728de5593ap+0, -0x1.c71dfbbba6de3p-54},
    {0x1.b7f76f2fb5e47p+0, -0x1.5584f7e54ac3bp-56},
    {0x1.ba5b030a1064ap+0, -0x1.efcd30e54292ep-54},
    {0x1.bcc1e904bc1d2p+0, 0x1.23dd07a2d9e84p-55},
    {0x1.bf2c25bd71e09p+0, -0x1.efdca3f6b9c73p-54},
    {0x1.c199bdd85529cp+0, 0x1.11065895048ddp-55},
    {0x1.c40ab5fffd07ap+0, 0x1.b4537e083c60ap-54},
    {0x1.c67f12e57d14bp+0, 0x1.2884dff483cadp-54},
    {0x1.c8f6d9406e7b5p+0, 0x1.1acbc48805c44p-56},
    {0x1.cb720dcef9069p+0, 0x1.503cbd1e949dbp-56},
    {0x1.cdf0b555dc3fap+0, -0x1.dd83b53829d72p-55},
    {0x1.d072d4a07897cp+0, -0x1.cbc3743797a9cp-54},
    {0x1.d2f87080d89f2p+0, -0x1.d487b719d8578p-54},
    {0x1.d5818dcfba487p+0, 0x1.2ed02d75b3707p-55},
    {0x1.d80e316c98398p+0, -0x1.11ec18beddfe8p-54},
    {0x1.da9e603db3285p+0, 0x1.c2300696db532p-54},
    {0x1.dd321f301b46p+0, 0x1.2da5778f018c3p-54},
    {0x1.dfc97337b9b5fp+0, -0x1.1a5cd4f184b5cp-54},
    {0x1.e264614f5a129p+0, -0x1.7b627817a1496p-54},
    {0x1.e502ee78b3ff6p+0, 0x1.39e8980a9cc8fp-55},
    {0x1.e7a51fbc74c83p+0, 0x1.2d522ca0c8de2p-54},
    {0x1.ea4afa2a490dap+0, -0x1.e9c23179c2893p-54},
    {0x1.ecf482d8e67f1p+0, -0x1.c93f3b411ad8cp-54},
    {0x1.efa1bee615a27p+0, 0x1.dc7f486a4b6bp-54},
    {0x1.f252b376bba97p+0, 0x1.3a1a5bf0d8e43p-54},
    {0x1.f50765b6e454p+0, 0x1.9d3e12dd8a18bp-54},
    {0x1.f7bfdad9cbe14p+0, -0x1.dbb12d006350ap-54},
    {0x1.fa7c1819e90d8p+0, 0x1.74853f3a5931ep-55},
    {0x1.fd3c22b8f71f1p+0, 0x1.2eb74966579e7p-57},
};

// exp(x) / 2^e as h + l, the value between 0.997 and 2.006 (see exp_approx for the bound).
struct Approx {
    double h;
    double l;
    std::int32_t e;
};

// Bound on |h + l - exp(x) / 2^e| of exp_approx, plus 2^-71 for the rounding of l +- the bound
// in the tests (derivation in exp_approx): 4.97e-21 < 0x1.9p-68 = 5.29e-21.
constexpr double kFastErr = 0x1.9p-68;

// Returns exp(x) / 2^e ~ h + l; needs 2^-54 <= |x| < 745.2. Branch-free.
Approx exp_approx(double x)
{
    // ln2 / 128 = kL1 + kL2 + kL3 within 2^-136; kL1 and kL2 have 35 significant bits, so k * kL1
    // and k * kL2 are exact for |k| < 2^18 (generated with MPFR).
    constexpr double kInv = 0x1.71547652b82fep+7;  // 128 / ln 2 rounded to nearest
    constexpr double kShifter = 0x1.8p52;
    constexpr double kL1 = 0x1.62e42fefcp-8;
    constexpr double kL2 = -0x1.c610ca86cp-44;
    constexpr double kL3 = -0x1.c4c67fc0d0951p-83;

    // 1. k = nearest integer to fl(x * 128 / ln 2), |k| < 2^17.1; x = k ln2 / 128 + d with
    //    |d| <= D = (ln2 / 256) (1 + 2^-33) = 0.0027076 (the product is off by < 2^-34.9).
    double kd = (x * kInv + kShifter) - kShifter;
    std::int32_t k = static_cast<std::int32_t>(kd);
    std::uint32_t j = static_cast<std::uint32_t>(k) & 127;
    std::int32_t e = (k - static_cast<std::int32_t>(j)) / 128;

    // 2. d = dh + dl: x - k * kL1 is exact (Cody-Waite: both are multiples of 2^-61 and their
    //    difference is below 2^-8), the sum with -k * kL2 is split exactly, and the k * kL3 term
    //    and the truncation of ln2 add below 2^-114.
    double rh = x - kd * kL1;
    dd::DD r = dd::two_sum(rh, -(kd * kL2));
    double dh = r.hi;
    double dl = r.lo - kd * kL3;

    // 3. exp(d) = 1 + d + d^2 c(d), c(d) = 1/2 + d/6 + ... + d^5/5040 (Taylor; the neglected
    //    terms sum below D^8 / 8! < 2^-83). In double: |c - c(dh)| <= 1.003 * 2^-54, d2 and q
    //    each round by 2^-53 relative, so |q - dh^2 c(dh)| <= 1.503 * 2^-53 * D^2 < 1.223e-21,
    //    and |q| < 3.67e-6 < 2^-18.
    double d2 = dh * dh;
    double c = 0.5 + dh * (0x1.5555555555555p-3 +
                           dh * (0x1.5555555555555p-5 +
                                 dh * (0x1.1111111111111p-7 +
                                       dh * (0x1.6c16c16c16c17p-10 + dh * 0x1.a01a01a01a01ap-13))));
    double q = d2 * c;

    // 4. exp(x) / 2^e = (th + tl)(1 + dh + dl + dh^2 c(dh)) up to the errors above:
    //    th + th dh exactly as h + l0 + pl (th >= 1 > |ph|), the rest in double:
    //    u = dl + q (rounding <= 2^-72, times th < 2), v = th u (<= 2^-71), w (<= 2^-71),
    //    the dropped tl (dl + q) (<= 2^-53 * 3.68e-6), l (<= 2^-71, |l| < 2^-17), plus
    //    th times the error of q: 2 * 1.223e-21 + 4 * 4.235e-22 + 4.09e-22 < 4.55e-21.
    dd::DD t = kExp2Table[j];
    dd::DD p = dd::two_prod_fast(t.hi, dh);
    double u = dl + q;
    double v = t.hi * u;
    double w = v + ((p.lo + t.lo) + t.lo * dh);
    dd::DD s = dd::fast_two_sum(t.hi, p.hi);
    return {s.hi, s.lo + w, e};
}

// Rounds a to a normal double when its whole error interval rounds to one value; needs
// exp(x) >= 2^-1022 and finite after rounding, so that adding e to the exponent is exact.
bool round_normal(const Approx& a, double& y)
{
    double up = a.h + (a.l + kFastErr);
    double down = a.h + (a.l - kFastErr);
    if (up != down) {
        return false;
    }
    y = double_of(bits_of(up) + (static_cast<std::uint64_t>(static_cast<std::int64_t>(a.e)) << 52));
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
    bool above = s.lo >= 0;
    double g = above ? s.lo - 0.5 * qt : s.lo + 0.5 * qt;
    double z = g + n.lo;
    // |z - (g + ln)| <= 2^-52 |z|, so |z| > 2 kFastErr puts the true value on the side of z.
    if (!(std::fabs(z) > 2 * kFastErr)) {
        return false;
    }
    double step = above ? (z > 0 ? qt : 0.0) : (z < 0 ? -qt : 0.0);
    y = (base + step) * pow2(a.e + 1074) * 0x1p-1074;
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
        // |exp(x) - 1 - x| < 2^-109, and 1 + x is not within that of a midpoint.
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
    Approx a = exp_approx(x);
    if (x >= kNormalFrom) {
        return round_normal(a, y);
    }
    return round_subnormal(a, y);
}

// Returns whether the fast path decides exp(x), with the value in y.
inline bool exp_fast(double x, double& y)
{
    // One unsigned comparison sends |x| < 2^-54, |x| >= 708, infinities and NaN aside.
    if (((bits_of(x) & 0x7fffffffffffffff) - kTinyBits) >= kMainEndBits - kTinyBits) {
        return exp_outside(x, y);
    }
    return round_normal(exp_approx(x), y);
}

}  // namespace

namespace cr_exp_internal {

bool fast_path_decides(double x)
{
    double y;
    return exp_fast(x, y);
}

double accurate(double x)
{
    return exp_accurate(x);
}

}  // namespace cr_exp_internal

double cr_exp(double x)
{
    double y;
    if (exp_fast(x, y)) {
        return y;
    }
    return exp_accurate(x);
}
