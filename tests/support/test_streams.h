// Byte sources and sinks for tests of the streams and the dialogue: a source that plays a script of
// reads, and a sink that records every write.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/text/in_stream.h"
#include "console/text/out_stream.h"

namespace test {

// Each read delivers the next step of the script: its bytes (at most max_read of them, the rest
// staying for the next read), "" as a zero-byte read, std::nullopt as a read error. Past the
// script every read returns after_script (0: end of input, -1: error).
struct ScriptSource final : ByteSource {
    std::vector<std::optional<std::string>> steps;
    long after_script = 0;
    std::size_t max_read = 1 << 20;
    std::size_t next = 0;
    std::size_t offset = 0;  // bytes of steps[next] already delivered
    int reads = 0;

    long read(char* p, std::size_t cap) override
    {
        ++reads;
        if (next >= steps.size())
            return after_script;
        const std::optional<std::string>& step = steps[next];
        if (!step) {
            ++next;
            return -1;
        }
        std::size_t n = std::min({cap, max_read, step->size() - offset});
        if (n > 0)
            std::memcpy(p, step->data() + offset, n);
        offset += n;
        if (offset >= step->size()) {
            ++next;
            offset = 0;
        }
        return static_cast<long>(n);
    }
};

// Records every write call; can take fewer bytes than offered, fail chosen calls, take nothing,
// or find the reader gone.
struct RecordingSink final : ByteSink {
    std::vector<std::string> taken;  // the bytes each successful call took
    std::size_t max_take = 1 << 20;  // a call takes at most this many bytes
    std::set<int> failing;           // the calls (counted from 0) that fail
    int gone_from = -1;              // from this call on, every call finds the reader gone
    bool takes_nothing = false;      // every call returns 0
    int calls = 0;

    long write(const char* p, std::size_t n) override
    {
        int call = calls++;
        if (gone_from >= 0 && call >= gone_from)
            return reader_gone;
        if (failing.count(call) != 0)
            return failed;
        if (takes_nothing)
            return 0;
        std::size_t k = std::min(n, max_take);
        taken.emplace_back(p, k);
        return static_cast<long>(k);
    }

    std::string all() const
    {
        std::string s;
        for (const std::string& t : taken)
            s += t;
        return s;
    }
};

// Returns a source that delivers text in one piece, then end of input.
inline ScriptSource text_source(std::string text)
{
    ScriptSource s;
    s.steps.emplace_back(std::move(text));
    return s;
}

// Returns every character the stream gives, '#' for each end of input, until the input has
// ended for good or limit characters and ends have come.
inline std::string drain(InStream& in, int limit = 1 << 20)
{
    std::string s;
    for (int i = 0; i < limit; ++i) {
        int c = in.get();
        s += c < 0 ? '#' : static_cast<char>(c);
        if (c < 0 && in.ended())
            break;
    }
    return s;
}

}  // namespace test
