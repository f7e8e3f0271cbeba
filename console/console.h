// Owns the console dialogue: the program entry's loop, the output stream with its number text, the input stream with its readers.
#pragma once

#include <cstdint>

#include "console/input.h"
#include "console/output.h"

// Signature of the integrator the dialogue calls once per pass.
using Integrator = double (*)(double x1, double x2, std::int32_t k);

// Signature of an integrator of several passes at once: sets out[c] to the result the single
// integrator gives for passes[c], for every c < count, and returns true; or returns false,
// computing nothing, for passes it leaves to the single one.
using GroupIntegrator = bool (*)(const Request* passes, int count, double* out);

// The most passes the dialogue gives a group integrator at once.
inline constexpr int group_size = 4;

// Runs the dialogue until the answer to "Input k=" is rejected, redirected input has ended for good
// at that prompt, or the output's reader has gone; empties the output stream and returns the exit
// status: 1 when a write failed for another reason and lost text, 0 otherwise.
// With group, redirected input whose pending text already holds the next passes' answers in full
// has up to group_size - 1 of them computed together with this pass; what is read and written,
// and when, stays the same.
int run_dialogue(InStream& in, OutStream& out, Integrator integrator, GroupIntegrator group = nullptr);
