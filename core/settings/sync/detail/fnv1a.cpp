/*
 * Hashes the bytes in order, starting from the basis; an empty range returns the basis itself and
 * data is not read.
 */
#include "core/settings/sync/detail/fnv1a.h"

namespace ov::sync_detail {

uint64_t Fnv1aReference(const unsigned char* data, std::size_t length)
{
    uint64_t hash = Fnv1aBasis;
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= data[i];
        hash *= Fnv1aPrime;
    }
    return hash;
}

uint64_t Fnv1a(const unsigned char* data, std::size_t length)
{
    return Fnv1aReference(data, length);
}

}  // namespace ov::sync_detail
