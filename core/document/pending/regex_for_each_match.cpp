// Stand-in for the colouring's match loop until syntax colouring lands (it owns it).

#include "core/document/pending/regex_for_each_match.h"

#include "core/runtime/host/regex/regex.h"
#include "core/search/whole_word.h"

// Walks a regex over one text window, turns each match's offsets back into pointers from the
// window's start, and lets the callback end the walk early.
bool RegexForEachMatch(CRegex* regex, PFN_REGEX_MATCH callback, void* context, const char16_t* p,
                       const char16_t* q, unsigned flags, const char16_t* r, const char16_t* s, bool /*limit*/)
{
    if (!regex || !callback)
        return true;
    const char16_t* first = (flags & 1) ? r : p;
    const char16_t* last = (flags & 2) ? s : q;
    const char16_t* from = first;
    const char16_t *prevBegin = nullptr, *prevEnd = nullptr;
    while (from <= last) {
        int start = 0, length = 0;
        if (!ov::RegexSearch(*regex, first, last, from, false) || !ov::RegexGroup(*regex, 0, start, length))
            break;
        const char16_t* begin = first + start;
        const char16_t* end = begin + length;
        // An empty match ahead of from is found twice: a search from 2 finds 5 to 5, the next
        // starts at 5 and finds it again. This test drops the repeat.
        if (begin != prevBegin || end != prevEnd) {
            const bool word = !regex->m_u16.m_bWholeWord ||
                              IsWholeWordMatch(begin, begin > p ? begin - 1 : nullptr, length,
                                               regex->m_u16.m_sAlnum.c_str(), last);
            if (word && !callback(context, begin, end))
                break;
        }
        prevBegin = begin;
        prevEnd = end;
        if (end >= last)
            break;
        // Without the extra unit an empty match at from would be found forever; end is below last
        // here, so from cannot pass last.
        from = end == from ? end + 1 : end;
    }
    return true;
}
