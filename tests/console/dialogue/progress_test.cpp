#include <string>

#include <gtest/gtest.h>

#include "console/dialogue/progress.h"
#include "tests/support/test_streams.h"

namespace {

constexpr const char* erase = "    \b\b\b\b";

// A display on a recording sink, its pass begun at time 0.
struct Shown {
    test::RecordingSink sink;
    ProgressDisplay d;

    explicit Shown(double show_after = 2.0)
    {
        d.sink = &sink;
        d.show_after = show_after;
        progress_begin(d, 0.0);
    }
};

TEST(Progress, ShowsPassesThatWillTakeLongerThanTheThreshold)
{
    Shown s;
    progress_update(s.d, 0.10, 0.3);  // 3 s at this pace
    EXPECT_EQ(s.sink.all(), " 10%\b\b\b\b");
    progress_end(s.d);
    EXPECT_EQ(s.sink.all(), std::string(" 10%\b\b\b\b") + erase);
}

TEST(Progress, LeavesShorterPassesAlone)
{
    Shown s;
    progress_update(s.d, 0.2, 0.3);  // 1.5 s at this pace
    progress_update(s.d, 0.5, 0.9);  // 1.8 s
    progress_end(s.d);
    EXPECT_EQ(s.sink.all(), "");
}

struct Threshold {
    double show_after;
    double done;
    double now;
    bool shows;
};

// The threshold is the display's own: a pass shows once its pace promises more than show_after
// seconds and a quarter of a second has passed.
constexpr Threshold thresholds[] = {
    {2.0, 0.10, 0.30, true},
    {2.0, 0.16, 0.30, false},
    {2.0, 0.01, 0.20, false},  // too early to tell
    {10.0, 0.10, 0.30, false},
    {10.0, 0.02, 0.30, true},
    {0.0, 0.90, 0.25, true},
    {2.0, 0.0, 5.0, false},   // nothing done yet
};

TEST(Progress, ThresholdDecides)
{
    for (const Threshold& t : thresholds) {
        Shown s(t.show_after);
        progress_update(s.d, t.done, t.now);
        EXPECT_EQ(!s.sink.all().empty(), t.shows) << t.show_after << " " << t.done << " " << t.now;
    }
}

TEST(Progress, RewritesAtMostFourTimesASecond)
{
    Shown s;
    progress_update(s.d, 0.10, 0.30);
    progress_update(s.d, 0.11, 0.40);  // too soon
    progress_update(s.d, 0.10, 0.60);  // the same percentage
    progress_update(s.d, 0.12, 0.62);  // 0.32 s after the last write
    progress_update(s.d, 0.13, 0.70);  // too soon
    progress_update(s.d, 0.05 + 0.95, 2.0);
    EXPECT_EQ(s.sink.all(), " 10%\b\b\b\b 12%\b\b\b\b 99%\b\b\b\b");
}

TEST(Progress, WritesSingleDigitsInFourCells)
{
    Shown s;
    progress_update(s.d, 0.05, 0.3);
    EXPECT_EQ(s.sink.all(), "  5%\b\b\b\b");
}

TEST(Progress, EndErasesOnlyWhatWasShown)
{
    Shown s;
    progress_end(s.d);
    EXPECT_EQ(s.sink.all(), "");
    progress_update(s.d, 0.10, 0.30);
    progress_end(s.d);
    progress_end(s.d);
    EXPECT_EQ(s.sink.all(), std::string(" 10%\b\b\b\b") + erase);
}

}  // namespace
