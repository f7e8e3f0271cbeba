#include "integration/vector_math.h"
#include "integration/vector_math_internal.h"

#include "integration/cpu_features.h"
#include "integration/cr_exp_tables.h"
#include "integration/cr_sin_tables.h"
#include "integration/integration.h"

#include <algorithm>
#include <cstdint>

// The vector paths run the fast paths of cr_exp and cr_sin on 4 or 8 lanes at once, with the same
// reductions, tables and error bounds, and keep a lane's result only where its rounding test
// proves it to be the correctly rounded value. Every other lane (outside the fast range, NaN,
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
// c2; the series' coefficients in hz = -r^2/2, 2^(m+1)/(2m+3)! (sine) and 2^(m+2)/(2m+4)!
// (cosine); S and C by k mod 16 as pairs hi + lo (hi rounded, lo the rest rounded): sin(j pi/16),
// cos(j pi/16) for j < 8, then cos(j pi/16), -sin(j pi/16).
constexpr double kSinInvPi16 = 0x1.45f306dc9c883p+2;
constexpr double kSinPi16C1 = 0x1.921fb54442d18p-3;
constexpr double kSinPi16C2 = 0x1.1a62633145c07p-57;
constexpr double kSinA0 = 0x1.5555555555555p-2;  // 1/3
constexpr double kSinA1 = 0x1.1111111111111p-5;  // 1/30
constexpr double kSinA2 = 0x1.a01a01a01a01ap-10;
constexpr double kSinA3 = 0x1.71de3a556c734p-15;
constexpr double kSinA4 = 0x1.ae64567f544e4p-21;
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

// The lookups read cr_exp's table as pairs (hi, lo) 16 bytes apart.
static_assert(sizeof(cr_exp_tables::kExp2Table[0]) == 2 * sizeof(double));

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
SIMPSON_LANE_OP I set1_i(std::int64_t a) { return _mm512_set1_epi64(a); }
SIMPSON_LANE_OP D add(D a, D b) { return _mm512_add_pd(a, b); }
SIMPSON_LANE_OP D sub(D a, D b) { return _mm512_sub_pd(a, b); }
SIMPSON_LANE_OP D mul(D a, D b) { return _mm512_mul_pd(a, b); }
SIMPSON_LANE_OP D fmadd(D a, D b, D c) { return _mm512_fmadd_pd(a, b, c); }  // a b + c, one rounding
SIMPSON_LANE_OP D fnmadd(D a, D b, D c) { return _mm512_fnmadd_pd(a, b, c); }  // c - a b, one rounding
SIMPSON_LANE_OP D fmsub(D a, D b, D c) { return _mm512_fmsub_pd(a, b, c); }  // a b - c, one rounding
SIMPSON_LANE_OP D min(D a, D b) { return _mm512_maskz_min_pd(0xff, a, b); }
SIMPSON_LANE_OP D abs(D a) { return _mm512_abs_pd(a); }
SIMPSON_LANE_OP I bits(D a) { return _mm512_castpd_si512(a); }
SIMPSON_LANE_OP D doubles(I a) { return _mm512_castsi512_pd(a); }
SIMPSON_LANE_OP D negate(D a) { return doubles(_mm512_xor_si512(bits(a), _mm512_set1_epi64(INT64_MIN))); }
SIMPSON_LANE_OP I add_i(I a, I b) { return _mm512_add_epi64(a, b); }
SIMPSON_LANE_OP I sub_i(I a, I b) { return _mm512_sub_epi64(a, b); }
SIMPSON_LANE_OP I and_i(I a, I b) { return _mm512_and_si512(a, b); }
SIMPSON_LANE_OP I xor_i(I a, I b) { return _mm512_xor_si512(a, b); }
template <int kShift>
SIMPSON_LANE_OP I slli(I a) { return _mm512_maskz_slli_epi64(0xff, a, kShift); }
template <int kShift>
SIMPSON_LANE_OP I srli(I a) { return _mm512_maskz_srli_epi64(0xff, a, kShift); }
// Sets first and second to the pairs pairs[2 i], pairs[2 i + 1] of the lanes' indices i: eight
// 16-byte loads and eight shuffles, which take less time than two gathers here.
SIMPSON_LANE_OP void lookup(const double* pairs, I index, D& first, D& second)
{
    // The byte offsets go through memory: eight scalar loads cost less than extracting them.
    std::int64_t offset[8];
    _mm512_storeu_si512(offset, _mm512_maskz_slli_epi64(0xff, index, 4));
    asm("" : "+m"(offset));
    const char* base = reinterpret_cast<const char*>(pairs);
    auto pair = [&](int lane) { return _mm_loadu_pd(reinterpret_cast<const double*>(base + offset[lane])); };
    // a holds the pairs of lanes 0, 2, 4, 6 and b those of 1, 3, 5, 7, so that the unpacks
    // within each 128-bit block put the lanes in order.
    __m256d a0 = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(0)), pair(2), 1);
    __m256d a1 = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(4)), pair(6), 1);
    __m256d b0 = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(1)), pair(3), 1);
    __m256d b1 = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(5)), pair(7), 1);
    D a = _mm512_maskz_insertf64x4(0xff, _mm512_castpd256_pd512(a0), a1, 1);
    D b = _mm512_maskz_insertf64x4(0xff, _mm512_castpd256_pd512(b0), b1, 1);
    first = _mm512_maskz_unpacklo_pd(0xff, a, b);
    second = _mm512_maskz_unpackhi_pd(0xff, a, b);
}
SIMPSON_LANE_OP M cmp_eq(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_EQ_OQ); }
SIMPSON_LANE_OP M cmp_lt(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LT_OQ); }
SIMPSON_LANE_OP M cmp_le(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
SIMPSON_LANE_OP M cmp_ge(D a, D b) { return _mm512_cmp_pd_mask(a, b, _CMP_GE_OQ); }
SIMPSON_LANE_OP M and_m(M a, M b) { return a & b; }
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
// Lane ops of sin_bracket.
// Returns table[i mod 16] for the lanes' integers i, the table held in two registers.
SIMPSON_LANE_OP D table16(const double* table, I index)
{
    return _mm512_permutex2var_pd(_mm512_load_pd(table), index, _mm512_load_pd(table + 8));
}
// Returns a with its sign bit flipped where b's is set.
SIMPSON_LANE_OP I xor_sign(I a, I b) { return _mm512_ternarylogic_epi64(a, b, _mm512_set1_epi64(INT64_MIN), 0x78); }

#include "integration/vector_kernels.inc"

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
SIMPSON_LANE_OP I set1_i(std::int64_t a) { return _mm256_set1_epi64x(a); }
SIMPSON_LANE_OP D add(D a, D b) { return _mm256_add_pd(a, b); }
SIMPSON_LANE_OP D sub(D a, D b) { return _mm256_sub_pd(a, b); }
SIMPSON_LANE_OP D mul(D a, D b) { return _mm256_mul_pd(a, b); }
SIMPSON_LANE_OP D fmadd(D a, D b, D c) { return _mm256_fmadd_pd(a, b, c); }  // a b + c, one rounding
SIMPSON_LANE_OP D fnmadd(D a, D b, D c) { return _mm256_fnmadd_pd(a, b, c); }  // c - a b, one rounding
SIMPSON_LANE_OP D fmsub(D a, D b, D c) { return _mm256_fmsub_pd(a, b, c); }  // a b - c, one rounding
SIMPSON_LANE_OP D min(D a, D b) { return _mm256_min_pd(a, b); }
SIMPSON_LANE_OP I bits(D a) { return _mm256_castpd_si256(a); }
SIMPSON_LANE_OP D doubles(I a) { return _mm256_castsi256_pd(a); }
SIMPSON_LANE_OP D abs(D a) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a); }
SIMPSON_LANE_OP D negate(D a) { return _mm256_xor_pd(a, _mm256_set1_pd(-0.0)); }
SIMPSON_LANE_OP I add_i(I a, I b) { return _mm256_add_epi64(a, b); }
SIMPSON_LANE_OP I sub_i(I a, I b) { return _mm256_sub_epi64(a, b); }
SIMPSON_LANE_OP I and_i(I a, I b) { return _mm256_and_si256(a, b); }
SIMPSON_LANE_OP I xor_i(I a, I b) { return _mm256_xor_si256(a, b); }
template <int kShift>
SIMPSON_LANE_OP I slli(I a) { return _mm256_slli_epi64(a, kShift); }
template <int kShift>
SIMPSON_LANE_OP I srli(I a) { return _mm256_srli_epi64(a, kShift); }
// Sets first and second to the pairs pairs[2 i], pairs[2 i + 1] of the lanes' indices i: four
// 16-byte loads and four shuffles, which take less time than two gathers here.
SIMPSON_LANE_OP void lookup(const double* pairs, I index, D& first, D& second)
{
    // The byte offsets go through memory: four scalar loads cost less than extracting them.
    std::int64_t offset[4];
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
SIMPSON_LANE_OP M cmp_eq(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_EQ_OQ); }
SIMPSON_LANE_OP M cmp_lt(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LT_OQ); }
SIMPSON_LANE_OP M cmp_le(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
SIMPSON_LANE_OP M cmp_ge(D a, D b) { return _mm256_cmp_pd(a, b, _CMP_GE_OQ); }
SIMPSON_LANE_OP M and_m(M a, M b) { return _mm256_and_pd(a, b); }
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
// Lane ops of sin_bracket.
// Returns table[i mod 16] for the lanes' integers i: four scalar loads, which take less time than
// a gather here.
SIMPSON_LANE_OP D table16(const double* table, I index)
{
    std::int64_t offset[4];
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(offset), _mm256_and_si256(index, _mm256_set1_epi64x(15)));
    asm("" : "+m"(offset));
    __m128d a = _mm_loadh_pd(_mm_load_sd(table + offset[0]), table + offset[1]);
    __m128d b = _mm_loadh_pd(_mm_load_sd(table + offset[2]), table + offset[3]);
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(a), b, 1);
}
// Returns a with its sign bit flipped where b's is set.
SIMPSON_LANE_OP I xor_sign(I a, I b) { return _mm256_xor_si256(a, _mm256_and_si256(b, _mm256_set1_epi64x(INT64_MIN))); }

#include "integration/vector_kernels.inc"

#undef SIMPSON_LANE_OP
#undef SIMPSON_VECTOR_TARGET

}  // namespace avx2

#endif  // SIMPSON_VECTOR_X86

}  // namespace

bool supported(Path p)
{
#if defined(SIMPSON_VECTOR_X86)
    static const bool avx2 = cpu_runs(Path::avx2);
    static const bool avx512 = cpu_runs(Path::avx512);
    return p == Path::scalar || (p == Path::avx2 && avx2) || (p == Path::avx512 && avx512);
#else
    return p == Path::scalar;
#endif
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

void exp_batch(const double* x, double* y, std::size_t n, Path p)
{
    p = runnable(p);
#if defined(SIMPSON_VECTOR_X86)
    if (p == Path::avx512) {
        avx512::exp_batch(x, y, n);
        return;
    }
    if (p == Path::avx2) {
        avx2::exp_batch(x, y, n);
        return;
    }
#endif
    (void)p;
    scalar_batch(cr_exp, x, y, n);
}

void sin_batch(const double* x, double* y, std::size_t n, Path p)
{
    p = runnable(p);
#if defined(SIMPSON_VECTOR_X86)
    if (p == Path::avx512) {
        avx512::sin_batch(x, y, n);
        return;
    }
    if (p == Path::avx2) {
        avx2::sin_batch(x, y, n);
        return;
    }
#endif
    (void)p;
    scalar_batch(cr_sin, x, y, n);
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

std::size_t exp_fallbacks(const double* x, std::size_t n, Path p)
{
    p = vector_math::runnable(p);
#if defined(SIMPSON_VECTOR_X86)
    if (p == Path::avx512)
        return vector_math::avx512::exp_fallbacks(x, n);
    if (p == Path::avx2)
        return vector_math::avx2::exp_fallbacks(x, n);
#endif
    (void)x;
    (void)p;
    return n;
}

std::size_t sin_fallbacks(const double* x, std::size_t n, Path p)
{
    p = vector_math::runnable(p);
#if defined(SIMPSON_VECTOR_X86)
    if (p == Path::avx512)
        return vector_math::avx512::sin_fallbacks(x, n);
    if (p == Path::avx2)
        return vector_math::avx2::sin_fallbacks(x, n);
#endif
    (void)x;
    (void)p;
    return n;
}

bool sin_brackets(const double* x, std::size_t n, SinBracket* out, Path p)
{
    p = vector_math::runnable(p);
#if defined(SIMPSON_VECTOR_X86)
    if (p == Path::avx512) {
        vector_math::avx512::sin_brackets(x, n, out);
        return true;
    }
    if (p == Path::avx2) {
        vector_math::avx2::sin_brackets(x, n, out);
        return true;
    }
#endif
    (void)x;
    (void)n;
    (void)out;
    return false;
}

}  // namespace vector_math_internal
