// The blocks of a pass: its live panels cut into blocks, each block's points with the right ends shared with the next left ends, and a block's additions.
#pragma once

#include <algorithm>
#include <cstdint>

#include "crmath/chain.h"
#include "crmath/crmath.h"
#include "integration/simpson.h"

namespace simpson::detail {

using panel_chain::Index;

// The values of a block of m panels, the middles' already times 4: at the left ends at [0, m), the
// middles at [m, 2m), then at the right ends that are not bit for bit the next panel's left end, in
// order. Panel j's right end value is at right[j]: where the right end equals the next left end,
// that one's value, since the integrand is a pure function of its argument.
struct Block {
    double v[3 * block_panels];
    Index right[block_panels];
    int count;  // points in v
};

static_assert(3 * block_panels <= 65536, "Block::right indexes v in 16 bits");
static_assert(block_panels % 8 == 0, "the vector points write right[] 8 panels at a time");

// The points of a block, laid out as Block's values, and room for one vector's store past them.
struct Points {
    double x[3 * block_panels + 8];
};

// Panels per block where a pass has no need of longer blocks.
constexpr int kShortBlock = 64;

// Returns the panels per block of a pass of function k over live panels. The sine's blocks cost
// something each (the batch call, a last vector partly empty, a few loop exits mispredicted), so
// long passes of function 4 take longer blocks; a pass computes its first block before adding any
// panel, so shorter passes keep the short blocks.
template <int k>
int panels_per_block(std::int64_t live)
{
    return k == 4 && live >= 4 * block_panels ? block_panels : kShortBlock;
}

// The live panels begin .. end - 1 of a pass, cut into blocks of panels each; the last may be short.
struct Span {
    double x1;
    std::int64_t begin;
    std::int64_t end;
    int panels = kShortBlock;

    std::int64_t blocks() const { return (end - begin + panels - 1) / panels; }
    std::int64_t first(std::int64_t b) const { return begin + b * panels; }
    int size(std::int64_t b) const { return static_cast<int>(std::min<std::int64_t>(panels, end - first(b))); }
};

// Sets x to the points of panels p0 .. p0 + m - 1, laid out as Block's values, and right to their
// right ends' indices in x; returns the number of points. With share, a right end that is bit for
// bit the next panel's left end is not stored again. x has room for 8 doubles past the points,
// which may be written over.
int block_points_at(double x1, std::int64_t p0, int m, bool share, vector_math::Path path, double* x, Index* right);

// Sets points to the points of panels p0 .. p0 + m - 1 and block's right indices and count; with
// share, a right end that is bit for bit the next panel's left end is not stored again.
void block_points(double x1, std::int64_t p0, int m, bool share, vector_math::Path path, Points& points,
                  Block& block);

// Returns sum with panels j0 .. j1 - 1 of a block of m panels added, in panel_chain's order.
inline double add_panels(double sum, const Block& block, int m, int j0, int j1)
{
    panel_chain::Chain chain{sum, block.v, block.right, m, j0};
    panel_chain::advance(chain, j1);
    return chain.sum;
}

}  // namespace simpson::detail
