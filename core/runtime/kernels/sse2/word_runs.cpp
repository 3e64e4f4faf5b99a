// The SSE2 word count: simd/word_runs_simd.inl at 8 units a step.

#include "core/runtime/kernels/word_runs.h"

#include <immintrin.h>

namespace ov::kernels::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
#include "core/runtime/kernels/simd/word_runs_simd.inl"
}  // namespace ov::kernels::sse2
