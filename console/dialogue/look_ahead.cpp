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

bool look_ahead(LookAhead& la, const InStream& in, const Request& first, GroupIntegrator group)
{
    la.run = nullptr;
    la.count = 0;
    la.next = 0;
    Request passes[group_size];
    passes[0] = first;
    std::size_t at = 0;
    while (la.count < group_size - 1) {
        LookAhead::Pass& a = la.ahead[la.count];
        a.length = scan_answers(in.pending() + at, in.pending_size() - at, a.answers);
        if (a.length == 0)
            break;
        at += a.length;
        passes[++la.count] = a.answers;
    }
    // A group with a long pass is declined: the passes before it may still go together.
    while (la.count > 0 && !group(passes, la.count + 1, la.results))
        --la.count;
    return la.count > 0;
}

bool look_ahead_run(LookAhead& la, const InStream& in, const Request& first, AheadIntegrator& ahead)
{
    la.run = nullptr;
    la.count = 0;
    la.next = 0;
    if (!ahead.take(first))
        return false;
    std::size_t at = 0;
    while (la.count < simpson::ahead_passes - 1) {
        LookAhead::Pass& a = la.ahead[la.count];
        a.length = scan_answers(in.pending() + at, in.pending_size() - at, a.answers);
        if (a.length == 0 || !ahead.take(a.answers))
            break;
        at += a.length;
        ++la.count;
    }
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
    la.run = nullptr;
    la.count = 0;
    la.next = 0;
}
