#include "integration/integrands.h"

double f(double x, std::int32_t k)
{
    switch (k) {
    case 1:
        return integrands::x_exp_minus_x(x);
    case 2:
        return integrands::four_over_square_plus_one(x);
    case 3:
        return integrands::square_minus_two(x);
    case 4:
        return integrands::x_sin_x(x);
    case 5:
        return integrands::normal_density_times_ten(x);
    default:
        return 0.0;
    }
}
