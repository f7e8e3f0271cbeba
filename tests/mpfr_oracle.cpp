#include "tests/mpfr_oracle.h"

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

bool sin_within(double x, double hi, double lo_minus, double lo_plus)
{
    // sin x to 300 bits rounded down and up brackets the true value; 2200 bits hold the sum of any
    // two doubles exactly.
    mpfr_t a, down, up, low, high;
    mpfr_inits2(300, a, down, up, nullptr);
    mpfr_inits2(2200, low, high, nullptr);
    mpfr_set_d(a, x, MPFR_RNDN);
    mpfr_sin(down, a, MPFR_RNDD);
    mpfr_sin(up, a, MPFR_RNDU);
    mpfr_set_d(low, hi, MPFR_RNDN);
    mpfr_add_d(low, low, lo_minus, MPFR_RNDN);
    mpfr_set_d(high, hi, MPFR_RNDN);
    mpfr_add_d(high, high, lo_plus, MPFR_RNDN);
    bool within = mpfr_lessequal_p(low, down) && mpfr_lessequal_p(up, high);
    mpfr_clears(a, down, up, low, high, nullptr);
    return within;
}

}  // namespace oracle
