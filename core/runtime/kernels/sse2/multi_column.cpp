// The SSE2 column filter of batch finds: simd/multi_column_simd.inl at 8 units a step.

#include "core/runtime/kernels/multi_column.h"

#include <immintrin.h>

#include <algorithm>

namespace ov::kernels::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
#include "core/runtime/kernels/simd/multi_column_simd.inl"
}  // namespace ov::kernels::sse2
