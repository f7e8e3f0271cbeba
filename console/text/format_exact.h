// Owns the exact reference formatter: the six-decimal text of any double by big-integer arithmetic.
#pragma once

#include "console/text/format.h"

// Returns the six-decimal text of any double by exact big-integer arithmetic on its binary value.
Fixed6 format_fixed6_exact(double v);
