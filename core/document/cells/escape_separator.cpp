#include "core/document/cells/escape_separator.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes into dst while room is left; once something had to be left out nothing more is
// written, so the text never ends in half an escape.
struct CBoundedOut {
    char16_t* dst;
    size_t capacity;
    size_t used = 0;
    bool cut = false;

    void Put(const char16_t* p, size_t n)
    {
        if (cut || n == 0)
            return;
        const size_t room = capacity - 1 - used;
        const size_t take = std::min(n, room);
        std::memcpy(dst + used, p, take * sizeof(char16_t));
        used += take;
        cut = take < n;
    }
    void PutEscape()
    {
        if (cut)
            return;
        if (capacity - 1 - used < 2) {
            cut = true;
            return;
        }
        dst[used++] = u'\\';
    }
};

size_t Length(const char16_t* s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Whether s starts with the sepLen units of separator, read unit by unit so that a source
// shorter than the separator is never read past its terminating zero.
bool StartsWith(const char16_t* s, const char16_t* separator, size_t sepLen)
{
    for (size_t k = 0; k < sepLen; ++k) {
        if (s[k] != separator[k])
            return false;  // also stops at s's zero, which no separator unit equals
    }
    return true;
}

}  // namespace

ov::HRESULT EscapeSeparatorString(char16_t* dst, size_t capacity, const char16_t* src, size_t srcLength,
                                  const char16_t* separator)
{
    (void)srcLength;
    if (!dst || capacity == 0)
        return ov::E_FAIL;
    dst[0] = 0;
    if (!separator || !src || !*src)
        return ov::S_OK;
    const size_t sepLen = Length(separator);
    CBoundedOut out{dst, capacity};
    size_t last = 0, i = 0;
    while (src[i]) {
        if (sepLen != 0 && StartsWith(src + i, separator, sepLen)) {
            out.Put(src + last, i - last);
            out.PutEscape();
            last = i;
            i += sepLen;
        } else if (src[i] == u'\\') {
            out.Put(src + last, i - last);
            out.PutEscape();
            last = i;
            ++i;
        } else {
            ++i;
        }
    }
    out.Put(src + last, i - last);
    dst[out.used] = 0;
    return out.cut ? ov::E_FAIL : ov::S_OK;
}
