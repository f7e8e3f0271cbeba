#include <chrono>

#include "console/console.h"
#include "console/progress.h"
#include "integration/integration.h"
#include "integration/simpson.h"
#include "platform/platform.h"

namespace {

struct StdoutSink final : ByteSink {
    long write(const char* p, std::size_t n) override { return platform::write_stdout(p, n); }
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

// Integrates as integrate does, showing the progress of passes longer than about two seconds.
double integrate_showing_progress(double x1, double x2, std::int32_t k)
{
    StderrSink sink;
    ProgressOnStderr listener;
    listener.display.sink = &sink;
    listener.display.show_after = 2.0;
    progress_begin(listener.display, seconds_now());
    simpson::Options options;
    options.progress = &listener;
    double v = simpson::integrate_with(x1, x2, k, options);
    progress_end(listener.display);
    return v;
}

}  // namespace

// Takes no arguments and reads no environment: the dialogue on standard input and output is all.
int main()
{
    platform::prepare_process();

    StdoutSink stdout_sink;
    StdinSource stdin_source;
    platform::OutKind kind = platform::stdout_kind();
    OutStream out(kind == platform::OutKind::missing ? nullptr : &stdout_sink,
                  kind == platform::OutKind::character_device ? OutMode::console : OutMode::block);
    InStream in(&stdin_source, platform::stdin_is_terminal());
    // Progress goes to standard error only when that is a terminal.
    return run_dialogue(in, out, platform::stderr_is_terminal() ? integrate_showing_progress : integrate);
}
