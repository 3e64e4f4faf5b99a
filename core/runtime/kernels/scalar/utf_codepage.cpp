// The ASCII-safe byte-encoding writer: copies the leading ASCII units and leaves the rest to
// the code-page converter. Kept apart so that the UTF kernels do not pull in the converters.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include "core/runtime/host/codepage/code_page.h"

#include <climits>

namespace ov::scalar {

long WideCharToMultiByteAsciiSafe(unsigned codePage, unsigned flags, const char16_t* src, long count,
                                  char* dst, long dstCapacity, int* usedDefault)
{
    long prefix = 0;
    while (prefix < count && src[prefix] < 0x80) {
        if (dst)
            dst[prefix] = char(src[prefix]);
        ++prefix;
    }
    if (prefix == count)
        return count;
    const long rest = count - prefix;
    if (rest > INT_MAX)
        return 0;
    long cap = 0;
    if (dst) {
        cap = dstCapacity - prefix;
        cap = cap < 0 ? 0 : cap > INT_MAX ? INT_MAX : cap;
        if (cap == 0)
            return 0;  // no room left: a zero capacity would only measure
    }
    bool replaced = false;
    const int n = ov::Utf16ToMultiByte(codePage, flags, src + prefix, int(rest), dst ? dst + prefix : nullptr,
                                       int(cap), usedDefault ? &replaced : nullptr);
    if (usedDefault)
        *usedDefault = replaced ? 1 : 0;
    return n > 0 ? prefix + n : 0;
}

} // namespace ov::scalar
