// The vector units the integrator's own loops are built for, and the path a pass may take on this processor.
#pragma once

#include "crmath/crmath.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// The AVX2 and AVX-512 forms are compiled, each for its own unit, on 64- and 32-bit x86; which one
// runs is chosen by the pass's path, never one the batch forms lack (usable below: a 32-bit build
// has no AVX-512 batch path). Their lanes are __m256d and __m512d, on
// which the arithmetic operators act lane by lane, each lane rounding as double does.
#define SIMPSON_X86_LANES 1
#include <immintrin.h>
#endif

namespace simpson::detail {

// Returns the widest path this processor runs that is no wider than p: a forced path that the
// processor lacks must not reach the integrator's own instructions of that unit.
inline vector_math::Path usable(vector_math::Path p)
{
    while (p != vector_math::Path::scalar && !vector_math::supported(p))
        p = static_cast<vector_math::Path>(static_cast<int>(p) - 1);
    return p;
}

}  // namespace simpson::detail
