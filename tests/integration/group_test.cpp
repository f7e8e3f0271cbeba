#include <cstddef>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/integration.h"
#include "integration/simpson.h"
#include "tests/integration/reference.h"
#include "tests/support/test_support.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using test::all_options;
using test::bits;
using test::describe;
using test::reference;
using test::upper;

// Short passes for the groups: every function and numbers beside them, counts from none to past a
// group's limit, equal and different lower limits, right ends that are or are not the next left
// end, runs of zero panels, sums that reach -infinity, NaN and infinite limits, reversed ranges.
const Request short_ranges[] = {
    {1, 0.0, 1.0},
    {2, 0.0, 1.0},
    {3, 0.0, 1.2},
    {4, 0.0, 3.141592653589793},
    {5, -3.0, 3.0},
    {1, -2.37, 2.08},
    {2, -2.37, 2.09},
    {3, 1.11, 5.56},
    {4, -0.07, 4.45},
    {5, 2.95, 7.45},
    {1, 0.0123, upper(0.0123, 1)},
    {2, 0.0123, upper(0.0123, 2)},
    {3, 0.0123, upper(0.0123, 15)},
    {4, 0.0123, upper(0.0123, 16)},
    {5, 0.0123, upper(0.0123, 17)},
    {1, -3.217, upper(-3.217, 63)},
    {2, -3.217, upper(-3.217, 64)},
    {3, -3.217, upper(-3.217, 65)},
    {4, -7.809, upper(-7.809, 64)},
    {5, -7.809, upper(-7.809, 63)},
    {4, 1e17, upper(1e17, 40)},
    {1, 1e16 + 8.0, upper(1e16 + 8.0, 33)},
    {5, -12.3456, upper(-12.3456, 130)},
    // Zero runs: into, out of, across and wholly inside them.
    {1, 740.1234, upper(740.1234, 60)},
    {1, 745.0, upper(745.0, 3)},
    {1, 800.0123, upper(800.0123, 10)},
    {5, -41.1701, upper(-41.1701, 30)},
    {5, 35.0333, upper(35.0333, 60)},
    {5, 50.5, 52.0},
    // -infinity at the first panel, through the middle's product by 4, and partway.
    {1, -720.0, -719.0},
    {1, -703.25, upper(-703.25, 5)},
    {1, -703.1, upper(-703.1, 3)},
    {1, -705.0, upper(-705.0, 50)},
    // No panel, the zero function, unset and infinite limits, reversed and tiny ranges.
    {0, 0.0, 1.0},
    {6, 0.0, 1.0},
    {-1, 0.0, 1.0},
    {2, 0.5, 0.6},
    {3, 2.5, 2.5},
    {4, 2.0, -1.0},
    {1, nan, 1.0},
    {2, 0.0, nan},
    {3, nan, nan},
    {5, -inf, 0.0},
    {4, 0.0, inf},
    {1, 1e300, 1e300},
};

// Checks integrate_group_with on the short ranges of index, with every option that keeps to one
// thread, against the single passes' results want.
void expect_group_matches(const std::vector<std::size_t>& index, const std::vector<double>& want,
                          const std::vector<simpson::Options>& options)
{
    int count = static_cast<int>(index.size());
    Request passes[group_passes];
    bool fits = true;
    std::string what;
    for (int c = 0; c < count; ++c) {
        const Request& r = short_ranges[index[c]];
        passes[c] = r;
        fits = fits && panel_count(r.x1, r.x2) <= group_panels;
        what += describe(r) + "; ";
    }
    for (const simpson::Options& o : options) {
        double out[group_passes] = {1.5, 2.5, 3.5, 4.5};
        ASSERT_EQ(simpson::integrate_group_with(passes, count, out, o), fits) << what << describe(o);
        for (int c = 0; c < count; ++c) {
            // Declined: nothing computed, nothing set.
            double expected = fits ? want[index[c]] : 1.5 + c;
            EXPECT_EQ(bits(out[c]), bits(expected)) << what << describe(o) << ", pass " << c;
        }
    }
    double out[group_passes];
    if (integrate_group(passes, count, out)) {
        for (int c = 0; c < count; ++c) {
            EXPECT_EQ(bits(out[c]), bits(want[index[c]])) << what << "pass " << c;
        }
    }
}

TEST(IntegrateGroup, MatchesSingleCalls)
{
    std::vector<double> want;
    for (const Request& r : short_ranges)
        want.push_back(reference(r.x1, r.x2, r.k));
    std::vector<simpson::Options> options = all_options({1});
    constexpr std::size_t size = std::size(short_ranges);
    // Every pass alone and every pair; then groups of three and four drawn from the table.
    for (std::size_t i = 0; i < size; ++i) {
        expect_group_matches({i}, want, options);
        for (std::size_t j = 0; j < size; ++j)
            expect_group_matches({i, j}, want, options);
    }
    std::uint64_t state = 12345;
    auto draw = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<std::size_t>((state >> 33) % size);
    };
    for (int g = 0; g < 3000; ++g) {
        expect_group_matches({draw(), draw(), draw()}, want, options);
        expect_group_matches({draw(), draw(), draw(), draw()}, want, options);
    }
}

TEST(IntegrateGroup, DeclinesLongPasses)
{
    double out[group_passes];
    const Request at_limit = {1, 0.0, upper(0.0, group_panels)};
    const Request beyond = {2, 0.0, upper(0.0, group_panels + 1)};
    const Request typed = {3, 0.0, 1.0};
    const Request ahead[] = {at_limit, at_limit, typed, at_limit};
    EXPECT_TRUE(integrate_group(ahead, 4, out));
    for (int c = 0; c < 4; ++c) {
        Request group[] = {typed, at_limit, typed, at_limit};
        group[c] = beyond;
        EXPECT_FALSE(integrate_group(group, 4, out)) << c;
    }
    const Request huge[] = {typed, {4, 0.0, 1e17}};
    EXPECT_FALSE(integrate_group(huge, 2, out));
    // A quotient of 2^63 or more gives no panel: short.
    const Request none[] = {typed, {4, 0.0, 1e18}};
    EXPECT_TRUE(integrate_group(none, 2, out));
}

}  // namespace
