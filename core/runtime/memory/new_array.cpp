#include "core/runtime/memory/new_array.h"

#include "core/runtime/platform/no_memory.h"

#include <cstddef>
#include <limits>
#include <new>

namespace ov {

template <class T>
T* NewArrayNoThrow(int64_t n)
{
    if (n < 0 || uint64_t(n) > std::numeric_limits<size_t>::max() / sizeof(T) / 2)
        return nullptr;
    T* array = nullptr;
    // The no-throw form answers null where no new-handler is installed (and under the
    // sanitizers); the core's handler escapes to the scope instead.
    auto make = [&] { array = new (std::nothrow) T[size_t(n)]; };
    if (!CallCatchNoMemory(make))
        return nullptr;
    return array;
}

template char16_t* NewArrayNoThrow<char16_t>(int64_t n);
template char* NewArrayNoThrow<char>(int64_t n);

}  // namespace ov
