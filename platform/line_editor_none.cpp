#include "platform/line_editor.h"

// Built without a line editor: the terminal's own line discipline edits each line.

namespace platform {

void note_shown(const char*, std::size_t) {}

bool read_edited(char*, std::size_t, long&)
{
    return false;
}

}  // namespace platform
