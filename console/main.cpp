#include "console/console.h"
#include "integration/integration.h"
#include "platform/platform.h"

namespace {

struct StdoutSink final : ByteSink {
    long write(const char* p, std::size_t n) override { return platform::write_stdout(p, n); }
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
    return run_dialogue(in, out, integrate);
}
