// The look-ahead for grouped passes: the readers' in-place scans run over the pending input.
#include "console/dialogue/look_ahead.h"

#include <cstdint>

#include "console/text/scan.h"

// read_int and read_real take their answers in place exactly when scan_short_int and
// scan_short_real_after_space succeed on the pending text, and then consume what these scanned;
// the same scans, one after the other, therefore tell what the three reads would do.
std::size_t scan_answers(const unsigned char* p, std::size_t n, Request& a)
{
    std::uint32_t k = 0;
    std::size_t at = scan_short_int(p, n, k);
    if (at == 0)
        return 0;
    ShortReal r1;
    std::size_t length = scan_short_real_after_space(p + at, n - at, r1);
    if (length == 0)
        return 0;
    at += length;
    ShortReal r2;
    length = scan_short_real_after_space(p + at, n - at, r2);
    if (length == 0)
        return 0;
    at += length;
    a.k = static_cast<std::int32_t>(k);
    a.x1 = short_value(r1);
    a.x2 = short_value(r2);
    return at;
}

namespace {

// Empties the look-ahead.
void clear(LookAhead& la)
{
    la.run = nullptr;
    la.count = 0;
    la.next = 0;
}

// Scans the pending text from at for the answers of the pass after la's la.count, into its entry;
// tells whether they are pending whole.
bool scan_next(LookAhead& la, const InStream& in, std::size_t at)
{
    LookAhead::Pass& a = la.ahead[la.count];
    a.length = scan_answers(in.pending() + at, in.pending_size() - at, a.answers);
    return a.length != 0;
}

}  // namespace

bool look_ahead(LookAhead& la, const InStream& in, const Request& first, GroupIntegrator group)
{
    clear(la);
    Request passes[group_size];
    passes[0] = first;
    for (std::size_t at = 0; la.count < group_size - 1 && scan_next(la, in, at); ++la.count) {
        at += la.ahead[la.count].length;
        passes[la.count + 1] = la.ahead[la.count].answers;
    }
    // A group with a long pass is declined: the passes before it may still go together.
    while (la.count > 0 && !group(passes, la.count + 1, la.results))
        --la.count;
    return la.count > 0;
}

bool look_ahead_run(LookAhead& la, const InStream& in, const Request& first, AheadIntegrator& ahead)
{
    clear(la);
    if (!ahead.take(first))
        return false;
    for (std::size_t at = 0; la.count < simpson::ahead_passes - 1 && scan_next(la, in, at) &&
                             ahead.take(la.ahead[la.count].answers);
         ++la.count)
        at += la.ahead[la.count].length;
    ahead.close();
    la.run = &ahead;
    return true;
}

double ahead_result(LookAhead& la, int i)
{
    return la.run != nullptr ? la.run->result(i) : la.results[i];
}

void end_run(LookAhead& la)
{
    if (la.run != nullptr)
        la.run->finish();
    clear(la);
}
