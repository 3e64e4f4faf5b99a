// The AVX2 column filter of batch finds: simd/multi_column_simd.inl at 16 units a step.

#include "core/runtime/kernels/multi_column.h"

#include <immintrin.h>

#include <algorithm>

namespace ov::kernels::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
#include "core/runtime/kernels/simd/multi_column_simd.inl"
}  // namespace ov::kernels::avx2
