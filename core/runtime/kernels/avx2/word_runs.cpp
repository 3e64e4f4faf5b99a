// The AVX2 word count: simd/word_runs_simd.inl at 16 units a step.

#include "core/runtime/kernels/word_runs.h"

#include <immintrin.h>

namespace ov::kernels::avx2 {
#include "core/runtime/kernels/avx2/vector_ops.inl"
#include "core/runtime/kernels/simd/word_runs_simd.inl"
}  // namespace ov::kernels::avx2
