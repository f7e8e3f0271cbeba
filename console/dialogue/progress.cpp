// The progress display: the percentage written over itself at the cursor, and blanked at the end.
#include "console/dialogue/progress.h"

namespace {

// Writes all of text to the sink, as far as it takes it.
void write_to(ByteSink* sink, const char* text, std::size_t n)
{
    while (n > 0) {
        long put = sink->write(text, n);
        if (put <= 0)
            return;
        text += put;
        n -= static_cast<std::size_t>(put);
    }
}

}  // namespace

void progress_begin(ProgressDisplay& d, double now)
{
    d.start = now;
    d.written_at = now;
    d.shown = -1;
}

void progress_update(ProgressDisplay& d, double done, double now)
{
    double elapsed = now - d.start;
    // Nothing yet for a pass that will end soon, nor more often than a few times a second.
    if (!(done > 0.0) || elapsed < progress_interval || elapsed < d.show_after * done)
        return;
    if (d.shown >= 0 && now - d.written_at < progress_interval)
        return;
    int percent = static_cast<int>(done * 100.0);
    percent = percent < 0 ? 0 : percent > 99 ? 99 : percent;
    if (percent == d.shown)
        return;
    // Four cells, " 42%", then four steps back to where the cursor was.
    char text[] = " 00%\b\b\b\b";
    text[1] = percent < 10 ? ' ' : static_cast<char>('0' + percent / 10);
    text[2] = static_cast<char>('0' + percent % 10);
    write_to(d.sink, text, sizeof text - 1);
    d.shown = percent;
    d.written_at = now;
}

void progress_end(ProgressDisplay& d)
{
    if (d.shown < 0)
        return;
    constexpr char blank[] = "    \b\b\b\b";
    write_to(d.sink, blank, sizeof blank - 1);
    d.shown = -1;
}
