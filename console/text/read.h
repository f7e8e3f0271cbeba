// Owns the readers of the dialogue's answers: an integer ("%d") and a real ("%lf") from the input stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/text/in_stream.h"
#include "console/text/scan.h"

// read_int when the pending text does not hold the whole number: reads across refills.
int read_int_long(InStream& in, std::int32_t& k);

// Reads an integer ("%d"): 1 stored, 0 rejected, -1 end of input. k is written only on 1. The
// common answer, already pending in full, is read in place here; anything else, across refills.
inline int read_int(InStream& in, std::int32_t& k)
{
    std::uint32_t v = 0;
    if (std::size_t length = scan_short_int(in.pending(), in.pending_size(), v)) {
        in.consume(length);
        k = static_cast<std::int32_t>(v);
        return 1;
    }
    return read_int_long(in, k);
}

// Reads a real ("%lf"): 1 stored, 0 rejected, -1 end of input. x is written only on 1.
int read_real(InStream& in, double& x);
