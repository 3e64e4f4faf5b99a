#pragma once
// 64-bit FNV-1a of a byte range: the byte-at-a-time reference and the form the sync uses.

#include <cstddef>
#include <cstdint>

namespace ov::sync_detail {

inline constexpr uint64_t Fnv1aBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t Fnv1aPrime = 0x100000001b3ull;

/// The definition: for each byte, XOR it in, then multiply by the prime modulo 2^64.
uint64_t Fnv1aReference(const unsigned char* data, std::size_t length);

/// The same value, computed faster on long ranges.
uint64_t Fnv1a(const unsigned char* data, std::size_t length);

}  // namespace ov::sync_detail
