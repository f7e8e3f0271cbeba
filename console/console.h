// Owns the console dialogue: the program entry's loop, the output stream with its number text, the input stream with its readers.
#pragma once

#include <cstdint>

#include "console/input.h"
#include "console/output.h"

// Signature of the integrator the dialogue calls once per pass.
using Integrator = double (*)(double x1, double x2, std::int32_t k);

// Runs the dialogue until the answer to "Input k=" is rejected, or redirected input has ended
// for good at that prompt; empties the output stream and returns the exit status, 0.
int run_dialogue(InStream& in, OutStream& out, Integrator integrator);
