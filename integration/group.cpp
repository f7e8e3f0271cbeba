// Short passes together: each pass's values are computed as a block of its own, as a pass alone
// computes a block, and then all their chains of additions run in one loop, so that each one's
// additions wait on its own previous ones while the others' go on.

#include <cstdint>

#include "crmath/chain.h"
#include "integration/block_values.h"
#include "integration/blocks.h"
#include "integration/grid.h"
#include "integration/integrands.h"
#include "integration/lanes.h"
#include "integration/shortcuts.h"
#include "integration/simpson.h"

namespace simpson::detail {

namespace {

static_assert(group_panels <= block_panels, "a short pass's values fit one block");

// Sets block to the values of a short pass, panels 0 .. n - 1 from x1, when it is the plain block
// of those panels: a numbered function, 1 <= n <= group_panels, all panels live (or the shortcuts
// off). Returns false, setting nothing, when it is not.
bool pass_block(double x1, std::int64_t n, std::int32_t k, Block& block, const Options& options)
{
    if (!integrands::numbered(k) || n < 1 || n > group_panels)
        return false;
    return integrands::with_integrand(k, [&](auto c) {
        constexpr int kk = decltype(c)::value;
        if (options.shortcuts && !all_live<kk>(x1, n))
            return false;
        evaluate_block<kk>(x1, 0, static_cast<int>(n), block, options.path);
        return true;
    });
}

// Adds every panel of count chains, as many of them side by side as have panels left.
void advance_all(panel_chain::Chain* chains, int count)
{
    panel_chain::Chain* left[group_passes];
    for (;;) {
        int live = 0;
        for (int c = 0; c < count; ++c)
            if (chains[c].j < chains[c].m)
                left[live++] = &chains[c];
        switch (live) {
        case 0:
            return;
        case 1:
            panel_chain::advance(*left[0], left[0]->m);
            return;
        case 2:
            panel_chain::advance_together<2>(left);
            break;
        case 3:
            panel_chain::advance_together<3>(left);
            break;
        default:
            panel_chain::advance_together<4>(left);
            break;
        }
    }
}

}  // namespace

}  // namespace simpson::detail

namespace simpson {

bool integrate_group_with(const Request* passes, int count, double* out, const Options& options)
{
    std::int64_t n[group_passes];
    for (int c = 0; c < count; ++c) {
        n[c] = panel_count(passes[c].x1, passes[c].x2);
        if (n[c] > group_panels)
            return false;
    }
    Options taken = options;
    taken.path = detail::usable(options.path);
    detail::Block blocks[group_passes];
    panel_chain::Chain chains[group_passes];
    int plain = 0;
    for (int c = 0; c < count; ++c) {
        const Request& r = passes[c];
        if (detail::pass_block(r.x1, n[c], r.k, blocks[c], taken)) {
            chains[c] = panel_chain::Chain{0.0, blocks[c].v, blocks[c].right, static_cast<int>(n[c]), 0};
            ++plain;
        } else {
            // A pass of no panel, of the zero function or with a run of zero panels: on its own.
            chains[c] = panel_chain::Chain{0.0, nullptr, nullptr, 0, 0};
            out[c] = integrate_with(r.x1, r.x2, r.k, taken);
        }
    }
    if (plain == 0)
        return true;
    detail::advance_all(chains, count);
    for (int c = 0; c < count; ++c)
        if (chains[c].m > 0)
            out[c] = detail::integral_of(chains[c].sum);
    return true;
}

}  // namespace simpson

bool integrate_group(const Request* passes, int count, double* out)
{
    return simpson::integrate_group_with(passes, count, out, simpson::Options{});
}
