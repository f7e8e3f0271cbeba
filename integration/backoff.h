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
    int spins = 0;

    void wait()
    {
        ++spins;
        if (spins < 64)
            pause();
        else if (spins < 64 + 256)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
};

}  // namespace simpson::detail
