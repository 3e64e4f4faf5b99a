// 64-bit FNV-1a of a byte range, one byte at a time: the reference of its slot.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

namespace ov::scalar {

uint64_t Fnv1a64(const unsigned char* data, unsigned long length)
{
    uint64_t hash = Fnv1aBasis;
    for (unsigned long i = 0; i < length; ++i) {
        hash ^= data[i];
        hash *= Fnv1aPrime;
    }
    return hash;
}

} // namespace ov::scalar
