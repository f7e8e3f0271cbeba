// Test and benchmark access to the two paths of cr_exp; the program itself uses cr_exp only.
#pragma once

namespace cr_exp_internal {

// Returns whether cr_exp(x) is decided without its accurate path.
bool fast_path_decides(double x);

// Returns exp(x) correctly rounded by the accurate path alone; needs 2^-54 <= |x| and
// -0x1.74910d52d3052p+9 < x < 0x1.62e42fefa39fp+9 (the other arguments never reach it).
double accurate(double x);

}  // namespace cr_exp_internal
