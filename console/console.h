// Owns the console dialogue: the program entry's loop, the output stream with its number text, the input stream with its readers.
#pragma once

#include <cstdint>

#include "console/input.h"
#include "console/output.h"

// Signature of the integrator the dialogue calls once per pass.
using Integrator = double (*)(double x1, double x2, std::int32_t k);

// Signature of an integrator of two passes at once: sets out to the two results the single
// integrator would give and returns true, or returns false, computing nothing, for passes it leaves
// to the single one.
using PairIntegrator = bool (*)(double x1a, double x2a, std::int32_t ka, double x1b, double x2b, std::int32_t kb,
                                double out[2]);

// Runs the dialogue until the answer to "Input k=" is rejected, redirected input has ended for good
// at that prompt, or the output's reader has gone; empties the output stream and returns the exit
// status: 1 when a write failed for another reason and lost text, 0 otherwise.
// With pair, redirected input whose pending text already holds the next pass's answers in full has
// that pass computed together with this one; what is read and written, and when, stays the same.
int run_dialogue(InStream& in, OutStream& out, Integrator integrator, PairIntegrator pair = nullptr);
