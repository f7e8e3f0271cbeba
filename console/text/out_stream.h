// Owns the output stream: texts carried to a byte sink, line feeds made CR LF, in blocks or at once.
#pragma once

#include <cstddef>
#include <cstring>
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

// A short text without line feeds, fixed when the program is built (a prompt). It is kept in 16
// bytes so that the stream copies it in one fixed-size move; a text with a line feed or longer
// than 16 bytes does not compile.
struct ShortText {
    char bytes[16];
    std::size_t size;

    template <std::size_t N>
    explicit consteval ShortText(const char (&text)[N]) : bytes{}, size(N - 1)
    {
        static_assert(N - 1 <= sizeof bytes, "a short text has at most 16 bytes");
        for (std::size_t i = 0; i + 1 < N; ++i) {
            if (text[i] == '\n')
                throw "a short text has no line feed";
            bytes[i] = text[i];
        }
    }
    std::string_view view() const { return {bytes, size}; }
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
    // Hands one short text to the stream: while the block has room for it, one fixed-size copy.
    void write(const ShortText& text)
    {
        if (mode_ == OutMode::block && sink_ != nullptr && !reader_gone_ &&
            text.size <= block_size - count()) {
            std::memcpy(buf_ + held_, text.bytes, sizeof text.bytes);
            held_ += text.size;
            return;
        }
        write(text.view());
    }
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
    // mode: the translated piece being written. A short text's fixed-size copy may reach past
    // the held bytes by up to its 16.
    char buf_[2 * block_size + sizeof(ShortText::bytes)];
    std::size_t held_ = 0;   // bytes of buf_ in use
    std::size_t crs_ = 0;    // carriage returns the translation added to them
    // Returns the bytes of text the held bytes stand for, before translation.
    std::size_t count() const { return held_ - crs_; }
    bool reader_gone_ = false;
    bool lost_text_ = false;
};

// One output call of the dialogue.
void write_out(OutStream& out, std::string_view text);
// One output call of the dialogue for a prompt.
inline void write_out(OutStream& out, const ShortText& text)
{
    out.write(text);
}
