// Owns the console dialogue: the program entry's loop, the output stream with its number text, the input stream with its readers.
#pragma once

#include <cstdint>

#include "console/input.h"
#include "console/output.h"

// Signature of the integrator the dialogue calls once per pass.
using Integrator = double (*)(double x1, double x2, std::int32_t k);

// Runs the dialogue until the answer to "Input k=" is rejected, redirected input has ended for good
// at that prompt, or the output's reader has gone; empties the output stream and returns the exit
// status: 1 when a write failed for another reason and lost text, 0 otherwise.
int run_dialogue(InStream& in, OutStream& out, Integrator integrator);
