// A pass's progress reports: the listener told how far the pass has come, about every progress_every panels.
#pragma once

#include <cstdint>

#include "integration/simpson.h"

namespace simpson::detail {

// Tells the listener, if any, how far the pass of n panels has come.
struct Reporter {
    ProgressListener* listener;
    std::int64_t n;
    std::int64_t next = progress_every;

    void reached(std::int64_t done)
    {
        if (listener != nullptr && done >= next) {
            listener->progressed(static_cast<double>(done) / static_cast<double>(n));
            next = done + progress_every;
        }
    }
};

}  // namespace simpson::detail
