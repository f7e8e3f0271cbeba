// libFuzzer target: arbitrary bytes, cut into reads of varying size from a terminal or a file,
// go through the input stream, the readers and the whole dialogue. The stream and the readers
// are checked against a plain model built from the same reads; nothing may crash or hang.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "console/dialogue/dialogue.h"
#include "console/text/decimal.h"
#include "console/text/read.h"
#include "integration/ahead.h"
#include "tests/support/decimal_text.h"
#include "tests/support/test_streams.h"

namespace {

using Steps = std::vector<std::optional<std::string>>;

// Stops the run, naming the failed check.
[[noreturn]] void fail(const char* what, int line)
{
    std::fprintf(stderr, "check failed at line %d: %s\n", line, what);
    std::abort();
}

#define REQUIRE(cond) ((cond) ? void() : fail(#cond, __LINE__))

// Takes small numbers from the fuzzer's bytes, then from a fixed generator once they run out.
struct Choices {
    const std::uint8_t* p;
    std::size_t n;
    std::uint32_t state = 2463534242u;

    unsigned next(unsigned bound)
    {
        unsigned v;
        if (n > 0) {
            v = *p++;
            --n;
        } else {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v = state;
        }
        return v % bound;
    }
};

// The input as the reads meet it: characters, -1 for each end of input a terminal reports, and
// after the last item the end for good, where pos stays one past the items.
struct Model {
    std::vector<int> items;
    std::size_t pos = 0;

    int get()
    {
        if (pos < items.size())
            return items[pos++];
        pos = items.size() + 1;
        return -1;
    }
    bool at_final_end() const { return pos > items.size(); }
    void unget(int c)
    {
        if (c >= 0)
            --pos;
    }
};

// Builds the model from the reads: each read is cut at 0x1A; an empty read is an end of input,
// for good unless from a terminal, as is a read error always and a 0x1A in a file. The text
// between two ends has each CR LF turned into LF, wherever the reads split it.
Model model_of(const Steps& steps, bool terminal, std::size_t chunk)
{
    Model m;
    std::string segment;
    auto close_segment = [&](bool with_end) {
        for (std::size_t i = 0; i < segment.size(); ++i)
            if (!(segment[i] == '\r' && i + 1 < segment.size() && segment[i + 1] == '\n'))
                m.items.push_back(static_cast<unsigned char>(segment[i]));
        segment.clear();
        if (with_end)
            m.items.push_back(-1);
    };
    for (const std::optional<std::string>& step : steps) {
        if (!step)
            break;
        // The source hands a long step out in pieces of at most one chunk.
        std::size_t off = 0;
        do {
            std::string piece = step->substr(off, chunk);
            off += piece.size();
            std::size_t cut = piece.find('\x1A');
            bool has_cut = cut != std::string::npos;
            if (has_cut)
                piece.resize(cut);
            if (!terminal && (piece.empty() || has_cut)) {
                segment += piece;
                close_segment(false);
                return m;
            }
            if (piece.empty()) {
                close_segment(true);
            } else {
                segment += piece;
            }
        } while (off < step->size());
    }
    close_segment(false);
    return m;
}

// Cuts the bytes into reads: sizes from 1 to past one chunk, now and then an empty read; a
// terminal's script ends with a few empty reads and then a read error.
Steps steps_of(Choices& ch, const std::uint8_t* data, std::size_t size, bool terminal)
{
    Steps steps;
    std::size_t off = 0;
    while (off < size) {
        unsigned kind = ch.next(16);
        if (kind == 0 && terminal) {
            steps.emplace_back("");
            continue;
        }
        std::size_t len = kind < 8 ? 1 + ch.next(8) : kind < 14 ? 1 + ch.next(200) : 4000 + ch.next(200);
        if (len > size - off)
            len = size - off;
        steps.emplace_back(std::string(reinterpret_cast<const char*>(data + off), len));
        off += len;
    }
    if (terminal) {
        steps.emplace_back("");
        steps.emplace_back("");
    }
    return steps;
}

bool is_space(int c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

int skip_space(Model& m)
{
    int c = m.get();
    while (is_space(c))
        c = m.get();
    return c;
}

// The integer read, step by step from its description, on the model.
int model_read_int(Model& m, std::int32_t& k)
{
    int c = skip_space(m);
    bool minus = false;
    if (c == '+' || c == '-') {
        minus = c == '-';
        c = m.get();
    }
    std::uint64_t v = 0;
    bool any = false;
    for (; is_digit(c); c = m.get()) {
        v = (v * 10 + static_cast<std::uint64_t>(c - '0')) % (std::uint64_t{1} << 32);
        any = true;
    }
    m.unget(c);
    if (!any)
        return c < 0 ? -1 : 0;
    if (minus)
        v = ((std::uint64_t{1} << 32) - v) % (std::uint64_t{1} << 32);
    k = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return 1;
}

// Checks the conversions on a taken text: the exact one must give the C library's double, and
// the one-step conversion of a short number, when it decides, the exact one's.
void check_conversions(const std::string& text, double want)
{
    Decimal d = test::decimal_of(text);
    double exact = decimal_to_double_exact(d);
    REQUIRE(std::bit_cast<std::uint64_t>(exact) == std::bit_cast<std::uint64_t>(want));
    if (d.count <= short_digits) {
        std::uint64_t w = 0;
        for (int j = 0; j < d.count; ++j)
            w = w * 10 + d.digit[j];
        double fast = 0;
        if (short_decimal_fast(d.negative, w, d.exponent, fast))
            REQUIRE(std::bit_cast<std::uint64_t>(fast) == std::bit_cast<std::uint64_t>(exact));
    }
}

// The real read on the model as a state machine over its text; the value comes from the C
// library's conversion of the taken text.
int model_read_real(Model& m, double& x)
{
    enum { whole, fraction, exponent_sign, exponent } state = whole;
    std::string text;
    int c = skip_space(m);
    if (c == '+' || c == '-') {
        text += static_cast<char>(c);
        c = m.get();
    }
    int taken = 0;
    bool digit = false;
    for (;;) {
        bool take = false;
        if (is_digit(c)) {
            take = true;
            digit |= state == whole || state == fraction;
            if (state == exponent_sign)
                state = exponent;
        } else if (c == '.' && state == whole) {
            take = true;
            state = fraction;
        } else if ((c == 'e' || c == 'E') && digit && (state == whole || state == fraction)) {
            take = true;
            state = exponent_sign;
        } else if ((c == '+' || c == '-') && state == exponent_sign) {
            take = true;
            state = exponent;
        }
        if (!take)
            break;
        text += static_cast<char>(c);
        if (++taken == 349) {
            c = -2;
            break;
        }
        c = m.get();
    }
    if (c >= 0)
        m.unget(c);
    if (!digit)
        return c == -1 ? -1 : 0;
    x = std::strtod(text.c_str(), nullptr);
    check_conversions(text, x);
    return 1;
}

// The stream under test, fed the reads the model was built from; past them a terminal fails
// and a file ends.
struct StreamRun {
    test::ScriptSource src;
    InStream in;

    StreamRun(const Steps& steps, bool terminal) : in(&src, terminal)
    {
        src.steps = steps;
        src.after_script = terminal ? -1 : 0;
    }
};

// Compares get() and unget() with the model, and checks that an ended stream asks no more.
void check_stream(Choices& ch, const Steps& steps, bool terminal, const Model& model)
{
    StreamRun run(steps, terminal);
    InStream& in = run.in;
    Model m = model;
    // A character put back is taken again at once, so every second get at least moves on.
    bool put_back = false;
    for (std::size_t i = 0; i < 2 * m.items.size() + 8; ++i) {
        int c = in.get();
        REQUIRE(c == m.get());
        REQUIRE(c >= -1 && c <= 255);
        put_back = c >= 0 && !put_back && ch.next(4) == 0;
        if (put_back) {
            in.unget(c);
            m.unget(c);
        }
        // Ended is never claimed while the model still has something to give.
        if (in.ended())
            REQUIRE(m.pos >= m.items.size());
        if (m.at_final_end()) {
            REQUIRE(in.ended());
            int reads = run.src.reads;
            REQUIRE(in.get() == -1 && in.get() == -1);
            REQUIRE(run.src.reads == reads);
            return;
        }
    }
    REQUIRE(false);
}

// Runs reads chosen by the bytes against the model reads, then compares what stays pending.
void check_readers(Choices& ch, const Steps& steps, bool terminal, const Model& model)
{
    StreamRun run(steps, terminal);
    InStream& in = run.in;
    Model m = model;
    for (std::size_t i = 0; i < m.items.size() + 4; ++i) {
        if (ch.next(2) == 0) {
            std::int32_t k = 12345, mk = 12345;
            int r = read_int(in, k);
            REQUIRE(r == model_read_int(m, mk));
            REQUIRE(k == mk);
        } else {
            double x = 0.25, mx = 0.25;
            int r = read_real(in, x);
            REQUIRE(r == model_read_real(m, mx));
            REQUIRE(std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(mx));
        }
    }
    for (;;) {
        int c = in.get();
        REQUIRE(c == m.get());
        if (m.at_final_end())
            break;
    }
    REQUIRE(in.ended());
}

int passes = 0;

// Does a bounded amount of work per pass, as the real integrator does.
double integrator_stub(double x1, double x2, std::int32_t k)
{
    ++passes;
    return (x1 - x2) * static_cast<double>(k);
}

// Passes as integrator_stub computes them, declining a group in which a function number differs
// from the first one's in its lowest bit (as a long pass makes a group declined).
bool group_stub(const Request* passes, int count, double* out)
{
    for (int c = 1; c < count; ++c)
        if (((passes[0].k ^ passes[c].k) & 1) != 0)
            return false;
    for (int c = 0; c < count; ++c)
        out[c] = integrator_stub(passes[c].x1, passes[c].x2, passes[c].k);
    return true;
}

// Runs as integrator_stub computes their passes, refusing a pass whose function number leaves 2
// divided by 3 (as a long pass is refused), and the pass after a full run.
struct RunsStub final : AheadIntegrator {
    Request taken[simpson::ahead_passes];
    int count = 0;
    bool take(const Request& pass) override
    {
        if (count == simpson::ahead_passes || pass.k % 3 == 2)
            return false;
        taken[count++] = pass;
        return true;
    }
    void close() override {}
    double result(int i) override { return integrator_stub(taken[i].x1, taken[i].x2, taken[i].k); }
    void finish() override { count = 0; }
    void release() override { count = 0; }
};

// Keeps every byte written and the sizes of the writes, in order.
struct KeepingSink final : ByteSink {
    std::string bytes;
    std::vector<std::size_t> writes;
    long write(const char* p, std::size_t n) override
    {
        bytes.append(p, n);
        writes.push_back(n);
        return static_cast<long>(n);
    }
};

// Runs the whole dialogue; every pass takes at least one item of the model, so it must end. With
// the group integrator it writes the same bytes in the same writes and reads the same chunks.
void check_dialogue(const Steps& steps, bool terminal, const Model& model, bool console)
{
    StreamRun run(steps, terminal);
    KeepingSink sink;
    OutStream out(&sink, console ? OutMode::console : OutMode::block);
    passes = 0;
    REQUIRE(run_dialogue(run.in, out, integrator_stub) == 0);
    REQUIRE(static_cast<std::size_t>(passes) <= model.items.size() + 1);
    int single_passes = passes;

    StreamRun grouped_run(steps, terminal);
    KeepingSink grouped_sink;
    OutStream grouped_out(&grouped_sink, console ? OutMode::console : OutMode::block);
    passes = 0;
    REQUIRE(run_dialogue(grouped_run.in, grouped_out, integrator_stub, group_stub) == 0);
    REQUIRE(grouped_sink.bytes == sink.bytes);
    REQUIRE(grouped_sink.writes == sink.writes);
    REQUIRE(grouped_run.src.reads == run.src.reads);
    REQUIRE(passes == single_passes);

    // And with runs besides the groups.
    static RunsStub runs;
    StreamRun ahead_run(steps, terminal);
    KeepingSink ahead_sink;
    OutStream ahead_out(&ahead_sink, console ? OutMode::console : OutMode::block);
    passes = 0;
    REQUIRE(run_dialogue(ahead_run.in, ahead_out, integrator_stub, group_stub, &runs) == 0);
    REQUIRE(ahead_sink.bytes == sink.bytes);
    REQUIRE(ahead_sink.writes == sink.writes);
    REQUIRE(ahead_run.src.reads == run.src.reads);
    REQUIRE(passes == single_passes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool terminal = (data[0] & 1) != 0;
    const unsigned mode = (data[0] >> 1) % 3;
    // The choices come from the tail of the input, the text from the rest.
    std::size_t n_choices = data[1] % 64;
    if (n_choices > size - 2)
        n_choices = size - 2;
    Choices ch{data + size - n_choices, n_choices};
    const std::uint8_t* text = data + 2;
    std::size_t text_size = size - 2 - n_choices;

    Steps steps = steps_of(ch, text, text_size, terminal);
    Model model = model_of(steps, terminal, InStream::chunk_size);
    if (mode == 0)
        check_stream(ch, steps, terminal, model);
    else if (mode == 1)
        check_readers(ch, steps, terminal, model);
    else
        check_dialogue(steps, terminal, model, (data[0] & 0x80) != 0);
    return 0;
}
