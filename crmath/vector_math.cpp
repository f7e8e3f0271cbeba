#include "crmath/crmath.h"
#include "crmath/vector_math_internal.h"

#include "crmath/cpu_features.h"
#include "crmath/cr_exp_tables.h"
#include "crmath/cr_sin_tables.h"
#include "crmath/double_double.h"

#include <algorithm>
#include <array>
#include <cstdint>

// The vector paths run fast approximations of exp and sin on 4 or 8 lanes at once, with their own
// reductions, small tables and written error bounds, and keep a lane's result only where its
// rounding test proves it to be the correctly rounded value. Every other lane (outside the fast range, NaN,
// infinite, undecided) is recomputed by cr_exp or cr_sin. So each path returns the correctly
// rounded bits, the same as the scalar functions.
//
// The vector code is built for its instruction set function by function (gnu::target) and lives
// in this file's anonymous namespace: no inline function shared with plain code is compiled for
// a wider unit, so the program still runs on processors without it.

#if defined(__GNUC__) && defined(__x86_64__)
#define SIMPSON_VECTOR_X86 1
#include <immintrin.h>
#endif

namespace vector_math {

namespace {

// Returns y[i] = f(x[i]) for i < n, the portable path.
void scalar_batch(double (*f)(double), const double* x, double* y, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        y[i] = f(x[i]);
}

#if defined(SIMPSON_VECTOR_X86)

// Returns whether the processor runs path p, the operating system saving its registers included.
bool cpu_runs(Path p)
{
    switch (p) {
    case Path::scalar:
        return true;
    case Path::avx2:
        return cpu_features::avx2_fma();
    case Path::avx512:
        return cpu_features::avx512();
    }
    return false;
}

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
constexpr double kSinInvPi16 = 0x1.45f306dc9c883p+2;
constexpr double kSinPi16C1 = 0x1.921fb54442d18p-3;
constexpr double kSinPi16C2 = 0x1.1a62633145c07p-57;
constexpr double kSinA0 = 0x1.5555555555555p-2;
constexpr double kSinA1 = 0x1.1111111110470p-5;
constexpr double kSinA2 = 0x1.a01a0139c09d5p-10;
constexpr double kSinA3 = 0x1.71cda2c6d6283p-15;
constexpr double kCosB0 = 0x1.5555555555555p-3;  // 1/6
constexpr double kCosB1 = 0x1.6c16c16c16c17p-7;  // 1/90
constexpr double kCosB2 = 0x1.a01a01a01a01ap-12;
constexpr double kCosB3 = 0x1.27e4fb7789f5cp-17;
alignas(64) constexpr double kSinPi16Sh[16] = {
    0x0.0p+0,             0x1.8f8b83c69a60bp-3, 0x1.87de2a6aea963p-2, 0x1.1c73b39ae68c8p-1,
    0x1.6a09e667f3bcdp-1, 0x1.a9b66290ea1a3p-1, 0x1.d906bcf328d46p-1, 0x1.f6297cff75cb0p-1,
    0x1.0000000000000p+0, 0x1.f6297cff75cb0p-1, 0x1.d906bcf328d46p-1, 0x1.a9b66290ea1a3p-1,
    0x1.6a09e667f3bcdp-1, 0x1.1c73b39ae68c8p-1, 0x1.87de2a6aea963p-2, 0x1.8f8b83c69a60bp-3};
alignas(64) constexpr double kSinPi16Sl[16] = {
    0x0.0p+0,               -0x1.26d19b9ff8d82p-57, -0x1.72cedd3d5a610p-57, 0x1.b25dd267f6600p-55,
    -0x1.bdd3413b26456p-55, 0x1.9f630e8b6dac8p-60,  0x1.457e610231ac2p-56,  0x1.562172a361fd3p-56,
    0x0.0p+0,               0x1.562172a361fd3p-56,  0x1.457e610231ac2p-56,  0x1.9f630e8b6dac8p-60,
    -0x1.bdd3413b26456p-55, 0x1.b25dd267f6600p-55,  -0x1.72cedd3d5a610p-57, -0x1.26d19b9ff8d82p-57};
alignas(64) constexpr double kSinPi16Ch[16] = {
    0x1.0000000000000p+0,  0x1.f6297cff75cb0p-1,  0x1.d906bcf328d46p-1,  0x1.a9b66290ea1a3p-1,
    0x1.6a09e667f3bcdp-1,  0x1.1c73b39ae68c8p-1,  0x1.87de2a6aea963p-2,  0x1.8f8b83c69a60bp-3,
    0x0.0p+0,              -0x1.8f8b83c69a60bp-3, -0x1.87de2a6aea963p-2, -0x1.1c73b39ae68c8p-1,
    -0x1.6a09e667f3bcdp-1, -0x1.a9b66290ea1a3p-1, -0x1.d906bcf328d46p-1, -0x1.f6297cff75cb0p-1};
alignas(64) constexpr double kSinPi16Cl[16] = {
    0x0.0p+0,               0x1.562172a361fd3p-56,  0x1.457e610231ac2p-56,  0x1.9f630e8b6dac8p-60,
    -0x1.bdd3413b26456p-55, 0x1.b25dd267f6600p-55,  -0x1.72cedd3d5a610p-57, -0x1.26d19b9ff8d82p-57,
    0x0.0p+0,               0x1.26d19b9ff8d82p-57,  0x1.72cedd3d5a610p-57,  -0x1.b25dd267f6600p-55,
    0x1.bdd3413b26456p-55,  -0x1.9f630e8b6dac8p-60, -0x1.457e610231ac2p-56, -0x1.562172a361fd3p-56};


// ---------------------------------------------------------------------------------------------
// AVX-512F and DQ: 8 lanes, masks in mask registers.

namespace avx512 {

// Where an operation below takes a mask with every lane set, the unmasked form would give the same
// instruction but draws GCC 12's false warnings of uninitialised values.

#define SIMPSON_VECTOR_TARGET gnu::target("avx512f,avx512dq")
#define SIMPSON_LANE_OP [[SIMPSON_VECTOR_TARGET, gnu::always_inline]] inline

using D = __m512d;
using I = __m512i;
using M = __mmask8;
constexpr std::size_t kWidth = 8;
constexpr unsigned kAll = 0xff;

SIMPSON_LANE_OP D set1(double a) { return _mm512_set1_pd(a); }
SIMPSON_LANE_OP D add(D a, D b) { return _mm512_add_pd(a, b); }
SIMPSON_LANE_OP D sub(D a, D b) { return _mm512_sub_pd(a, b); }
SIMPSON_LANE_OP D mul(D a, D b) { return _mm512_mul_pd(a, b); }
SIMPSON_LANE_OP D fmadd(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }  // a b + c, one rounding
SIMPSON_LANE_OP D fnmadd(D a, D b, D c) { return _mm512_fnmadd_pd(a, b, c); }  // c - a b, one rounding
SIMPSON_LANE_OP D fmsub(D a, D b, D c) { return _mm512_fmsub_pd(a, b, c); }  // a b - c, one rounding
SIMPSON_LANE_OP D abs(D a) { return _mm512_abs_pd(a); }
SIMPSON_LANE_OP I bits(D a) { return _mm512_castpd_si512(a); }
SIMPSON_LANE_OP D doubles(I a) { return _mm512_castsi512_pd(a); }
SIMPSON_LANE_OP I set1_i(std::int64_t a) { return _mm512_set1_epi64(a); }
SIMPSON_LANE_OP I add_i(I a, I b) { return _mm512_add_epi64(a, b); }
template <int kShift>
SIMPSON_LANE_OP I slli(I a) { return _mm512_maskz_slli_epi64(0xff, a, kShift); }
template <int kShift>
SIMPSON_LANE_OP I srli(I a) { return _mm512_maskz_srli_epi64(0xff, a, kShift); }
SIMPSON_LANE_OP M cmp_lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
SIMPSON_LANE_OP M cmp_le(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
SIMPSON_LANE_OP M cmp_ge(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
SIMPSON_LANE_OP M or_m(M a, M b) { return a | b; }
SIMPSON_LANE_OP unsigned mask_bits(M a) { return a; }
SIMPSON_LANE_OP D select(M m, D a, D b) { return _mm512_mask_mov_pd(b, m, a); }  // m ? a : b
SIMPSON_LANE_OP D load(const double* p, unsigned lanes)
{
    return _mm512_maskz_loadu_pd(static_cast<M>(lanes), p);
}
SIMPSON_LANE_OP void store(double* p, D a, unsigned lanes)
{
    _mm512_mask_storeu_pd(p, static_cast<M>(lanes), a);
}

// Lane ops of the vector exp.
// 2^(a/16) and 2^(b/256) for a, b < 16 as heads and relative tails: head = the value rounded to a
// multiple of 2^-16, tail = (value - head) / head rounded to nearest, so that value = head (1 + t)
// with |tail - t| <= 2^-71 (|t| < 2^-17). Generated once with MPFR at 600 bits.
alignas(64) constexpr double kExp2CoarseHead[16] = {
    0x1p+0,      0x1.0b56p+0, 0x1.172cp+0, 0x1.2388p+0, 0x1.307p+0,  0x1.3deap+0, 0x1.4bfep+0, 0x1.5abp+0,
    0x1.6a0ap+0, 0x1.7a11p+0, 0x1.8acep+0, 0x1.9c49p+0, 0x1.ae8ap+0, 0x1.c19ap+0, 0x1.d582p+0, 0x1.ea4bp+0};
alignas(64) constexpr double kExp2CoarseTail[16] = {
    0x0p+0,                 -0x1.d033765c6bad3p-18, -0x1.c7a2bcb49f6a3p-18, -0x1.38f327d2e87b3p-18,
    -0x1.a5f74e14c437p-20,  0x1.4487998235a0bp-18,  -0x1.fe00b210d5f9cp-19, 0x1.73a91cb08bb4bp-18,
    -0x1.218fe14b69063p-20, 0x1.81efa935a0bf9p-19,  0x1.b47121649604bp-19,  0x1.e0271f0ca7fdfp-21,
    -0x1.e843fa028b8d3p-23, -0x1.2d5868a159716p-19, -0x1.f2179a5645776p-19, -0x1.85f631265c9e7p-23};
alignas(64) constexpr double kExp2FineHead[16] = {
    0x1p+0,      0x1.00b2p+0, 0x1.0164p+0, 0x1.0217p+0, 0x1.02cap+0, 0x1.037dp+0, 0x1.0431p+0, 0x1.04e6p+0,
    0x1.059bp+0, 0x1.0651p+0, 0x1.0707p+0, 0x1.07bdp+0, 0x1.0874p+0, 0x1.092cp+0, 0x1.09e4p+0, 0x1.0a9cp+0};
alignas(64) constexpr double kExp2FineTail[16] = {
    0x0p+0,                 -0x1.408a708e07bap-18,  -0x1.2964d62b74cf4p-19, -0x1.f6d665520aeacp-18,
    -0x1.6c69c0f39cf07p-18, 0x1.07ebcd6780a15p-18,  0x1.740459a570ee9p-18,  -0x1.14c78d20605a2p-21,
    0x1.9d1f4c76d7a4cp-21,  -0x1.7347cf87fbddap-18, -0x1.2d436d726f1e1p-18, 0x1.030833965730ep-18,
    0x1.3bb0d430597c7p-18,  -0x1.f78f6112089aap-20, -0x1.29b86892726a8p-20, 0x1.d368e18d53869p-18};

// Returns the entries of a 16-entry table picked by the low 4 bits of each lane of index, two
// permutes of registers: no memory round trip for the indices.
SIMPSON_LANE_OP D pick16(const double (&table)[16], I index)
{
    return _mm512_permutex2var_pd(_mm512_load_pd(table), index, _mm512_load_pd(table + 8));
}
// The indices of pick16 for several tables: the register itself.
struct Picks {
    I index;
};
SIMPSON_LANE_OP Picks picks16(I index) { return {index}; }
SIMPSON_LANE_OP D pick16(const double (&table)[16], const Picks& picks) { return pick16(table, picks.index); }
// Sets th and tau to 2^(j/256) = th (1 + tau') for j = k mod 256 from the shifted bits kb of k
// (cr_exp's step 1), with j = 16 a + b: th = the product of the heads of 2^(a/16) and 2^(b/256),
// exact (34 bits, a multiple of 2^-32, at most 1.99387), and tau = ta + tb + ta tb from their
// tails, within 2^-71 of the exact tails each (|ta| < 1.82 2^-18, |tb| < 1.97 2^-18): ta + tb
// rounds by 2^-70 and the multiply-add by 2^-70 (both below 0.95 2^-16), so |tau - tau'| <=
// 3 2^-70 + 2^-86 < 2.55e-21 and |tau| < 1.45e-5.
SIMPSON_LANE_OP void exp2_split(I kb, D& th, D& tau)
{
    I a = _mm512_maskz_srli_epi64(0xff, kb, 4);
    D ta = pick16(kExp2CoarseTail, a);
    D tb = pick16(kExp2FineTail, kb);
    th = _mm512_mul_pd(pick16(kExp2CoarseHead, a), pick16(kExp2FineHead, kb));
    tau = _mm512_fmadd_pd(ta, tb, _mm512_add_pd(ta, tb));
}
// Returns a == b in the lanes of m, false in the others.
SIMPSON_LANE_OP M cmp_eq_where(M m, D a, D b) { return _mm512_mask_cmp_pd_mask(m, a, b, _CMP_EQ_OQ); }
// Returns a < b in the lanes of m, false in the others.
SIMPSON_LANE_OP M cmp_lt_where(M m, D a, D b) { return _mm512_mask_cmp_pd_mask(m, a, b, _CMP_LT_OQ); }

// Lane ops of sin_bracket (which reads its tables with pick16 too).
// Returns a with its sign bit flipped where b's is set.
SIMPSON_LANE_OP I xor_sign(I a, I b) { return _mm512_ternarylogic_epi64(a, b, _mm512_set1_epi64(INT64_MIN), 0x78); }

#include "crmath/vector_kernels.inc"

#undef SIMPSON_LANE_OP
#undef SIMPSON_VECTOR_TARGET

}  // namespace avx512

// ---------------------------------------------------------------------------------------------
// AVX2 and FMA: 4 lanes, masks as all-ones lanes.

namespace avx2 {

#define SIMPSON_VECTOR_TARGET gnu::target("avx2,fma")
#define SIMPSON_LANE_OP [[SIMPSON_VECTOR_TARGET, gnu::always_inline]] inline

using D = __m256d;
using I = __m256i;
using M = __m256d;
constexpr std::size_t kWidth = 4;
constexpr unsigned kAll = 0xf;

SIMPSON_LANE_OP D set1(double a) { return _mm256_set1_pd(a); }
SIMPSON_LANE_OP D add(D a, D b) { return _mm256_add_pd(a, b); }
SIMPSON_LANE_OP D sub(D a, D b) { return _mm256_sub_pd(a, b); }
SIMPSON_LANE_OP D mul(D a, D b) { return _mm256_mul_pd(a, b); }
SIMPSON_LANE_OP D fmadd(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }  // a b + c, one rounding
SIMPSON_LANE_OP D fnmadd(D a, D b, D c) { return _mm256_fnmadd_pd(a, b, c); }  // c - a b, one rounding
SIMPSON_LANE_OP D fmsub(D a, D b, D c) { return _mm256_fmsub_pd(a, b, c); }  // a b - c, one rounding
SIMPSON_LANE_OP I bits(D a) { return _mm256_castpd_si256(a); }
SIMPSON_LANE_OP D doubles(I a) { return _mm256_castsi256_pd(a); }
SIMPSON_LANE_OP D abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
SIMPSON_LANE_OP I set1_i(std::int64_t a) { return _mm256_set1_epi64x(a); }
SIMPSON_LANE_OP I add_i(I a, I b) { return _mm256_add_epi64(a, b); }
template <int kShift>
SIMPSON_LANE_OP I slli(I a) { return _mm256_slli_epi64(a, kShift); }
template <int kShift>
SIMPSON_LANE_OP I srli(I a) { return _mm256_srli_epi64(a, kShift); }
// The alignment of the arrays a vector of indices is stored to and read back from as scalars. The
// processor forwards a stored value straight to the loads that follow only where the store lies
// within one 64-byte line; a 32-byte store across two lines holds those loads until it has reached
// the cache. At 8 bytes (the array's own alignment) the store crossed a line at every other
// position of the frame: exp_batch took 2.36 ns a value instead of 1.46 where the batch's frame
// lay at 0 mod 64 rather than 32, sin_batch 3.27 instead of 2.97 (AMD EPYC Zen 3, one core).
// The stores stay the unaligned form, as fast on an aligned address, so that the code would still
// run where a compiler left an array less aligned than asked.
constexpr std::size_t kStoreAlign = 32;
// Sets first and second to the pairs pairs[2 i], pairs[2 i + 1] of the lanes' indices i: four
// 16-byte loads and four shuffles, which take less time than two gathers here.
SIMPSON_LANE_OP void lookup(const double* pairs, I index, D& first, D& second)
{
    // The byte offsets go through memory: four scalar loads cost less than extracting them. The
    // array is aligned to its size (see kStoreAlign).
    alignas(kStoreAlign) std::int64_t offset[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(offset), _mm256_slli_epi64(index, 4));
    asm("" : "+m"(offset));
    const char* base = reinterpret_cast<const char*>(pairs);
    auto pair = [&](int lane) { return _mm_loadu_pd(reinterpret_cast<const double*>(base + offset[lane])); };
    // a holds the pairs of lanes 0 and 2, b those of 1 and 3.
    D a = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(0)), pair(2), 1);
    D b = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(1)), pair(3), 1);
    first = _mm256_unpacklo_pd(a, b);
    second = _mm256_unpackhi_pd(a, b);
}
SIMPSON_LANE_OP M cmp_lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
SIMPSON_LANE_OP M cmp_le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
SIMPSON_LANE_OP M cmp_ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
SIMPSON_LANE_OP M or_m(M a, M b) { return _mm256_or_pd(a, b); }
SIMPSON_LANE_OP unsigned mask_bits(M a) { return static_cast<unsigned>(_mm256_movemask_pd(a)); }
SIMPSON_LANE_OP D select(M m, D a, D b) { return _mm256_blendv_pd(b, a, m); }  // m ? a : b
// Returns all ones in the lanes whose bits are set in lanes, zeros in the others.
SIMPSON_LANE_OP I lane_mask(unsigned lanes)
{
    const I bit = _mm256_set_epi64x(8, 4, 2, 1);
    return _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(lanes), bit), bit);
}
SIMPSON_LANE_OP D load(const double* p, unsigned lanes)
{
    return lanes == kAll ? _mm256_loadu_pd(p) : _mm256_maskload_pd(p, lane_mask(lanes));
}
SIMPSON_LANE_OP void store(double* p, D a, unsigned lanes)
{
    if (lanes == kAll) {
        _mm256_storeu_pd(p, a);
    } else {
        _mm256_maskstore_pd(p, lane_mask(lanes), a);
    }
}

// Lane ops of the vector exp.
// cr_exp's table of 2^(j/256) = hi + lo with the tails made relative: {hi, lo / hi rounded}.
constexpr std::array<dd::DD, 256> relative_tails(const dd::DD (&table)[256])
{
    std::array<dd::DD, 256> r = {};
    for (std::size_t j = 0; j < 256; ++j)
        r[j] = {table[j].hi, table[j].lo / table[j].hi};
    return r;
}
alignas(64) constexpr std::array<dd::DD, 256> kExp2Relative = relative_tails(cr_exp_tables::kExp2Table);
// The AVX2 lookup reads it as pairs (hi, lo) 16 bytes apart.
static_assert(sizeof(dd::DD) == 2 * sizeof(double));
// Sets th and tau to 2^(j/256) = th (1 + tau') for j = k mod 256 from the shifted bits kb of k
// (cr_exp's step 1): th = cr_exp's 21-bit head (a multiple of 2^-20), tau = its tail / th rounded,
// the tail within 2^-75 of the exact one and below 2^-21, so |tau - tau'| <= 2^-75 + 2^-75 <
// 2.55e-21 and |tau| < 2^-21.
SIMPSON_LANE_OP void exp2_split(I kb, D& th, D& tau)
{
    lookup(&kExp2Relative[0].hi, _mm256_and_si256(kb, _mm256_set1_epi64x(255)), th, tau);
}
// Returns a == b in the lanes of m, false in the others.
SIMPSON_LANE_OP M cmp_eq_where(M m, D a, D b) { return _mm256_and_pd(m, _mm256_cmp_pd(a, b, _CMP_EQ_OQ)); }
// Returns a < b in the lanes of m, false in the others.
SIMPSON_LANE_OP M cmp_lt_where(M m, D a, D b) { return _mm256_and_pd(m, _mm256_cmp_pd(a, b, _CMP_LT_OQ)); }

// Lane ops of sin_bracket.
// The low 4 bits of each lane of an index, as scalars for pick16: stored once for all the tables
// read with them, aligned as lookup's (see kStoreAlign).
struct Picks {
    alignas(kStoreAlign) std::int64_t offset[4];
};
SIMPSON_LANE_OP Picks picks16(I index)
{
    Picks picks;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(picks.offset), _mm256_and_si256(index, _mm256_set1_epi64x(15)));
    asm("" : "+m"(picks.offset));
    return picks;
}
// Returns the entries of a 16-entry table picked by picks: four scalar loads, which take less
// time than a gather here.
SIMPSON_LANE_OP D pick16(const double (&table)[16], const Picks& picks)
{
    const std::int64_t* offset = picks.offset;
    __m128d a = _mm_loadh_pd(_mm_load_sd(table + offset[0]), table + offset[1]);
    __m128d b = _mm_loadh_pd(_mm_load_sd(table + offset[2]), table + offset[3]);
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
}
// Returns a with its sign bit flipped where b's is set.
SIMPSON_LANE_OP I xor_sign(I a, I b) { return _mm256_xor_si256(a, _mm256_and_si256(b, _mm256_set1_epi64x(INT64_MIN))); }

#include "crmath/vector_kernels.inc"

#undef SIMPSON_LANE_OP
#undef SIMPSON_VECTOR_TARGET

}  // namespace avx2

#endif  // SIMPSON_VECTOR_X86

}  // namespace

namespace {

// Returns the paths this build and processor run, bit p for path p, found on the first call. One
// guarded static: the batch functions ask on every call, and short calls feel each check.
unsigned runnable_paths()
{
#if defined(SIMPSON_VECTOR_X86)
    static const unsigned paths = 1u << static_cast<unsigned>(Path::scalar) |
                                  unsigned{cpu_runs(Path::avx2)} << static_cast<unsigned>(Path::avx2) |
                                  unsigned{cpu_runs(Path::avx512)} << static_cast<unsigned>(Path::avx512);
    return paths;
#else
    return 1u << static_cast<unsigned>(Path::scalar);
#endif
}

}  // namespace

bool supported(Path p)
{
    return ((runnable_paths() >> static_cast<unsigned>(p)) & 1u) != 0;
}

Path best_path()
{
    static const Path best = supported(Path::avx512) ? Path::avx512
                             : supported(Path::avx2)  ? Path::avx2
                                                      : Path::scalar;
    return best;
}

const char* path_name(Path p)
{
    switch (p) {
    case Path::scalar:
        return "scalar";
    case Path::avx2:
        return "avx2";
    case Path::avx512:
        return "avx512";
    }
    return "?";
}

namespace {

// Returns p where this build and processor run it, the scalar path otherwise: a path forced on a
// processor without it must not reach an instruction the processor lacks.
Path runnable(Path p)
{
    return supported(p) ? p : Path::scalar;
}

}  // namespace

#if defined(SIMPSON_VECTOR_X86)
// Runs the statements with isa naming p's instruction set where p, already runnable, is a vector
// path; on the scalar path it does nothing.
#define SIMPSON_ON_VECTOR_PATH(p, ...)              \
    if ((p) == vector_math::Path::avx512) {         \
        namespace isa = vector_math::avx512;        \
        __VA_ARGS__;                                \
    } else if ((p) == vector_math::Path::avx2) {    \
        namespace isa = vector_math::avx2;          \
        __VA_ARGS__;                                \
    }
#else
// This build has only the scalar path, which runnable() always gives.
#define SIMPSON_ON_VECTOR_PATH(p, ...) (void)(p)
#endif

void exp_batch(const double* x, double* y, std::size_t n, Path p)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::exp_batch(x, y, n));
    scalar_batch(cr_exp, x, y, n);
}

void sin_batch(const double* x, double* y, std::size_t n, Path p)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_batch(x, y, n));
    scalar_batch(cr_sin, x, y, n);
}

void exp_batch_adding(const double* x, double* y, std::size_t n, Path p, panel_chain::Chain& chain)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::exp_batch_adding(x, y, n, chain));
    scalar_batch(cr_exp, x, y, n);
    panel_chain::advance(chain, chain.m);
}

void sin_times_batch(const double* x, double* y, std::size_t n, Path p, [[maybe_unused]] Arguments a)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_times_batch(x, y, n, a == Arguments::moderate));
    for (std::size_t i = 0; i < n; ++i)
        y[i] = cr_sin(x[i]) * x[i];
}

void sin_times_batch_adding(const double* x, double* y, std::size_t n, Path p, panel_chain::Chain& chain,
                            [[maybe_unused]] Arguments a)
{
    p = runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_times_batch_adding(x, y, n, chain, a == Arguments::moderate));
    sin_times_batch(x, y, n, Path::scalar);
    panel_chain::advance(chain, chain.m);
}

void exp_batch(const double* x, double* y, std::size_t n)
{
    exp_batch(x, y, n, best_path());
}

void sin_batch(const double* x, double* y, std::size_t n)
{
    sin_batch(x, y, n, best_path());
}

}  // namespace vector_math

namespace vector_math_internal {

using vector_math::Path;

std::size_t exp_fallbacks([[maybe_unused]] const double* x, std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::exp_fallbacks(x, n));
    return n;
}

bool exp_brackets([[maybe_unused]] const double* x, [[maybe_unused]] ExpBracket* out,
                  [[maybe_unused]] std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, isa::exp_brackets(x, out, n); return true);
    return false;
}

std::size_t sin_fallbacks([[maybe_unused]] const double* x, std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, return isa::sin_fallbacks(x, n));
    return n;
}

bool sin_brackets([[maybe_unused]] const double* x, [[maybe_unused]] SinBracket* out,
                  [[maybe_unused]] std::size_t n, Path p)
{
    p = vector_math::runnable(p);
    SIMPSON_ON_VECTOR_PATH(p, isa::sin_brackets(x, out, n); return true);
    return false;
}

}  // namespace vector_math_internal
