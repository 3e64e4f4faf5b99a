// The blank kernels of the trimming and unindent conversions: a blank is a tab, a space
// or an ideographic space (U+3000), nothing else.

#include "core/runtime/kernels/scalar/scalar_kernels.h"

#include <cstring>

namespace ov::scalar {

namespace {

// Cuts blanks from one end of the range [begin, end) and copies the rest to dst. The trims take
// their cut from the two skips, while the unindent counts columns itself. When there is nothing to
// cut they return false and leave dst and length untouched, so a caller must test the result
// before reading either.
bool IsBlank(char16_t c)
{
    return c == u'\t' || c == u' ' || c == u'\u3000';
}

}  // namespace

const char16_t* SkipBlanksBack(const char16_t* begin, const char16_t* end)
{
    while (end > begin && IsBlank(end[-1]))
        --end;
    return end;
}

const char16_t* SkipBlanks(const char16_t* begin, const char16_t* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    return begin;
}

bool TrimRightBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long, int32_t* length)
{
    const char16_t* kept = SkipBlanksBack(begin, end);
    if (kept == end)
        return false;
    // memmove lets dst overlap the source. A range of blanks only gives length 0 and still returns
    // true.
    std::memmove(dst, begin, size_t(kept - begin) * sizeof(char16_t));
    *length = int32_t(kept - begin);
    return true;
}

bool TrimLeftBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long, int32_t* length)
{
    const char16_t* from = SkipBlanks(begin, end);
    if (from == begin)
        return false;
    std::memmove(dst, from, size_t(end - from) * sizeof(char16_t));
    *length = int32_t(end - from);
    return true;
}

bool UnindentBlanks(const char16_t* begin, const char16_t* end, char16_t* dst, long, int32_t* length, int32_t width)
{
    if (width < 1)
        return false;
    const uint32_t w = uint32_t(width);
    uint32_t column = 0;
    const char16_t* p = begin;
    while (p < end && column < w) {
        // A tab goes to the next multiple of w: with w 4, a space and a tab reach column 4, not 5.
        // A wide blank can overshoot: with w 3, two of them end at column 4 and both are cut.
        if (*p == u'\t')
            column = (column / w + 1) * w;
        else if (*p == u'\u3000')
            column += 2;
        else if (*p == u' ')
            column += 1;
        else
            break;
        ++p;
    }
    if (p == begin)
        return false;
    std::memmove(dst, p, size_t(end - p) * sizeof(char16_t));
    *length = int32_t(end - p);
    return true;
}

}  // namespace ov::scalar
