#include "core/runtime/memory/new_array.h"

#include "core/runtime/platform/no_memory.h"

#include <cstddef>
#include <new>

namespace ov {

template <class T>
T* NewArrayNoThrow(int64_t n)
{
    // No array of the core comes near 2^40 bytes (a line holds at most 2^26 units); a
    // larger request is a size gone wrong and is refused without asking the allocator,
    // which under the sanitizers would stop the process instead of answering null.
    constexpr uint64_t MostBytes = (uint64_t(1) << 40) - (uint64_t(1) << 20);
    if (n < 0 || uint64_t(n) > MostBytes / sizeof(T))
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
