// Runs of short passes: the caller takes them and publishes them a group at a time, workers claim
// the groups in order and compute each as integrate_group does, and the caller, waiting for a
// result, computes the next group no one has claimed.

#include "integration/ahead.h"

#include <algorithm>

#include "integration/backoff.h"
#include "platform/platform.h"

namespace simpson {

namespace {

// The most threads the runs take. The caller, which reads the answers and writes the results
// alone, is the bound: a batch of short passes took as long on 3 threads as on 8, the other
// workers only waiting (doc/performance.md).
constexpr int kMostThreads = 4;

// What claim returns when no group is ready, and when another thread claimed the one seen.
constexpr int kNoneReady = -1;
constexpr int kLost = -2;

// Returns how many groups of a run can be computed: the full ones, and the last one too once the
// run is closed.
int ready_groups(bool closed, int published)
{
    return closed ? (published + group_passes - 1) / group_passes : published / group_passes;
}

// Tells whether integrate_group computes a pass as a short one, with no thread of its own.
bool short_pass(const Request& pass)
{
    return panel_count(pass.x1, pass.x2) <= group_panels;
}

}  // namespace

// The claims word holds the run's number with its next group, so that a claim seen in one run
// never succeeds in another; published_ and closed_ are read after it, and a run's reset stores
// them before the word of the next run, so a claim that succeeds read them in its own run.
int PassesAhead::claim(std::uint64_t seen, int& end)
{
    int next = static_cast<int>(seen & kGroupMask);
    bool closed = closed_.load(std::memory_order_acquire);
    int published = published_.load(std::memory_order_acquire);
    if (next >= ready_groups(closed, published))
        return kNoneReady;
    if (!claims_.compare_exchange_strong(seen, seen + 1, std::memory_order_acq_rel))
        return kLost;
    end = std::min((next + 1) * group_passes, published);
    return next;
}

void PassesAhead::compute(int g, int end, std::uint64_t run)
{
    int begin = g * group_passes;
    integrate_group_with(passes_ + begin, end - begin, out_ + begin, options_);
    done_[g].store(run, std::memory_order_release);
}

void PassesAhead::work()
{
    detail::Backoff idle;
    while (!quit_.load(std::memory_order_acquire)) {
        std::uint64_t seen = claims_.load(std::memory_order_acquire);
        int end = 0;
        int g = claim(seen, end);
        if (g >= 0) {
            compute(g, end, seen >> kRunShift);
            idle = detail::Backoff{};
            continue;
        }
        if (g == kLost)
            continue;
        // Nothing to do: spin a moment, give the core away a while, then sleep until woken. A
        // batch's next run comes within microseconds; a pipe's next answers may take hours.
        if (!idle.tired()) {
            idle.wait();
        } else {
            std::unique_lock<std::mutex> lock(sleep_);
            std::uint64_t seen_wakes = wakes_;
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            // Read again after telling that it sleeps: either the caller sees the sleeper and
            // wakes it, or this sees what the caller published.
            int next = static_cast<int>(claims_.load(std::memory_order_seq_cst) & kGroupMask);
            bool closed = closed_.load(std::memory_order_seq_cst);
            int published = published_.load(std::memory_order_seq_cst);
            if (!quit_.load(std::memory_order_seq_cst) && next >= ready_groups(closed, published))
                woken_.wait(lock, [&] { return wakes_ != seen_wakes; });
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
            idle = detail::Backoff{};
        }
    }
}

void PassesAhead::work_job(void* self)
{
    static_cast<PassesAhead*>(self)->work();
}

void PassesAhead::wake()
{
    if (sleepers_.load(std::memory_order_seq_cst) == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(sleep_);
        ++wakes_;
    }
    woken_.notify_all();
}

PassesAhead::PassesAhead(const Options& options) : options_(options)
{
    int threads = options.threads > 0 ? options.threads : std::min(platform::usable_cores(), kMostThreads);
    workers_wanted_ = threads - 1;
    options_.threads = 1;
    options_.progress = nullptr;
    for (auto& d : done_)
        d.store(0, std::memory_order_relaxed);
}

PassesAhead::~PassesAhead()
{
    release();
}

bool PassesAhead::take(const Request& pass)
{
    // Without workers a run would only add its bookkeeping to the groups' work.
    if (workers_wanted_ == 0 || closed_.load(std::memory_order_relaxed) || taken_ == ahead_passes ||
        !short_pass(pass))
        return false;
    passes_[taken_++] = pass;
    if (taken_ % group_passes != 0)
        return true;
    published_.store(taken_, std::memory_order_seq_cst);
    // A run of one group is the caller's alone: waking a worker would cost more than it gains.
    if (taken_ == 2 * group_passes && workers_wanted_ > 0 && !workers_) {
        workers_.emplace(workers_wanted_);
        if (workers_->count() > 0)
            workers_->run(detail::Job{work_job, this});
    }
    wake();
    return true;
}

void PassesAhead::close()
{
    published_.store(taken_, std::memory_order_seq_cst);
    closed_.store(true, std::memory_order_seq_cst);
    wake();
}

double PassesAhead::result(int i)
{
    if (!closed_.load(std::memory_order_relaxed))
        close();
    int g = i / group_passes;
    for (detail::Backoff backoff; done_[g].load(std::memory_order_acquire) != run_;) {
        int end = 0;
        std::uint64_t seen = claims_.load(std::memory_order_acquire);
        int c = claim(seen, end);
        if (c >= 0)
            compute(c, end, run_);
        else if (c == kNoneReady)
            backoff.wait();  // a worker has group g: it is done within microseconds
    }
    return out_[i];
}

void PassesAhead::finish()
{
    // A run that took nothing has nothing to end.
    if (taken_ == 0 && !closed_.load(std::memory_order_relaxed))
        return;
    // From here no one claims a group of this run; those claimed are waited for.
    std::uint64_t seen = claims_.exchange((run_ << kRunShift) | kGroupMask, std::memory_order_acq_rel);
    int claimed = std::min(static_cast<int>(seen & kGroupMask), kGroups);
    for (int g = 0; g < claimed; ++g)
        for (detail::Backoff backoff; done_[g].load(std::memory_order_acquire) != run_;)
            backoff.wait();
    taken_ = 0;
    ++run_;
    published_.store(0, std::memory_order_seq_cst);
    closed_.store(false, std::memory_order_seq_cst);
    claims_.store(run_ << kRunShift, std::memory_order_seq_cst);
}

void PassesAhead::release()
{
    finish();
    if (!workers_)
        return;
    {
        std::lock_guard<std::mutex> lock(sleep_);
        quit_.store(true, std::memory_order_seq_cst);
        ++wakes_;
    }
    woken_.notify_all();
    workers_.reset();
    quit_.store(false, std::memory_order_seq_cst);
}

}  // namespace simpson
