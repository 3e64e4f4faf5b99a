/*
 * Measures the UTF-8 size first, then converts into a string of exactly that size.
 */
#include "core/document/edit/to_utf8_string.h"

#include "core/runtime/host/codepage/detail/codecs.h"

std::string ToUtf8String(const char16_t* text, long count)
{
    // A negative count would become a huge length in the size_t casts below.
    if (!text || count <= 0)
        return {};
    const int64_t bytes = ov::cp::Utf16ToUtf8(text, size_t(count), nullptr, 0);
    if (bytes <= 0)
        return {};
    std::string out(size_t(bytes), '\0');
    ov::cp::Utf16ToUtf8(text, size_t(count), reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}
