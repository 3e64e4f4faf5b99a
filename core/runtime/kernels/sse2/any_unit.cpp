// The SSE2 few-units search: simd/any_unit_simd.inl at 8 units a step.

#include "core/runtime/kernels/any_unit.h"

#include <immintrin.h>

namespace ov::kernels::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"

namespace {
inline int64_t ShortRange(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n)
{
    return ov::kernels::scalar::FindAnyUnit(text, from, end, units, n);
}
}  // namespace

#include "core/runtime/kernels/simd/any_unit_simd.inl"
}  // namespace ov::kernels::sse2
