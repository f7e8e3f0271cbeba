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

int run_dialogue(InStream& in, OutStream& out, Integrator integrator, PairIntegrator pair)
{
    std::int32_t k = 0;
    // A limit that has never been read is NaN, which makes the pass sum no panel.
    double x1 = std::numeric_limits<double>::quiet_NaN();
    double x2 = std::numeric_limits<double>::quiet_NaN();
    // The next pass, worked out with this one: the characters its three reads will consume, the
    // values they will store, and its result. Nothing between this pass's last read and the next
    // pass's first one changes the pending text, so the reads would find exactly these.
    std::size_t ahead_length = 0;
    PassAnswers ahead;
    double ahead_v = 0.0;

    write_out(out, title);
    write_out(out, menu);
    for (;;) {
        write_out(out, ShortText("Input k="));
        // Nothing written from now on could reach a reader that has gone: end as at the end of
        // input, before another pass reads or computes anything.
        if (out.reader_gone())
            break;
        double v;
        if (ahead_length > 0) {
            // The three reads, as they would go: each one takes its answer in place.
            in.consume(ahead_length);
            ahead_length = 0;
            k = ahead.k;
            write_out(out, ShortText("x1="));
            x1 = ahead.x1;
            write_out(out, ShortText("x2="));
            x2 = ahead.x2;
            v = ahead_v;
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
            // From a file or a pipe, the next pass's answers are often pending already: two short
            // passes computed together take about the time of one. A terminal's answers are left
            // for their own pass.
            double both[2];
            if (pair != nullptr && !in.terminal() &&
                (ahead_length = scan_answers(in.pending(), in.pending_size(), ahead)) > 0 &&
                pair(x1, x2, k, ahead.x1, ahead.x2, ahead.k, both)) {
                v = both[0];
                ahead_v = both[1];
            } else {
                ahead_length = 0;
                v = integrator(x1, x2, k);
            }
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
