#include "crmath/vector/avx2_batches.h"

#include "crmath/crmath.h"
#include "crmath/target.h"
#include "crmath/vector/kernel_tables.h"

#include <algorithm>
#include <array>
#include <cstdint>

// The AVX2 path (4 lanes, masks as all-ones lanes), in a file of its own so that the build can
// schedule its code apart from the other paths' (crmath/CMakeLists.txt). Like vector_math.cpp's
// AVX-512 code, every function here is built for its instruction set by gnu::target, and no
// inline function shared with plain code is compiled for a wider unit: the lane operations,
// kernels and batch driver live in this namespace, which plain code never enters.

#if defined(SIMPSON_TARGET_X86)

#include <immintrin.h>

namespace vector_math::avx2 {

// The kernels read the tables unqualified.
using namespace vector_tables;

#include "crmath/vector/lanes_avx2.inc"
#include "crmath/vector/kernels.inc"
#include "crmath/vector/batch.inc"

#undef SIMPSON_LANE_OP
#undef SIMPSON_VECTOR_TARGET

}  // namespace vector_math::avx2

#endif  // SIMPSON_TARGET_X86
