// The whole-word test of a match.

#include "core/search/whole_word.h"

#include "core/runtime/host/core_globals.h"

namespace ov {

bool IsWordUnit(char16_t c, const char16_t* extra)
{
    if (c == 0)
        return false;
    if (extra)
        for (const char16_t* p = extra; *p; ++p)
            if (*p == c)
                return true;
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_')
        return true;
    // Both halves of a surrogate pair lie above U+0080, so a character outside the BMP counts as
    // word units on either side of a match.
    return c >= 0x80 && c != 0x3000;
}

bool FastViewIsWord(const char16_t* match, const char16_t* before, int64_t length, const char16_t* extra,
                    const char16_t* end)
{
    // An empty match passes here, before match[0] or match[length - 1] could be read.
    if (length == 0)
        return true;
    // An edge fails only when the units on both sides of it are word units: "cat" in "concat"
    // fails on 'n' and 'c', while "-x" after 'a' passes this edge.
    if (before && *before != 0 && IsWordUnit(*before, extra) && IsWordUnit(match[0], extra))
        return false;
    const char16_t* after = match + length;
    // The comparison with end must come first, since after may point just past the text.
    if (after >= end || *after == 0)
        return true;
    return !(IsWordUnit(*after, extra) && IsWordUnit(match[length - 1], extra));
}

bool IsWholeWordByType(const char16_t* match, int64_t length, const char16_t* before, const char16_t* after)
{
    if (length <= 0)
        return true;
    if (before && g_abBasicWordType[*before] == 0 && g_abBasicWordType[match[0]] == 0)
        return false;
    return !(after && g_abBasicWordType[*after] == 0 && g_abBasicWordType[match[length - 1]] == 0);
}

}  // namespace ov
