#include <limits>
#include <string_view>

#include "console/console.h"

namespace {

constexpr std::string_view title = "Select f(x)\n";
// The root and pi signs are the Shift_JIS bytes 81 E3 and 83 CE, written as they are.
constexpr std::string_view menu =
    " 1...x*exp(-x)   2...4/(x*x+1)   3...x*x-2   4...x*sin(x)  5...10*exp(-x*x/2)/"
    "\x81\xE3(2\x83\xCE)   e...End\n";

}  // namespace

int run_dialogue(InStream& in, OutStream& out, Integrator integrator, GroupIntegrator group)
{
    std::int32_t k = 0;
    // A limit that has never been read is NaN, which makes the pass sum no panel.
    double x1 = std::numeric_limits<double>::quiet_NaN();
    double x2 = std::numeric_limits<double>::quiet_NaN();
    // The next passes, worked out with a pass read before them: for each, the characters its
    // three reads will consume and the values they will store; results holds the group's results,
    // the pass read first. Nothing between one pass's last read and the next one's first changes
    // the pending text, so the reads would find exactly these.
    struct Ahead {
        std::size_t length;
        Request answers;
    };
    Ahead ahead[group_size - 1];
    double results[group_size];
    int ahead_count = 0;
    int ahead_next = 0;

    write_out(out, title);
    write_out(out, menu);
    for (;;) {
        write_out(out, ShortText("Input k="));
        // Nothing written from now on could reach a reader that has gone: end as at the end of
        // input, before another pass reads or computes anything.
        if (out.reader_gone())
            break;
        double v;
        if (ahead_next < ahead_count) {
            // The three reads, as they would go: each one takes its answer in place.
            const Ahead& a = ahead[ahead_next++];
            in.consume(a.length);
            k = a.answers.k;
            write_out(out, ShortText("x1="));
            x1 = a.answers.x1;
            write_out(out, ShortText("x2="));
            x2 = a.answers.x2;
            v = results[ahead_next];
        } else {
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
            // passes computed together take much less time than one after the other. A
            // terminal's answers are left for their own pass.
            ahead_count = 0;
            ahead_next = 0;
            if (group != nullptr && !in.terminal()) {
                Request passes[group_size];
                passes[0] = Request{k, x1, x2};
                std::size_t at = 0;
                while (ahead_count < group_size - 1) {
                    Ahead& a = ahead[ahead_count];
                    a.length = scan_answers(in.pending() + at, in.pending_size() - at, a.answers);
                    if (a.length == 0)
                        break;
                    at += a.length;
                    passes[++ahead_count] = a.answers;
                }
                // A group with a long pass is declined: the passes before it may still go together.
                while (ahead_count > 0 && !group(passes, ahead_count + 1, results))
                    --ahead_count;
            }
            v = ahead_count > 0 ? results[0] : integrator(x1, x2, k);
        }

        // The whole result line goes out as one call; the number's text is written in place.
        constexpr std::string_view head = "  Integral=";
        char line[head.size() + sizeof(Fixed6::buf) + 1];
        head.copy(line, head.size());
        char* end = put_fixed6(line + head.size(), v);
        *end++ = '\n';
        write_out(out, std::string_view(line, static_cast<std::size_t>(end - line)));
    }
    out.flush();
    // Results that never arrived are not reported as success.
    return out.lost_text() ? 1 : 0;
}
