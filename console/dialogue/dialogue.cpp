// The dialogue: menu, prompts, answers and result lines, with passes found ahead computed in groups.
#include "console/dialogue/dialogue.h"

#include <limits>
#include <string_view>

#include "console/text/format.h"
#include "console/text/read.h"

namespace {

constexpr std::string_view title = "Select f(x)\n";
// The root and pi signs are the Shift_JIS bytes 81 E3 and 83 CE, written as they are.
constexpr std::string_view menu =
    " 1...x*exp(-x)   2...4/(x*x+1)   3...x*x-2   4...x*sin(x)  5...10*exp(-x*x/2)/"
    "\x81\xE3(2\x83\xCE)   e...End\n";

// Writes the result line of a pass as one call, the number's text written in place.
void write_result(OutStream& out, double v)
{
    constexpr std::string_view head = "  Integral=";
    char line[head.size() + sizeof(Fixed6::buf) + 1];
    head.copy(line, head.size());
    char* end = put_fixed6(line + head.size(), v);
    *end++ = '\n';
    write_out(out, std::string_view(line, static_cast<std::size_t>(end - line)));
}

}  // namespace

int run_dialogue(InStream& in, OutStream& out, Integrator integrator, GroupIntegrator group, AheadIntegrator* runs)
{
    std::int32_t k = 0;
    // A limit that has never been read is NaN, which makes the pass sum no panel.
    double x1 = std::numeric_limits<double>::quiet_NaN();
    double x2 = std::numeric_limits<double>::quiet_NaN();
    LookAhead ahead;

    write_out(out, title);
    write_out(out, menu);
    for (;;) {
        write_out(out, ShortText("Input k="));
        // Nothing written from now on could reach a reader that has gone: end as at the end of
        // input, before another pass reads or computes anything.
        if (out.reader_gone())
            break;
        double v;
        if (ahead.next < ahead.count) {
            // The three reads, as they would go: each one takes its answer in place.
            const LookAhead::Pass& a = ahead.ahead[ahead.next++];
            in.consume(a.length);
            k = a.answers.k;
            write_out(out, ShortText("x1="));
            x1 = a.answers.x1;
            write_out(out, ShortText("x2="));
            x2 = a.answers.x2;
            v = ahead_result(ahead, ahead.next);
        } else {
            // The passes of a run are all taken: its threads go back before the next read waits.
            end_run(ahead);
            int got = read_int(in, k);
            if (got == 0)
                break;
            // Redirected input that has ended would otherwise repeat the last pass for ever.
            if (got < 0 && in.ended())
                break;
            write_out(out, ShortText("x1="));
            read_real(in, x1);
            write_out(out, ShortText("x2="));
            read_real(in, x2);
            // From a file or a pipe, the next passes' answers are often pending already: short
            // passes computed together take much less time than one after the other, and a run
            // of them computed on other threads while the results are written, less again. A
            // terminal's answers are left for their own pass.
            Request read{k, x1, x2};
            bool in_run = runs != nullptr && !in.terminal() && look_ahead_run(ahead, in, read, *runs);
            if (!in_run && runs != nullptr)
                runs->release();
            bool grouped = in_run || (group != nullptr && !in.terminal() && look_ahead(ahead, in, read, group));
            v = grouped ? ahead_result(ahead, 0) : integrator(x1, x2, k);
        }
        write_result(out, v);
    }
    end_run(ahead);
    if (runs != nullptr)
        runs->release();
    out.flush();
    // Results that never arrived are not reported as success.
    return out.lost_text() ? 1 : 0;
}
