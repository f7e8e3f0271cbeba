#include "tests/support/mpfr_oracle.h"

#include <mpfr.h>

namespace oracle {

namespace {

// Evaluates op(x) at binary64 precision and exponent range, so that the rounding to 53 bits,
// subnormals included, is the one correct rounding.
double eval(int (*op)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), double x)
{
    mpfr_exp_t emin = mpfr_get_emin();
    mpfr_exp_t emax = mpfr_get_emax();
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t a, r;
    mpfr_init2(a, 53);
    mpfr_init2(r, 53);
    mpfr_set_d(a, x, MPFR_RNDN);
    int t = op(r, a, MPFR_RNDN);
    t = mpfr_check_range(r, t, MPFR_RNDN);
    mpfr_subnormalize(r, t, MPFR_RNDN);
    double y = mpfr_get_d(r, MPFR_RNDN);
    mpfr_clear(a);
    mpfr_clear(r);
    mpfr_set_emin(emin);
    mpfr_set_emax(emax);
    return y;
}

}  // namespace

double exp_rn(double x)
{
    return eval(mpfr_exp, x);
}

double sin_rn(double x)
{
    return eval(mpfr_sin, x);
}

}  // namespace oracle
