// UTF-16 strings from UTF-8 bytes.

#include "core/runtime/kernels/utf8_string.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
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

long Utf8ToUtf16Count(const char* src, long len)
{
    if (len <= 0)
        return 0;
    // The byte count of the length kernel equals the converter's output only for
    // well-formed text; anything else is walked with the converter's own step.
    const char* bad = nullptr;
    if (::CheckUtf8(src, len, &bad) != 0 || !bad)
        return ::Utf8ToUtf16Len(src, len);
    // The walk starts at the character that holds the first bad byte (the check may name a
    // byte after its lead): every byte before that character belongs to a whole, valid one.
    auto at = [](const char* p) { return static_cast<unsigned char>(*p); };
    while (bad > src && (at(bad - 1) & 0xC0) == 0x80)
        --bad;
    if (bad > src && at(bad - 1) >= 0xC0)
        --bad;
    const long good = long(bad - src);
    return ::Utf8ToUtf16Len(src, good) + ov::scalar::Utf8ToUtf16Units(bad, len - good);
}

} // namespace ov
