// Owns the progress display: a long pass's percentage on a terminal, erased before the result line.
#pragma once

#include "console/text/out_stream.h"

// The percentage of one pass. It is written at the cursor and the cursor is moved back over it,
// so that it covers nothing the program wrote before; erasing it writes blanks over it and moves
// back again, and the result line then covers those blanks.
struct ProgressDisplay {
    ByteSink* sink = nullptr;  // standard error at a terminal
    double show_after = 2.0;   // passes expected to take longer than this many seconds show it
    double start = 0.0;        // when the pass began, in seconds
    double written_at = 0.0;   // when the percentage was last written
    int shown = -1;            // the percentage on the screen, -1 for none
};

// Seconds between two rewrites of the percentage.
inline constexpr double progress_interval = 0.25;

// Starts a pass at time now (seconds on any steady clock).
void progress_begin(ProgressDisplay& d, double now);

// Takes the share done (0 to 1) at time now; writes the percentage when the pass, at the pace so
// far, will take longer than show_after, at most once per progress_interval.
void progress_update(ProgressDisplay& d, double done, double now);

// Erases the percentage if one is shown.
void progress_end(ProgressDisplay& d);
