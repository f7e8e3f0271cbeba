// Owns the input stream: pending text refilled from a byte source in chunks, line ends translated.
#pragma once

#include <cstddef>

// Where the input stream's bytes come from. read() fills at most cap bytes and returns the count,
// 0 at end of input, -1 on a read error.
struct ByteSource {
    virtual long read(char* p, std::size_t cap) = 0;

protected:
    ~ByteSource() = default;
};

// Pending text shared by all reads, refilled in chunks of at most 4096 bytes. Each chunk is
// translated as it arrives: CR LF becomes LF (also when the pair is split between two chunks; a
// lone CR stays), and the byte 0x1A ends its chunk and, unless the source is a terminal, the
// input for good. Push-back depth: one character, the one the last get() returned.
class InStream {
public:
    // terminal: the source is an interactive terminal, whose end of input is never for good.
    InStream(ByteSource* source, bool terminal);
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;

    // Returns the next character (0..255), or -1 at end of input. A terminal's end of input is
    // reported once to the get() that meets it; the next get() waits for new input.
    int get() { return pos_ < len_ ? buf_[pos_++] : refill(); }
    // Puts back c, the character the last get() returned.
    void unget(int c);
    // The pending text not yet consumed, for readers that scan it in place: pending_size() bytes
    // from pending(), followed by a 0 byte that ends any scan for a number without a bounds
    // check. Valid until the next get() or consume().
    const unsigned char* pending() const { return buf_ + pos_; }
    std::size_t pending_size() const { return len_ - pos_; }
    // Consumes the first n pending characters (n <= pending_size()), as n calls of get() would;
    // the last of them can then be put back.
    void consume(std::size_t n) { pos_ += n; }
    // Tells whether the input has ended for good and nothing is pending: a file or pipe at its end
    // or at a 0x1A byte, or a read error, at a terminal too. Every later get() then returns -1
    // without asking the source.
    bool ended() const;
    // Tells whether the source is an interactive terminal.
    bool terminal() const { return terminal_; }

    static constexpr std::size_t chunk_size = 4096;

private:
    // Fills the pending text from the source and returns its first character, or -1.
    int refill();
    // Translates the chunk of n bytes just read into buf_[1..n] down to buf_[0..) and returns
    // the length of the pending text it makes.
    std::size_t translate(std::size_t n);

    ByteSource* source_;
    bool terminal_;
    // One spare byte in front: a carriage return held back from the previous chunk goes there;
    // one behind for the 0 after the pending text.
    unsigned char buf_[chunk_size + 2];
    std::size_t pos_ = 0;  // next pending character
    std::size_t len_ = 0;  // end of the pending text
    // The previous chunk ended with a carriage return, not yet delivered: it becomes a line feed's
    // partner or stays a carriage return, depending on the next chunk.
    bool held_cr_ = false;
    // A terminal's end of input met while the held carriage return was delivered: the next
    // refill reports it without asking the source.
    bool end_due_ = false;
    bool ended_ = false;  // no refill will deliver anything any more
};
