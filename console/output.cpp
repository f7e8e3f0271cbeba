#include "console/output.h"

// Simple placeholder: every call goes straight to the sink with line feeds translated.
OutStream::OutStream(ByteSink* sink, OutMode mode) : sink_(sink), mode_(mode) {}

void OutStream::write(std::string_view text)
{
    if (sink_ == nullptr)
        return;
    for (char c : text) {
        if (c == '\n')
            sink_->write("\r\n", 2);
        else
            sink_->write(&c, 1);
    }
}

void OutStream::flush() {}

void write_out(OutStream& out, std::string_view text)
{
    out.write(text);
}
