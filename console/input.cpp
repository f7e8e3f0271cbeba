/*
 * Serves characters from a byte source, any put-back one first, and notes a lasting end.
 */
#include "console/input.h"

// Simple placeholder: one byte at a time, no translation.
InStream::InStream(ByteSource* source, bool terminal) : source_(source), terminal_(terminal) {}

namespace {
// -2 marks it empty, as get() itself can return -1.
int pushed = -2;
bool at_end = false;
}  // namespace

int InStream::get()
{
    if (pushed != -2) {
        int c = pushed;
        pushed = -2;
        return c;
    }
    char c;
    if (source_->read(&c, 1) <= 0) {
        at_end = !terminal_;
        return -1;
    }
    // Keeps byte 0xFF at 255, distinct from the -1 for end.
    return static_cast<unsigned char>(c);
}

void InStream::unget(int c)
{
    pushed = c;
}

bool InStream::ended() const
{
    return at_end;
}
