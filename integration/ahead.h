// Owns the passes computed ahead: runs of short passes, computed in groups on worker threads while the caller takes their results in order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

#include "integration/integration.h"
#include "integration/pool.h"
#include "integration/simpson.h"

// An integrator of runs of passes computed ahead, on other threads while the caller writes the
// results of the passes before them. A run: take for each pass until one is refused, close, result
// for each pass taken in turn, finish.
struct AheadIntegrator {
    // Takes pass as the run's next and returns true, or returns false for a pass it leaves to the
    // other integrators (one of many panels, say), taking nothing.
    virtual bool take(const Request& pass) = 0;
    // Tells that the run has all its passes.
    virtual void close() = 0;
    // Returns the result integrate gives for the run's pass i, once it is computed.
    virtual double result(int i) = 0;
    // Ends the run, whether every result was asked for or not.
    virtual void finish() = 0;
    // Gives back what the runs keep between them (threads), before the other integrators compute.
    virtual void release() = 0;

protected:
    ~AheadIntegrator() = default;
};

namespace simpson {

// The most passes a run holds: more than the shortest answers of a 4096-byte chunk of input.
inline constexpr int ahead_passes = 1024;

// Runs of short passes computed ahead. For each run the caller takes the passes one by one,
// closes the run, asks for the results in order and finishes the run. From a run's second group
// of passes on, workers compute its groups in the order taken, group_passes passes each, as
// integrate_group computes them; the caller, waiting for a result, computes the next group no one
// has taken. Every result is integrate's bit for bit, whatever the threads.
// The workers stay between runs, asleep when there is nothing to do, until release: call it
// before the pool is wanted for anything else. One caller thread; nothing is allocated after the
// workers have first started.
class PassesAhead final : public AheadIntegrator {
public:
    // options.threads > 0 sets the threads (this one among them), 0 takes one for each processor
    // the process may use, up to a few; options.progress is not used (no short pass reports).
    explicit PassesAhead(const Options& options = Options{});
    ~PassesAhead();
    PassesAhead(const PassesAhead&) = delete;
    PassesAhead& operator=(const PassesAhead&) = delete;

    // Takes pass as the run's next and returns true; or returns false, taking nothing, when the
    // run is closed or full, the pass is not short (more than group_panels panels), or there is
    // no thread but this one.
    bool take(const Request& pass) override;

    // Tells that the run has all its passes: the workers compute its last group, however short.
    void close() override;

    // Returns integrate's result for pass i of the run (0 <= i < passes taken), closing the run
    // first if it is open; until i's group is done, computes the next groups that no worker has
    // taken, so that the caller does its share.
    double result(int i) override;

    // Ends the run, with its results asked for or not: the groups no one has begun are left, those
    // begun are waited for. The next take starts a new run.
    void finish() override;

    // Finishes the run and gives the workers back to the pool.
    void release() override;

private:
    static constexpr int kGroups = (ahead_passes + group_passes - 1) / group_passes;
    // The claims word: the run's number above kRunShift bits, the next group to claim below.
    static constexpr int kRunShift = 16;
    static constexpr std::uint64_t kGroupMask = (std::uint64_t{1} << kRunShift) - 1;

    // Claims the next group of the run seen in the claims word, where it is ready; returns it with
    // the end of its passes, or a negative number.
    int claim(std::uint64_t seen, int& end);
    // Computes passes [g * group_passes, end) of run into out_.
    void compute(int g, int end, std::uint64_t run);
    // A worker's part: the groups of each run as they become ready, until released.
    void work();
    static void work_job(void* self);
    // Lets sleeping workers know that the state has changed.
    void wake();

    Options options_;
    int workers_wanted_ = 0;
    int taken_ = 0;                           // passes taken in this run, seen by the caller only
    std::uint64_t run_ = 1;                   // this run's number, seen by the caller only
    std::optional<detail::Workers> workers_;  // leased at the first run of two groups
    alignas(64) Request passes_[ahead_passes];
    alignas(64) double out_[ahead_passes];
    alignas(64) std::atomic<std::uint64_t> claims_{std::uint64_t{1} << kRunShift};
    alignas(64) std::atomic<int> published_{0};  // passes the workers may read
    std::atomic<bool> closed_{false};
    // A sleeping worker waits on woken_ for wakes_ to change (both under sleep_); sleepers_ lets
    // the caller skip the lock and the call while none sleeps.
    alignas(64) std::mutex sleep_;
    std::condition_variable woken_;
    std::uint64_t wakes_ = 0;
    std::atomic<int> sleepers_{0};
    std::atomic<bool> quit_{false};
    // done_[g] holds the number of the run whose group g was last computed.
    alignas(64) std::atomic<std::uint64_t> done_[kGroups];
};

}  // namespace simpson
