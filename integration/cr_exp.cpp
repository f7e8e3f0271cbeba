#include "integration/integration.h"

#include <cmath>

// Placeholder until the correctly rounded version lands.
double cr_exp(double x)
{
    return std::exp(x);
}
