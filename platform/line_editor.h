// Owns line editing at an interactive terminal: the edited line as the input's chunk, and the session's lines to recall.
#pragma once

#include <cstddef>

namespace platform {

// Notes n bytes that went out on standard output, so that a line being edited is redrawn after
// the text already on its screen line.
void note_shown(const char* p, std::size_t n);

// When standard input and standard output are the same interactive terminal, in its usual mode
// (whole lines, echoed), and it can show an edited line: reads one chunk of at most cap bytes
// from it, as the terminal's own line discipline would deliver it, into buf, sets got to its
// count (0 at end of input, -1 on a read error) and returns true. The chunk is the line the
// person edited and entered, with its line feed, or a line typed ahead that the terminal has
// already shown. Otherwise reads nothing and returns false.
bool read_edited(char* buf, std::size_t cap, long& got);

}  // namespace platform
