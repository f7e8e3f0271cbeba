/*
 * Evaluates one numbered formula at a point.
 */
#include "integration/integration.h"
#include "integration/integrands.h"

double f(double x, std::int32_t k)
{
    // Unchecked, with_integrand would run any other k as 5.
    if (!integrands::numbered(k))
        return 0.0;
    return integrands::with_integrand(k, [x](auto c) { return integrands::value<decltype(c)::value>(x); });
}
