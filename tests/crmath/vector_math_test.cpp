#include "integration/integration.h"
#include "crmath/crmath.h"
#include "tests/support/test_support.h"
#include "tests/crmath/vector_test_support.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

// The batch functions on every path against cr_exp and cr_sin, bit for bit. The scalar functions
// are checked against MPFR in their own tests; here any difference is a fault of a vector path.

namespace {

using test::bits;
using test::hex;
using test::uniform;
using vector_math::Path;

// One of the functions with its batch form.
struct Function {
    const char* name;
    double (*scalar)(double);
    void (*batch)(const double*, double*, std::size_t, Path);
};

constexpr Function kExp = {"exp", cr_exp, vector_math::exp_batch};
constexpr Function kSin = {"sin", cr_sin, vector_math::sin_batch};

// Returns function 4's value: sin x times x, the product rounded once.
double sin_times(double x)
{
    return cr_sin(x) * x;
}

constexpr Function kSinTimes = {"sin times x", sin_times, [](const double* x, double* y, std::size_t n, Path p) {
                                     vector_math::sin_times_batch(x, y, n, p);
                                 }};

// The same for arguments the caller knows finite and at most 2^27 in magnitude.
constexpr Function kSinTimesModerate = {"sin times x (moderate)", sin_times,
                                        [](const double* x, double* y, std::size_t n, Path p) {
                                            vector_math::sin_times_batch(x, y, n, p,
                                                                         vector_math::Arguments::moderate);
                                        }};

// Returns the xs that are finite and at most 2^27 in magnitude.
std::vector<double> moderate(const std::vector<double>& xs)
{
    std::vector<double> kept;
    for (double x : xs)
        if (std::fabs(x) <= 0x1p27)
            kept.push_back(x);
    return kept;
}

// The batch forms that add a block's panels meanwhile.
void (*const kExpAdding)(const double*, double*, std::size_t, Path, panel_chain::Chain&) = vector_math::exp_batch_adding;
void (*const kSinTimesAdding)(const double*, double*, std::size_t, Path, panel_chain::Chain&) =
    [](const double* x, double* y, std::size_t n, Path p, panel_chain::Chain& chain) {
        vector_math::sin_times_batch_adding(x, y, n, p, chain);
    };

// Compares the batch of fn over xs on path p with the scalar function bit for bit, once into a
// separate array and once in place; reports the first few mismatches and their count.
void expect_same_bits(const Function& fn, Path p, const std::vector<double>& xs)
{
    std::vector<double> out(xs.size());
    fn.batch(xs.data(), out.data(), xs.size(), p);
    std::vector<double> inplace = xs;
    fn.batch(inplace.data(), inplace.data(), inplace.size(), p);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        std::uint64_t want = bits(fn.scalar(xs[i]));
        for (double got : {out[i], inplace[i]}) {
            if (bits(got) != want && ++mismatches <= 5) {
                ADD_FAILURE() << fn.name << "(" << hex(xs[i]) << ") at index " << i << " gave "
                              << hex(got) << ", want " << hex(test::from_bits(want));
            }
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << 2 * xs.size() << " values on " << vector_math::path_name(p);
}

using test::log_uniform;

// Arguments per random range: 10^5 in the default run, 8 10^6 in the long one.
constexpr std::size_t kRandomCount = 100000 * test::long_run_scale;

using VectorMath = test::OnPath;

INSTANTIATE_TEST_SUITE_P(Paths, VectorMath, testing::Values(Path::scalar, Path::avx2, Path::avx512),
                         test::path_label);

// Returns the arguments of a hard-case file, failing the test when it cannot be read whole.
std::vector<double> hard_cases(const char* name)
{
    test::HardCases hard = test::load_hard_cases(name);
    EXPECT_EQ(hard.error, "");
    return hard.all;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kQuietNan = std::numeric_limits<double>::quiet_NaN();
const double kSignalingNan = std::numeric_limits<double>::signaling_NaN();
constexpr double kMinSubnormal = std::numeric_limits<double>::denorm_min();
constexpr double kMaxSubnormal = DBL_MIN - std::numeric_limits<double>::denorm_min();

// Returns v and its two neighbours.
std::vector<double> around(double v)
{
    return {std::nextafter(v, -kInf), v, std::nextafter(v, kInf)};
}

// Returns the arguments where the paths of exp change: zeros, subnormals, infinities, NaNs, the
// edges of the vector fast range, and the thresholds of +0, subnormal results and +inf.
std::vector<double> exp_specials()
{
    std::vector<double> xs = {0.0,           -0.0,          kMinSubnormal, -kMinSubnormal,
                              kMaxSubnormal, -DBL_MIN,      kInf,          -kInf,
                              kQuietNan,     -kQuietNan,    kSignalingNan, DBL_MAX,
                              -DBL_MAX,      1.0,           -1.0,          0x1p-1022};
    for (double edge : {0x1p-54, -0x1p-54, 708.0, -708.0, 0x1.62e42fefa39fp+9, -0x1.74910d52d3052p+9,
                        -0x1.6232bdd7abcd2p+9, -745.0, 709.7})
        for (double v : around(edge))
            xs.push_back(v);
    return xs;
}

// Returns the arguments where the paths of sin change: zeros, subnormals, infinities, NaNs, the
// edges of the series and of the vector reduction, and arguments near multiples of pi/2.
std::vector<double> sin_specials()
{
    std::vector<double> xs = {0.0,       -0.0,      kMinSubnormal, -kMinSubnormal, kMaxSubnormal,
                              DBL_MIN,   kInf,      -kInf,         kQuietNan,      -kQuietNan,
                              kSignalingNan,        DBL_MAX,       -DBL_MAX,       1e22,
                              std::numbers::pi,     -std::numbers::pi,             std::numbers::pi / 2,
                              1e6 * std::numbers::pi,                              0x1.921fb54442d18p+20};
    for (double edge : {0x1p-26, -0x1p-26, 0x1p-11, -0x1p-11, 0x1p20, -0x1p20, 0x1p27, -0x1p27})
        for (double v : around(edge))
            xs.push_back(v);
    return xs;
}

// Returns specials mixed with ordinary arguments: each special at every lane position of an
// 8-lane vector in turn, its other lanes ones the fast path decides.
std::vector<double> mixed(const std::vector<double>& specials, double ordinary_lo, double ordinary_hi)
{
    std::vector<double> ordinary = uniform(17, ordinary_lo, ordinary_hi, 7 * 8 * specials.size());
    std::vector<double> xs;
    std::size_t next = 0;
    for (double s : specials) {
        for (std::size_t position = 0; position < 8; ++position) {
            for (std::size_t lane = 0; lane < 8; ++lane)
                xs.push_back(lane == position ? s : ordinary[next++ % ordinary.size()]);
        }
    }
    return xs;
}


TEST(VectorMathPaths, ScalarIsAlwaysSupportedAndBestIsSupported)
{
    EXPECT_TRUE(vector_math::supported(Path::scalar));
    EXPECT_TRUE(vector_math::supported(vector_math::best_path()));
}

// A path the processor lacks, when forced, runs the scalar functions instead of instructions the
// processor does not have.
TEST(VectorMathPaths, UnsupportedPathsGiveTheScalarResults)
{
    std::vector<double> xs = uniform(9, -20.0, 20.0, 37);
    int unsupported = 0;
    for (Path p : {Path::avx2, Path::avx512}) {
        if (vector_math::supported(p))
            continue;
        ++unsupported;
        expect_same_bits(kExp, p, xs);
        expect_same_bits(kSin, p, xs);
        expect_same_bits(kSinTimes, p, xs);
    }
    if (unsupported == 0)
        GTEST_SKIP() << "this processor runs every path";
}

TEST_P(VectorMath, ExpMatchesOnHardCases)
{
    std::vector<double> xs = hard_cases("exp");
    ASSERT_GT(xs.size(), 1000u);
    expect_same_bits(kExp, GetParam(), xs);
}

TEST_P(VectorMath, SinMatchesOnHardCases)
{
    std::vector<double> xs = hard_cases("sin");
    ASSERT_GT(xs.size(), 1000u);
    expect_same_bits(kSin, GetParam(), xs);
    expect_same_bits(kSinTimes, GetParam(), xs);
}

// Returns whether the long run should leave path p out: its scalar path is cr_exp and cr_sin
// themselves, which the default run has compared already.
bool long_run_skips(Path p)
{
    return test::long_run_scale > 1 && p == Path::scalar;
}

TEST_P(VectorMath, ExpMatchesOnRandomArguments)
{
    if (long_run_skips(GetParam()))
        GTEST_SKIP() << "the scalar path calls cr_exp itself";
    struct Case {
        double lo;
        double hi;
    };
    // The integrands' arguments, the whole finite range, and the subnormal results.
    for (Case c : {Case{-20.0, 0.0}, Case{-700.0, 700.0}, Case{-745.2, 709.8}, Case{-745.2, -708.0}}) {
        SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
        expect_same_bits(kExp, GetParam(), uniform(1, c.lo, c.hi, kRandomCount));
    }
    expect_same_bits(kExp, GetParam(), log_uniform(2, -60.0, 10.0, kRandomCount));
}

TEST_P(VectorMath, SinMatchesOnRandomArguments)
{
    if (long_run_skips(GetParam()))
        GTEST_SKIP() << "the scalar path calls cr_sin itself";
    struct Case {
        double lo;
        double hi;
    };
    for (Case c : {Case{0.0, 10.0}, Case{-2 * std::numbers::pi, 2 * std::numbers::pi}, Case{1e3, 1e6},
                   Case{1e6, 1e8}, Case{0x1p26, 0x1p27}, Case{1e15, 1e17}}) {
        SCOPED_TRACE(testing::Message() << "[" << c.lo << ", " << c.hi << "]");
        expect_same_bits(kSin, GetParam(), uniform(3, c.lo, c.hi, kRandomCount));
    }
    // Across the series, the reduction and beyond it.
    expect_same_bits(kSin, GetParam(), log_uniform(4, -40.0, 30.0, kRandomCount));
}

// The sine for moderate arguments leaves out only the test of their magnitude: within 2^27 it
// gives the same bits, the edge, the hard cases and the arguments near zero included.
TEST_P(VectorMath, ModerateSinTimesMatchesOnRandomArguments)
{
    if (long_run_skips(GetParam()))
        GTEST_SKIP() << "the scalar path calls cr_sin itself";
    std::vector<double> hard = moderate(hard_cases("sin"));
    ASSERT_GT(hard.size(), 1000u);
    expect_same_bits(kSinTimesModerate, GetParam(), hard);
    expect_same_bits(kSinTimesModerate, GetParam(), mixed(moderate(sin_specials()), 0.0, 10.0));
    expect_same_bits(kSinTimesModerate, GetParam(), {std::nextafter(0x1p27, 0.0), 0x1p27, -0x1p27});
    for (double hi : {10.0, 1e6, 0x1p27}) {
        SCOPED_TRACE(testing::Message() << "[-" << hi << ", " << hi << "]");
        expect_same_bits(kSinTimesModerate, GetParam(), uniform(5, -hi, hi, kRandomCount));
    }
    expect_same_bits(kSinTimesModerate, GetParam(), log_uniform(6, -40.0, 27.0, kRandomCount));
}

// Lanes the vector kernels leave to the scalar functions are computed after the batch's loop, from
// a list that is emptied whenever it fills: batches whose every lane goes there (arguments beyond
// the vector ranges) give the scalar bits too, apart and in place.
TEST_P(VectorMath, BatchesOfOnlyUndecidedLanesMatch)
{
    std::vector<double> large = log_uniform(7, 28.0, 60.0, 1000);
    expect_same_bits(kSin, GetParam(), large);
    expect_same_bits(kSinTimes, GetParam(), large);
    std::vector<double> edges = uniform(8, 708.5, 709.7, 500);
    for (double x : uniform(9, -745.0, -709.0, 500))
        edges.push_back(x);
    expect_same_bits(kExp, GetParam(), edges);
}

TEST_P(VectorMath, ExpMatchesOnSpecialValuesInEveryLane)
{
    expect_same_bits(kExp, GetParam(), mixed(exp_specials(), -20.0, 0.0));
}

TEST_P(VectorMath, SinMatchesOnSpecialValuesInEveryLane)
{
    expect_same_bits(kSin, GetParam(), mixed(sin_specials(), 0.0, 10.0));
    expect_same_bits(kSinTimes, GetParam(), mixed(sin_specials(), 0.0, 10.0));
}

TEST_P(VectorMath, ExpGivesTheKnownValuesOfSpecialArguments)
{
    std::vector<double> xs = {0.0, -0.0, kInf, -kInf, 800.0, -800.0};
    std::vector<double> ys(xs.size());
    vector_math::exp_batch(xs.data(), ys.data(), xs.size(), GetParam());
    EXPECT_EQ(ys[0], 1.0);
    EXPECT_EQ(ys[1], 1.0);
    EXPECT_EQ(ys[2], kInf);
    EXPECT_EQ(bits(ys[3]), 0u);  // +0
    EXPECT_EQ(ys[4], kInf);
    EXPECT_EQ(bits(ys[5]), 0u);
    std::vector<double> nan = {kQuietNan};
    vector_math::exp_batch(nan.data(), nan.data(), 1, GetParam());
    EXPECT_TRUE(std::isnan(nan[0]));
}

TEST_P(VectorMath, SinKeepsTheSignOfZeroAndGivesNanForInfinities)
{
    std::vector<double> xs = {0.0, -0.0, kInf, -kInf, kQuietNan};
    std::vector<double> ys(xs.size());
    vector_math::sin_batch(xs.data(), ys.data(), xs.size(), GetParam());
    EXPECT_EQ(bits(ys[0]), 0u);
    EXPECT_EQ(bits(ys[1]), 0x8000000000000000u);
    EXPECT_TRUE(std::isnan(ys[2]));
    EXPECT_TRUE(std::isnan(ys[3]));
    EXPECT_TRUE(std::isnan(ys[4]));
}

// Every length up to two full 8-lane vectors and one more: the values before n are right and the
// ones from n on are left alone, also when the lanes at the end need the scalar function.
TEST_P(VectorMath, EveryTailLengthWritesExactlyNValues)
{
    constexpr double kSentinel = -1234.5;
    std::vector<double> hard = hard_cases("exp");
    ASSERT_GT(hard.size(), 40u);
    for (const Function& fn : {kExp, kSin, kSinTimes}) {
        for (std::size_t n = 0; n <= 17; ++n) {
            for (bool undecided_tail : {false, true}) {
                SCOPED_TRACE(testing::Message() << fn.name << " n = " << n << (undecided_tail ? " with hard tail" : ""));
                std::vector<double> xs = uniform(5 + n, -10.0, 0.0, n);
                if (undecided_tail) {
                    // The last lanes: a NaN, an infinity and a hard case (undecided by any fast path).
                    double tail[] = {kQuietNan, -kInf, hard[n]};
                    for (std::size_t i = 0; i < 3 && i < n; ++i)
                        xs[n - 1 - i] = tail[i];
                }
                std::vector<double> ys(n + 9, kSentinel);
                fn.batch(xs.data(), ys.data(), n, GetParam());
                for (std::size_t i = 0; i < n; ++i)
                    EXPECT_EQ(bits(ys[i]), bits(fn.scalar(xs[i])))
                        << "at " << i << " of " << hex(xs[i]);
                for (std::size_t i = n; i < ys.size(); ++i)
                    EXPECT_EQ(ys[i], kSentinel) << "written beyond n at " << i;
            }
        }
    }
}

// Every length up to 20 vectors (the loops' turns of one and two vectors, and their last vectors)
// with an undecided lane every seventh value, so that nearly every vector, tails included, has
// one: the values come out right both apart and in place.
TEST_P(VectorMath, UndecidedLanesInManyVectorsOfEveryLength)
{
    std::vector<double> hard = hard_cases("exp");
    ASSERT_GT(hard.size(), 40u);
    for (const Function& fn : {kExp, kSin, kSinTimes}) {
        for (std::size_t n = 0; n <= 160; ++n) {
            SCOPED_TRACE(testing::Message() << fn.name << " n = " << n);
            std::vector<double> xs = uniform(100 + n, -10.0, 0.0, n);
            for (std::size_t i = 3; i < n; i += 7)
                xs[i] = i % 2 == 0 ? kQuietNan : hard[i % 40];
            expect_same_bits(fn, GetParam(), xs);
        }
    }
}

// A block of m panels as the integrator lays it out: values of magnitudes far apart, so that
// any other order of the additions changes the sum, and right ends that are now the next left
// end, now a value of their own after the middles.
struct TestBlock {
    std::vector<double> v;
    std::vector<panel_chain::Index> right;
};

TestBlock test_block(std::uint64_t seed, int m)
{
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> scale(-30.0, 30.0);
    TestBlock block;
    int d = 2 * m;
    for (int j = 0; j < m; ++j) {
        bool own = j == m - 1 || (gen() & 1) != 0;
        block.right.push_back(static_cast<panel_chain::Index>(own ? d++ : j + 1));
    }
    block.v.resize(static_cast<std::size_t>(d));
    for (double& x : block.v)
        x = ((gen() & 1) != 0 ? -1.0 : 1.0) * std::exp2(scale(gen));
    return block;
}

// Returns sum with the block's panels added one after the other, three additions each in the
// integrator's order (the middles' values are already times 4).
double panels_added(double sum, const TestBlock& block, int m)
{
    for (int j = 0; j < m; ++j) {
        double t1 = block.v[static_cast<std::size_t>(j)] + sum;
        double t2 = block.v[static_cast<std::size_t>(m + j)] + t1;
        sum = block.v[block.right[static_cast<std::size_t>(j)]] + t2;
    }
    return sum;
}

// The batch forms that add a block's panels while they compute: the values are the batch's, bit
// for bit, apart and in place, undecided lanes included, and the sum is that of the panels added
// in order, for lengths across sin's pairs and block sizes up to the longest.
TEST_P(VectorMath, AddingFormsGiveTheBatchValuesAndTheChainsSum)
{
    std::vector<double> hard = hard_cases("exp");
    ASSERT_GT(hard.size(), 40u);
    struct Adding {
        const Function& fn;
        void (*adding)(const double*, double*, std::size_t, Path, panel_chain::Chain&);
    };
    std::vector<int> block_sizes;
    for (int m = 1; m <= 64; ++m)
        block_sizes.push_back(m);
    for (int m : {100, 255, 256})
        block_sizes.push_back(m);
    // Every length up to 160 values, and the lengths of long blocks, whose chains take 3 or 4
    // panels a vector on 8 lanes and 2 on 4.
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 160; ++n)
        lengths.push_back(n);
    for (std::size_t n : {512u, 585u, 700u, 769u})
        lengths.push_back(n);
    for (const Adding& form :
         {Adding{kExp, kExpAdding}, Adding{kSinTimes, kSinTimesAdding}}) {
        for (std::size_t n : lengths) {
            std::vector<double> xs = uniform(300 + n, -10.0, 0.0, n);
            for (std::size_t i = 5; i < n; i += 11)
                xs[i] = i % 2 == 0 ? kQuietNan : hard[i % 40];
            std::vector<double> want(n);
            form.fn.batch(xs.data(), want.data(), n, GetParam());
            // Blocks of every size up to 64 panels, and the long passes' blocks of 256 (the
            // panels left when the values run out are added on return).
            for (int m : block_sizes) {
                SCOPED_TRACE(testing::Message() << form.fn.name << " n = " << n << " m = " << m);
                TestBlock block = test_block(1000 * n + static_cast<std::size_t>(m), m);
                double start = 0.5 * static_cast<double>(m);
                for (bool in_place : {false, true}) {
                    std::vector<double> ys = in_place ? xs : std::vector<double>(n);
                    panel_chain::Chain chain{start, block.v.data(), block.right.data(), m, 0};
                    form.adding(in_place ? ys.data() : xs.data(), ys.data(), n, GetParam(), chain);
                    for (std::size_t i = 0; i < n; ++i)
                        ASSERT_EQ(bits(ys[i]), bits(want[i])) << "at " << i << " of " << hex(xs[i]);
                    EXPECT_EQ(chain.j, m);
                    EXPECT_EQ(bits(chain.sum), bits(panels_added(start, block, m)));
                }
            }
        }
    }
}

}  // namespace
