// The output stream: texts translated to CR LF line ends, written at once or in 4096-byte blocks.
#include "console/text/out_stream.h"

#include <cstdint>
#include <cstring>

namespace {

using Word = std::uint64_t;

// Tells whether one of the eight bytes of w is a line feed: a byte of w ^ 0x0a.. is zero exactly
// there, and subtracting 1 from every byte sets the top bit of the lowest zero byte's result
// where the byte itself had it clear (no false answer either way).
inline bool has_line_feed(Word w)
{
    constexpr Word ones = 0x0101010101010101u;
    Word v = w ^ (ones * '\n');
    return ((v - ones) & ~v & (ones * 0x80)) != 0;
}

// Copies the n bytes at p to out, n from 8 to 32, and returns true when none of them is a line
// feed; returns false, out's bytes then unspecified, when one is. Eight bytes at a time, the last
// eight overlapping the ones before: a few words instead of a test and a store per byte.
inline bool copy_without_line_feed(char* out, const char* p, std::size_t n)
{
    bool found = false;
    auto move = [&](std::size_t at) {
        Word w;
        std::memcpy(&w, p + at, sizeof w);
        found |= has_line_feed(w);
        std::memcpy(out + at, &w, sizeof w);
    };
    for (std::size_t at = 0; at + sizeof(Word) < n; at += sizeof(Word))
        move(at);
    move(n - sizeof(Word));
    return !found;
}

// Copies text to out with each line feed preceded by a carriage return; returns the end.
char* put_translated(char* out, std::string_view text)
{
    // A line of 9 to 33 bytes whose only line feed is at its end (the result line): its text in
    // words, then the line end.
    if (std::size_t n = text.size(); n > sizeof(Word) && n <= 33 && text[n - 1] == '\n' &&
                                     copy_without_line_feed(out, text.data(), n - 1)) {
        out[n - 1] = '\r';
        out[n] = '\n';
        return out + n + 1;
    }
    // Short texts (the result line) go byte by byte: cheaper than the library's search and copy
    // calls, and a byte read of the freshly written line never waits on its stores.
    if (text.size() <= 32) {
        for (char c : text) {
            if (c == '\n')
                *out++ = '\r';
            *out++ = c;
        }
        return out;
    }
    const char* p = text.data();
    const char* end = p + text.size();
    while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
        auto nl = static_cast<const char*>(found);
        std::memcpy(out, p, static_cast<std::size_t>(nl - p));
        out += nl - p;
        *out++ = '\r';
        *out++ = '\n';
        p = nl + 1;
    }
    std::memcpy(out, p, static_cast<std::size_t>(end - p));
    return out + (end - p);
}

}  // namespace

OutStream::OutStream(ByteSink* sink, OutMode mode) : sink_(sink), mode_(mode) {}

bool OutStream::write_all(const char* p, std::size_t n)
{
    while (n > 0) {
        long put = sink_->write(p, n);
        if (put == ByteSink::reader_gone) {
            reader_gone_ = true;
            return false;
        }
        // A write that takes nothing counts as failed: retrying it could go on for ever.
        if (put <= 0) {
            lost_text_ = true;
            return false;
        }
        std::size_t done = static_cast<std::size_t>(put);
        if (done >= n)
            return true;
        p += done;
        n -= done;
    }
    return true;
}

bool OutStream::write_piece(std::string_view text)
{
    std::size_t len = static_cast<std::size_t>(put_translated(buf_, text) - buf_);
    return write_all(buf_, len);
}

bool OutStream::write_block()
{
    bool ok = write_all(buf_, held_);
    held_ = 0;
    crs_ = 0;
    return ok;
}

void OutStream::write(std::string_view text)
{
    if (sink_ == nullptr || reader_gone_)
        return;
    if (mode_ == OutMode::console) {
        // Each piece goes out in one write; once one fails, the rest of the call's text is lost.
        while (!text.empty()) {
            std::string_view piece = text.substr(0, block_size);
            if (!write_piece(piece))
                return;
            text.remove_prefix(piece.size());
        }
        return;
    }
    // Block mode: a full block leaves only when the byte after it arrives, so a run that ends
    // on a block boundary writes its last block at flush(). A text that fits the block's room
    // is copied at once.
    if (text.size() <= block_size - count()) {
        std::size_t was = held_;
        held_ = static_cast<std::size_t>(put_translated(buf_ + held_, text) - buf_);
        crs_ += held_ - was - text.size();
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool lost = count() == block_size && !write_block();
        if (text[i] == '\n') {
            buf_[held_++] = '\r';
            ++crs_;
        }
        buf_[held_++] = text[i];
        // A failed block takes the rest of this call's text with it; the byte that opened the
        // next block stays.
        if (lost)
            return;
    }
}

void OutStream::flush()
{
    if (sink_ != nullptr && !reader_gone_ && held_ > 0)
        write_block();
}

void write_out(OutStream& out, std::string_view text)
{
    out.write(text);
}
