// The AVX2 path's sine entry points (see crmath/vector/avx2_unit.inc).
#define SIMPSON_BATCH_EXP 0
#define SIMPSON_BATCH_SIN 1
#include "crmath/vector/avx2_unit.inc"
