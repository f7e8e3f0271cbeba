// Correctly rounded references computed with MPFR, for the tests of the integration core.
#pragma once

namespace oracle {

// exp(x) rounded to nearest binary64, subnormal results included.
double exp_rn(double x);

// sin(x) rounded to nearest binary64, subnormal results included.
double sin_rn(double x);

}  // namespace oracle
