// The dialogue's input stream: pending text refilled in chunks, each translated as it arrives.
#include "console/text/in_stream.h"

#include <cstring>

namespace {

constexpr unsigned char cr = '\r';
constexpr unsigned char lf = '\n';
constexpr unsigned char end_byte = 0x1A;

}  // namespace

InStream::InStream(ByteSource* source, bool terminal) : source_(source), terminal_(terminal)
{
    buf_[0] = 0;
}

std::size_t InStream::translate(std::size_t n)
{
    // The chunk sits in buf_[1..n]; the result goes to buf_[0..). Before byte j is read at most j
    // bytes have been written, so writing never overtakes reading, lookahead included.
    std::size_t out = 0;
    if (held_cr_) {
        held_cr_ = false;
        if (buf_[1] != lf)
            buf_[out++] = cr;
    }
    std::size_t j = 1;
    while (j <= n) {
        // Everything up to the next carriage return moves down in one piece.
        const void* found = std::memchr(buf_ + j, cr, n + 1 - j);
        std::size_t stop = found ? static_cast<std::size_t>(static_cast<const unsigned char*>(found) - buf_) : n + 1;
        std::memmove(buf_ + out, buf_ + j, stop - j);
        out += stop - j;
        j = stop;
        if (j > n)
            break;
        // Now buf_[j] is a carriage return.
        ++j;
        if (j <= n) {
            if (buf_[j] == lf)
                continue;  // the line feed that follows stands for the pair
        } else if (!ended_) {
            // Whether it is half of a pair only the next chunk can tell.
            held_cr_ = true;
            break;
        }
        buf_[out++] = cr;
    }
    return out;
}

int InStream::refill()
{
    pos_ = 0;
    len_ = 0;
    buf_[0] = 0;
    // A chunk can leave nothing pending (a lone carriage return held back): then read again.
    while (len_ == 0) {
        if (ended_ || end_due_) {
            end_due_ = false;
            return -1;
        }
        long got = source_->read(reinterpret_cast<char*>(buf_ + 1), chunk_size);
        std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
        if (n > chunk_size)
            n = chunk_size;
        bool cut = false;
        if (const void* z = std::memchr(buf_ + 1, end_byte, n)) {
            n = static_cast<std::size_t>(static_cast<const unsigned char*>(z) - (buf_ + 1));
            cut = true;
        }
        // A read error ends the input for good at a terminal too: a terminal that has gone away
        // would otherwise report end of input for ever, and the dialogue would never stop asking.
        if (got < 0 || (!terminal_ && (got == 0 || cut)))
            ended_ = true;
        if (n == 0) {
            if (!held_cr_)
                return -1;
            // The held carriage return has no partner: it comes first, the end of input after it.
            held_cr_ = false;
            end_due_ = !ended_;
            buf_[0] = cr;
            len_ = 1;
            break;
        }
        len_ = translate(n);
    }
    buf_[len_] = 0;
    return buf_[pos_++];
}

void InStream::unget(int c)
{
    // Only the character just taken can go back, and it is still in the buffer.
    if (c >= 0 && pos_ > 0 && buf_[pos_ - 1] == c)
        --pos_;
}

bool InStream::ended() const
{
    return ended_ && pos_ >= len_;
}
