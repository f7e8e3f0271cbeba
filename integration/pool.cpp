#include "integration/pool.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

namespace simpson::detail {

namespace {

// The threads and what they share. A job is a generation: each worker takes part in it at most
// once, and only while fewer than wanted have taken it, so a worker that wakes late never joins a
// job that is over or already has its workers.
struct Pool {
    std::mutex lent;  // held by the caller the pool is lent to
    std::mutex m;
    std::condition_variable wake;
    std::condition_variable done;
    std::thread threads[kMaxWorkers];
    int started = 0;
    std::uint64_t generation = 0;
    int wanted = 0;
    int taken = 0;
    int running = 0;
    Job job{};
    bool quit = false;

    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(m);
            quit = true;
        }
        wake.notify_all();
        for (int i = 0; i < started; ++i)
            threads[i].join();
    }
};

Pool& pool()
{
    static Pool p;
    return p;
}

void serve(Pool& p)
{
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(p.m);
    for (;;) {
        p.wake.wait(lock, [&] { return p.quit || (p.generation != seen && p.taken < p.wanted); });
        if (p.quit)
            return;
        seen = p.generation;
        ++p.taken;
        ++p.running;
        Job job = p.job;
        lock.unlock();
        job.work(job.context);
        lock.lock();
        if (--p.running == 0)
            p.done.notify_all();
    }
}

}  // namespace

Workers::Workers(int wanted)
{
    Pool& p = pool();
    if (wanted < 1 || !p.lent.try_lock())
        return;
    if (wanted > kMaxWorkers)
        wanted = kMaxWorkers;
    // Threads are started here only, while no job runs; a system that refuses one leaves fewer.
    while (p.started < wanted) {
        try {
            p.threads[p.started] = std::thread(serve, std::ref(p));
        } catch (const std::system_error&) {
            break;
        }
        ++p.started;
    }
    count_ = wanted < p.started ? wanted : p.started;
    if (count_ == 0)
        p.lent.unlock();
}

Workers::~Workers()
{
    if (count_ == 0)
        return;
    finish();
    pool().lent.unlock();
}

void Workers::run(Job job)
{
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.m);
        ++p.generation;
        p.job = job;
        p.wanted = count_;
        p.taken = 0;
    }
    running_ = true;
    p.wake.notify_all();
}

void Workers::finish()
{
    if (!running_)
        return;
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.m);
    // No worker joins the job from now on; those that have wait to be waited for.
    p.wanted = p.taken;
    p.done.wait(lock, [&] { return p.running == 0; });
    running_ = false;
}

}  // namespace simpson::detail
