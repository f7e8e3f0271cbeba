#include <cstdint>

#include <gtest/gtest.h>

#include "integration/blocks.h"
#include "tests/support/test_support.h"

namespace {

using test::bits;
using vector_math::Path;

struct BlockCase {
    double x1;
    std::int64_t p0;
    int m;
};

// Blocks whose right ends are shared with the next left ends in every proportion: most of them near
// 0, about none where the points' spacing is far from a double's (1e15), none at all where the
// width is below half a gap (1e17); block lengths that end a vector exactly, one short of it and
// past it, and a block of one panel.
constexpr BlockCase cases[] = {
    {0.123, 0, 256},    {0.123, 4096, 256}, {-7.809, 3, 255},  {3.1416, 77, 253},    {1e6 + 0.0123, 9, 64},
    {1e15, 0, 256},     {1e15 + 0.3, 5, 77}, {1e17, 0, 256},   {-1e17, 11, 9},       {0.0123, 0, 1},
    {-0.4321, 512, 5},  {0.0, 1000000, 4},  {2.5, 123456, 8},
};

// The vector paths' points of a block and the places of its right ends' values, bit for bit the
// scalar path's (which keeps a right end exactly where it is not the next left end's double).
TEST(BlockPoints, EveryVectorPathGivesTheScalarPathsPointsAndRightEnds)
{
    for (Path path : {Path::avx2, Path::avx512}) {
        if (!vector_math::supported(path))
            continue;
        for (const BlockCase& c : cases) {
            simpson::detail::Points want_points;
            simpson::detail::Block want;
            simpson::detail::block_points(c.x1, c.p0, c.m, true, Path::scalar, want_points, want);
            simpson::detail::Points got_points;
            simpson::detail::Block got;
            simpson::detail::block_points(c.x1, c.p0, c.m, true, path, got_points, got);
            ASSERT_EQ(got.count, want.count) << vector_math::path_name(path) << " " << c.x1 << " " << c.p0;
            for (int i = 0; i < want.count; ++i)
                EXPECT_EQ(bits(got_points.x[i]), bits(want_points.x[i])) << vector_math::path_name(path) << " point " << i;
            for (int j = 0; j < c.m; ++j)
                EXPECT_EQ(got.right[j], want.right[j]) << vector_math::path_name(path) << " " << c.x1 << " panel " << j;
        }
    }
}

}  // namespace
