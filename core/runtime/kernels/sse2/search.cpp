// SSE2 finders, counters and substring searches: the shared algorithm of
// simd/search_simd.inl at 128 bits (16 bytes, 8 units) per step, and the UTF-16 unit finder,
// which the AVX2 table uses as well (32-byte steps gained nothing measurable on it).

#include "core/runtime/kernels/sse2/sse2_kernels.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <immintrin.h>

namespace ov::sse2 {
#include "core/runtime/kernels/sse2/vector_ops.inl"
#include "core/runtime/kernels/simd/search_simd.inl"

const char16_t* wmemchr_fast(const char16_t* p, char16_t ch, unsigned long count)
{
    return long(count) > 0 ? FindUnit(p, ch, long(count)) : nullptr;
}

} // namespace ov::sse2
