#include "core/document/colour/regex_for_each_match.h"

#include "core/runtime/host/regex/regex.h"
#include "core/runtime/host/regex/regex_subject.h"
#include "core/search/find_regex.h"
#include "core/search/whole_word.h"

namespace {

bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/// One character on from at (a surrogate pair counts as one), not past last.
const char16_t* NextChar(const char16_t* at, const char16_t* last)
{
    if (at + 1 < last && IsHighSurrogate(at[0]) && IsLowSurrogate(at[1]))
        return at + 2;
    return at + 1;
}

}  // namespace

bool RegexForEachMatch(CRegex* regex, PFN_REGEX_MATCH callback, void* context, const char16_t* p,
                       const char16_t* q, unsigned flags, const char16_t* r, const char16_t* s, bool extend,
                       bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    if (!regex || !callback || !p || !q)
        return true;
    if (flags & 1)
        r = p;
    if (flags & 2)
        s = q;
    const char16_t* first = extend ? p : r;
    const char16_t* last = extend ? q : s;
    if (!first || !last || first < p || last > q)
        return true;
    const char16_t* from = first;
    const char16_t* prevBegin = nullptr;
    const char16_t* prevEnd = nullptr;
    const bool wholeWord = regex->m_u16.m_bWholeWord;
    const char16_t* extra = regex->m_u16.m_sAlnum.empty() ? nullptr : regex->m_u16.m_sAlnum.c_str();
    // A search may start at the limit itself once the loop has stepped there (after an empty
    // match one character before it, x* over "ab" matches three times), and an empty subject
    // (an empty line) is searched once. A region that is empty from its start in a subject
    // that is not empty is not searched.
    const bool emptySubject = p == q;
    // The searches below read one copy of the subject (lone high surrogates stood in for).
    const ov::CRegexSubjectScope scope(*regex, p, q);
    if (scope.NoMemory())
        return false;
    while (from < last || (from == last && (from != first || emptySubject))) {
        bool failed = false;
        // A line longer than the engine's window is searched in slices (or not at all: failed).
        if (!ov::RegexSearchInText(*regex, p, last, from, &failed, tooLong)) {
            if (failed)
                return false;
            break;
        }
        int start = 0;
        int length = 0;
        if (!ov::RegexGroup(*regex, 0, start, length))
            break;
        const char16_t* begin = static_cast<const char16_t*>(regex->m_u16.m_pStart) + start;
        const char16_t* end = begin + length;
        if (begin != prevBegin || end != prevEnd) {
            const bool word = !wholeWord || IsWholeWordAt(begin, begin > p ? begin - 1 : nullptr, length, extra, q);
            if (word && !callback(context, begin, end))
                break;
        }
        prevBegin = begin;
        prevEnd = end;
        if (end >= last)
            break;
        from = end == from ? NextChar(from, last) : end;
    }
    return true;
}
