// UTF-16 strings from UTF-8 bytes.

#include "core/runtime/kernels/utf8_string.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <new>

namespace ov {

std::u16string Utf8ToU16String(const char* src, long len)
{
    if (len <= 0)
        return {};
    std::u16string s;
    try {
        s.resize(size_t(len));  // never more units than bytes
    } catch (const std::bad_alloc&) {
        RaiseNoMemory();
    }
    s.resize(size_t(::Utf8ToUtf16_fast(src, len, s.data(), len)));
    return s;
}

} // namespace ov
