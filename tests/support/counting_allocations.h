// Owns the counting of heap allocations in a test binary: its global allocation functions count every call while asked to.
#pragma once

namespace test::heap {

// Begins counting allocations from zero.
void start_counting();

// Stops counting and returns the allocations made since start_counting.
int stop_counting();

}  // namespace test::heap
