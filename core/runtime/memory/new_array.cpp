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
    // Without the core's new-handler a failing allocation throws; it never leaves here.
    auto make = [&] {
        try {
            array = new T[size_t(n)];
        } catch (const std::bad_alloc&) {
            array = nullptr;
        }
    };
    if (!CallCatchNoMemory(make))
        return nullptr;
    return array;
}

template char16_t* NewArrayNoThrow<char16_t>(int64_t n);
template char* NewArrayNoThrow<char>(int64_t n);

}  // namespace ov
