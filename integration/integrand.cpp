#include "integration/integrands.h"

double f(double x, std::int32_t k)
{
    return integrands::numbered(k) ? integrands::table[k - 1](x) : 0.0;
}
