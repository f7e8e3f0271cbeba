// The worker threads: started once, at the first pass that asks for them, kept asleep between passes, and lent to one caller at a time.
#pragma once

namespace simpson::detail {

// The most worker threads the pool ever starts.
constexpr int kMaxWorkers = 31;

// What the workers run: work(context) on each of them, once.
struct Job {
    void (*work)(void* context);
    void* context;
};

// The pool lent to the caller for one job: up to the count asked for, fewer when no more threads
// could be started, none when another thread holds the pool. Destroying the lease waits for every
// worker to return from the job and gives the pool back.
class Workers {
public:
    explicit Workers(int wanted);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    int count() const { return count_; }

    // Wakes count() workers to run job; each returns to sleep when its work returns.
    void run(Job job);

    // Waits until every worker woken by run has returned from the job.
    void finish();

private:
    int count_ = 0;
    bool running_ = false;
};

}  // namespace simpson::detail
