// The AVX2 path's exp entry points (see crmath/vector/avx2_unit.inc).
#define SIMPSON_BATCH_EXP 1
#define SIMPSON_BATCH_SIN 0
#include "crmath/vector/avx2_unit.inc"
