#pragma once
// NewArrayNoThrow: an array allocation that answers null instead of escaping when memory
// runs out, for buffers whose size a user's text decides.

#include <cstdint>

namespace ov {

/// A new array of n default-initialised elements (free it with delete[]), made inside an
/// out-of-memory scope: null when memory ran out, and null for a negative n or one of
/// 2^40 bytes or more (no array of the core is that large). Instantiated for char16_t and
/// char.
template <class T>
T* NewArrayNoThrow(int64_t n);

extern template char16_t* NewArrayNoThrow<char16_t>(int64_t n);
extern template char* NewArrayNoThrow<char>(int64_t n);

}  // namespace ov
