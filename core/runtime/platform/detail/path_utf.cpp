// UTF conversions of paths.

#include "core/runtime/platform/detail/path_utf.h"

#include "core/runtime/kernels/scalar/scalar_kernels.h"

namespace ov::posix::detail {

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    // Every byte gives at most one UTF-16 unit.
    std::u16string out(utf8.size(), u'\0');
    auto size = static_cast<long>(utf8.size());
    out.resize(static_cast<std::size_t>(ov::scalar::Utf8ToUtf16_fast(utf8.data(), size, out.data(), size)));
    return out;
}

std::size_t Utf8PrefixBytes(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes) return utf8.size();
    std::size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
    return n;
}

}  // namespace ov::posix::detail
