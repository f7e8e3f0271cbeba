// Input stream of the dialogue and the readers of its integer and real answers.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the input stream's bytes come from. read() fills at most cap bytes and returns the count,
// 0 at end of input, -1 on a read error.
struct ByteSource {
    virtual long read(char* p, std::size_t cap) = 0;

protected:
    ~ByteSource() = default;
};

// Pending text shared by all reads, refilled in chunks of at most 4096 bytes.
// Push-back depth: one character, the one the last get() returned.
class InStream {
public:
    // terminal: the source is an interactive terminal, whose end of input is never for good.
    InStream(ByteSource* source, bool terminal);
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    // Returns the next character (0..255), or -1 at end of input.
    int get();
    // Puts back c, the character the last get() returned.
    void unget(int c);
    // Tells whether the input has ended for good (a file or pipe at its end, or a read error).
    bool ended() const;

private:
    ByteSource* source_;
    bool terminal_;
    // TODO(input): chunk buffer, position, CR state, ended flag.
};

// Reads an integer ("%d"): 1 stored, 0 rejected, -1 end of input. k is written only on 1.
int read_int(InStream& in, std::int32_t& k);

// Reads a real ("%lf"): 1 stored, 0 rejected, -1 end of input. x is written only on 1.
int read_real(InStream& in, double& x);
