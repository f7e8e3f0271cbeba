// A whole run of the dialogue with the real integrator allocates nothing from the heap, and in
// block mode writes only full blocks until the end: the global allocation functions of this test
// binary count every call while the dialogue runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/dialogue/dialogue.h"
#include "integration/ahead.h"
#include "integration/integration.h"
#include "tests/support/counting_allocations.h"
#include "tests/support/test_streams.h"

namespace {

// Takes every byte; notes the size of each write in text bytes (line feeds counted once).
struct BlockSink final : ByteSink {
    int writes = 0;
    int short_before_last = 0;  // writes that came before another write yet held less than a block
    std::size_t last_text = 0;
    long write(const char* p, std::size_t n) override
    {
        if (writes > 0 && last_text != OutStream::block_size)
            ++short_before_last;
        std::size_t crs = 0;
        for (std::size_t i = 0; i < n; ++i)
            crs += p[i] == '\r';
        last_text = n - crs;
        ++writes;
        return static_cast<long>(n);
    }
};

}  // namespace

namespace {

TEST(WholeRun, AllocatesNothingAndWritesOnlyFullBlocks)
{
    // Passes of every kind: all five functions and a zero one, short and long numbers (the
    // in-place and the character-by-character reads), values beyond 2^60 and infinities (the
    // exact formatter), rejected limits, carriage returns; read in small pieces so that numbers
    // cross refills.
    std::string script;
    const char* passes[] = {
        "1 0 1\n", "2 -1.5 2.25\r\n", "3 0 1e2\n", "4 -31.4 31.4\n", "5 -10 10\n", "7 0 1\n",
        "1 -720 -719\n", "3 0.000000000000000000000000000001 3.0000000000000000000000000001\n",
        "2 - 1\n", "3 0 12345.6789e-2\n", "1 -41 -40\n", "+4 .5 -.5\n", "5 1e-3 1E+1\n",
    };
    for (int i = 0; i < 3000; ++i)
        script += passes[i % (sizeof passes / sizeof passes[0])];
    script += "e\n";
    // One pass at a time, and passes together where their answers are pending whole. The
    // integrator's worker threads are started once, at the first pass that takes them: a first
    // run, not counted, starts them.
    // And runs of short passes computed ahead on worker threads, as the program has them where
    // it may use several processors.
    simpson::Options four;
    four.threads = 4;
    static simpson::PassesAhead ahead(four);
    struct Integrators {
        GroupIntegrator group;
        AheadIntegrator* runs;
    };
    for (Integrators with : {Integrators{nullptr, nullptr}, Integrators{integrate_group, nullptr},
                             Integrators{integrate_group, &ahead}}) {
        {
            test::ScriptSource src = test::text_source(script);
            InStream in(&src, false);
            BlockSink sink;
            OutStream out(&sink, OutMode::block);
            run_dialogue(in, out, integrate, with.group, with.runs);
        }
        test::ScriptSource src = test::text_source(script);
        src.max_read = with.group == nullptr ? 37 : 200;
        InStream in(&src, false);
        BlockSink sink;
        OutStream out(&sink, OutMode::block);

        test::heap::start_counting();
        int status = run_dialogue(in, out, integrate, with.group, with.runs);
        int allocations = test::heap::stop_counting();

        EXPECT_EQ(status, 0);
        EXPECT_EQ(allocations, 0);
        EXPECT_GT(sink.writes, 20);
        EXPECT_EQ(sink.short_before_last, 0);
    }
}

}  // namespace
