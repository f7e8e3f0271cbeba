#include <string>

#include "console/console.h"
#include "integration/integration.h"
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
    int status = run_dialogue(in, out, integrate);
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
