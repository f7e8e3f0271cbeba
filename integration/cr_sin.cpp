#include "integration/integration.h"

#include <cmath>

// Placeholder until the correctly rounded version lands.
double cr_sin(double x)
{
    return std::sin(x);
}
