// Owns the dialogue: the menu, the prompts, the answers read and the result line of every pass.
#pragma once

#include <cstdint>

#include "console/dialogue/look_ahead.h"
#include "console/text/in_stream.h"
#include "console/text/out_stream.h"

// Signature of the integrator the dialogue calls once per pass.
using Integrator = double (*)(double x1, double x2, std::int32_t k);

// Runs the dialogue until the answer to "Input k=" is rejected, redirected input has ended for good
// at that prompt, or the output's reader has gone; empties the output stream and returns the exit
// status: 1 when a write failed for another reason and lost text, 0 otherwise.
// With group, redirected input whose pending text already holds the next passes' answers in full
// has up to group_size - 1 of them computed together with this pass; with runs, the passes that
// runs takes, up to simpson::ahead_passes of them, are computed as a run, group being asked for the others.
// What is read and written, and when, stays the same.
int run_dialogue(InStream& in, OutStream& out, Integrator integrator, GroupIntegrator group = nullptr,
                 AheadIntegrator* runs = nullptr);
