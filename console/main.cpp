#include <chrono>
#include <string>

#include "console/arguments.h"
#include "console/dialogue/dialogue.h"
#include "console/dialogue/progress.h"
#include "integration/ahead.h"
#include "integration/integration.h"
#include "integration/simpson.h"
#include "platform/platform.h"

namespace {

// Standard output; keeps the error of the first write that failed, for the message at the end.
struct StdoutSink final : ByteSink {
    bool failed_once = false;
    int first_error = 0;

    long write(const char* p, std::size_t n) override
    {
        platform::WriteResult r = platform::write_stdout(p, n);
        if (r.status == platform::WriteStatus::written)
            return static_cast<long>(r.count);
        if (!failed_once) {
            failed_once = true;
            first_error = r.error;
        }
        return r.status == platform::WriteStatus::reader_gone ? reader_gone : failed;
    }
};

struct StdinSource final : ByteSource {
    long read(char* p, std::size_t cap) override { return platform::read_stdin(p, cap); }
};

struct StderrSink final : ByteSink {
    long write(const char* p, std::size_t n) override
    {
        platform::write_stderr(p, n);
        return static_cast<long>(n);
    }
};

// Seconds on the steady clock.
double seconds_now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Passes the integrator's progress reports to the display on standard error.
struct ProgressOnStderr final : simpson::ProgressListener {
    ProgressDisplay display;
    void progressed(double done) override { progress_update(display, done, seconds_now()); }
};

// Returns compute(options), options telling standard error the progress of work expected to take
// longer than about two seconds.
template <class Compute>
auto showing_progress(Compute compute)
{
    StderrSink sink;
    ProgressOnStderr listener;
    listener.display.sink = &sink;
    listener.display.show_after = 2.0;
    progress_begin(listener.display, seconds_now());
    simpson::Options options;
    options.progress = &listener;
    auto v = compute(options);
    progress_end(listener.display);
    return v;
}

// Integrates as integrate does, showing the progress of long passes.
double integrate_showing_progress(double x1, double x2, std::int32_t k)
{
    return showing_progress([&](const simpson::Options& o) { return simpson::integrate_with(x1, x2, k, o); });
}

// Integrates a group as integrate_group does, showing the progress of groups of long passes as the
// share of their panels done.
bool integrate_group_showing_progress(const Request* passes, int count, double* out)
{
    return showing_progress(
        [&](const simpson::Options& o) { return simpson::integrate_group_with(passes, count, out, o); });
}

static_assert(group_size <= group_passes, "the dialogue's groups fit the integrator's");

}  // namespace

// Answers --help and --version; otherwise ignores its arguments, reads no environment but the
// terminal's for editing a line, and runs the dialogue on standard input and output.
int main(int argc, char** argv)
{
    platform::prepare_process();
    if (int status = 0; answer_arguments(argc, argv, status))
        return status;

    StdoutSink stdout_sink;
    StdinSource stdin_source;
    platform::OutKind kind = platform::stdout_kind();
    OutStream out(kind == platform::OutKind::missing ? nullptr : &stdout_sink,
                  kind == platform::OutKind::character_device ? OutMode::console : OutMode::block);
    InStream in(&stdin_source, platform::stdin_is_terminal());
    // Progress goes to standard error only when that is a terminal.
    bool shown = platform::stderr_is_terminal();
    // Static, as its arrays are too large for a stack frame of their own.
    static simpson::PassesAhead runs;
    int status = run_dialogue(in, out, shown ? integrate_showing_progress : integrate,
                              shown ? integrate_group_showing_progress : integrate_group, &runs);
    // Lost text is told once, after the last write has been tried.
    if (out.lost_text()) {
        std::string line = "simpson: write error: ";
        if (stdout_sink.failed_once)
            line += platform::error_text(stdout_sink.first_error).view();
        else
            line += "nothing could be written";
        platform::write_stderr_line(line);
    }
    return status;
}
