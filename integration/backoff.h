// The waits of threads that hand work to one another: a moment's pause, then the core given away, then sleep.
#pragma once

#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace simpson::detail {

// A moment's pause in a wait, easing the core for its sibling thread.
inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// A wait in turns: spinning briefly, then giving the core away, then sleeping, so that a thread
// with nothing to do leaves the cores to whoever needs them.
struct Backoff {
    static constexpr int kPauses = 64;
    static constexpr int kYields = 256;
    int spins = 0;

    // Tells whether the next wait would sleep: a thread that can be woken may sleep its own way.
    bool tired() const { return spins >= kPauses + kYields; }

    void wait()
    {
        if (spins < kPauses)
            pause();
        else if (!tired())
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        ++spins;
    }
};

}  // namespace simpson::detail
