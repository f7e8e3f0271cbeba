#include <cstdio>

#include "console/output.h"

// Simple placeholder.
Fixed6 format_fixed6(double v)
{
    Fixed6 r;
    int n = std::snprintf(r.buf, sizeof r.buf, "%f", v);
    r.len = n < 0 ? 0 : static_cast<std::size_t>(n);
    return r;
}
