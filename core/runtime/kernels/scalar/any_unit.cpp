// The few-units search, one unit at a time.

#include "core/runtime/kernels/any_unit.h"

namespace ov::kernels::scalar {

int64_t FindAnyUnit(const char16_t* text, int64_t from, int64_t end, const char16_t* units, size_t n)
{
    for (int64_t i = from; i < end; ++i)
        for (size_t k = 0; k < n; ++k)
            if (text[i] == units[k])
                return i;
    return end;
}

}  // namespace ov::kernels::scalar
