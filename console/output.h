// Output stream of the dialogue and the fixed six-decimal text of a double.
#pragma once

#include <cstddef>
#include <string_view>

// Where the output stream's bytes go. write() takes at most n bytes and returns how many it took
// (a short count is not a failure), failed or reader_gone.
struct ByteSink {
    // The write took nothing; a later one may succeed.
    static constexpr long failed = -1;
    // The reader has gone for good (a pipe without a reader): nothing written later can arrive.
    static constexpr long reader_gone = -2;

    virtual long write(const char* p, std::size_t n) = 0;

protected:
    ~ByteSink() = default;
};

enum class OutMode {
    console,  // every call's text goes out before the call returns
    block,    // 4096-byte blocks, written when full and at the normal end
};

// Carries the dialogue's texts to a sink, turning each line feed into carriage return + line feed.
// A null sink stands for a missing standard output: everything is lost, silently. A failed write
// loses its text and is remembered; once the reader has gone, nothing more is written.
class OutStream {
public:
    OutStream(ByteSink* sink, OutMode mode);
    OutStream(const OutStream&) = delete;
    OutStream& operator=(const OutStream&) = delete;

    // Hands one text to the stream.
    void write(std::string_view text);
    // Writes out whatever the buffer holds (the normal end of the run).
    void flush();

    // Tells whether the sink's reader has gone: no text can arrive any more.
    bool reader_gone() const { return reader_gone_; }
    // Tells whether text was lost to a write that failed for any other reason.
    bool lost_text() const { return lost_text_; }

    // Bytes of text one block holds, counted before line-end translation.
    static constexpr std::size_t block_size = 4096;

private:
    // Writes the translated form of text (at most block_size bytes) as one piece.
    bool write_piece(std::string_view text);
    // Writes out the buffered block; returns false when the sink failed.
    bool write_block();
    // Writes all n bytes to the sink, going on after short writes; returns false, noting why,
    // when a write failed.
    bool write_all(const char* p, std::size_t n);

    ByteSink* sink_;
    OutMode mode_;
    // Block mode: the held text, already translated, so one block leaves in one write. Console
    // mode: the translated piece being written.
    char buf_[2 * block_size];
    std::size_t held_ = 0;   // bytes of buf_ in use
    std::size_t count_ = 0;  // bytes of text those stand for, before translation
    bool reader_gone_ = false;
    bool lost_text_ = false;
};

// One output call of the dialogue.
void write_out(OutStream& out, std::string_view text);

// The text of a double as the result line shows it; the longest has 317 characters.
struct Fixed6 {
    char buf[320];
    std::size_t len;
    std::string_view view() const { return {buf, len}; }
};

// Returns the six-decimal text of v: cut to 17 significant digits, decimals rounded half away from zero.
Fixed6 format_fixed6(double v);
