// FastViewMatchInLine: one kind of match step per kind of large-file matcher, in the order
// several strings, number range, fuzzy pattern, regular expression, plain text.

#include "core/search/fuzzy/fast_view_match.h"

#include "core/runtime/kernels/kernel_table.h"
#include "core/search/find_regex.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/num_range_match.h"
#include "core/search/whole_word.h"

#include <climits>

namespace {

constexpr uint64_t FlagCase = 0x2;
constexpr uint64_t FlagWord = 0x40;

}  // namespace

// The first matcher kind set on m decides alone: when it finds nothing, no later kind is tried.
// Offsets count from text, not from `from`. The regular-expression branch writes its buffer and
// last-text fields into m, so concurrent calls must not share a matcher.
bool FastViewMatchInLine(ov::CFastViewMatcher& m, const char16_t* text, int64_t length, int64_t from,
                         int64_t* matchStart, int64_t* matchLength, bool atLineStart, bool atLineEnd, bool* tooLong)
{
    if (tooLong)
        *tooLong = false;
    // from == length passes, so an expression can still be tried at the very end; the plain search
    // then finds no room and returns false.
    if (from > length || from < 0 || !text)
        return false;
    const char16_t* const end = text + length;
    auto found = [&](int64_t start, int64_t len) {
        *matchStart = start;
        *matchLength = len;
        return true;
    };
    if (m.m_pMulti)
        return m.FindNextMulti(text, length, from, matchStart, matchLength);
    if (m.m_pNumRange) {
        const char16_t* match[2] = {nullptr, nullptr};
        // Equal ends pass here as an empty match, while the fuzzy branch refuses a length of 0.
        if (!FindNumRangeInString(text + from, text, end, *m.m_pNumRange, match) || !match[0] || match[1] < match[0])
            return false;
        return found(match[0] - text, match[1] - match[0]);
    }
    if (m.m_pFuzzy) {
        int len = 0;
        const char16_t* q = FuzzyFindInString(ov::FastViewFuzzy(), text + from, text, end, *m.m_pFuzzy, &len,
                                              m.m_nEffFlags & (FlagCase | FlagWord));
        if (!q || len <= 0)
            return false;
        return found(q - text, len);
    }
    if (m.m_pRegex) {
        const char16_t* subject = text;
        if (m.m_bLowerRegex) {
            // The buffer only grows, so after a longer line it holds stale units past this one;
            // the terminator and the explicit end bound the subject.
            if (m.m_lowerRegex.size() < size_t(length) + 1)
                m.m_lowerRegex.resize(size_t(length) + 1);
            MakeLowerFast(text, m.m_lowerRegex.data(), static_cast<long>(length));
            m.m_lowerRegex[size_t(length)] = 0;
            subject = m.m_lowerRegex.data();
        }
        const char16_t *ms = nullptr, *me = nullptr, *next = nullptr;
        if (!FindRegexInString(m.m_pRegex, subject, subject + length, true, &ms, &me, &next, atLineStart && from == 0,
                               atLineEnd, subject + from, subject + length, false, tooLong) ||
            !ms || !me)
            return false;
        // After lowering this points into m's own buffer, which the next lowered search overwrites
        // or reallocates.
        m.m_pLastText = subject;
        m.m_nLastLen = uint64_t(length);
        return found(ms - subject, me - ms);
    }
    // Plain text: a hit that does not stand alone as a word is passed over by one unit.
    const int64_t n = int64_t(m.m_strPattern.size());
    if (n == 0 || n > INT_MAX)
        return false;
    const bool matchCase = (m.m_nEffFlags & FlagCase) != 0;
    const bool word = (m.m_nEffFlags & FlagWord) != 0;
    const char16_t* pat = m.m_strPattern.c_str();
    const char16_t* extra = m.m_strWordChars.c_str();
    // Without match case the upper form must pair with the pattern unit for unit.
    if (!matchCase && m.m_strUpper.size() != m.m_strPattern.size())
        return false;
    // With length 10 and n 3, the last start tried is 7.
    for (int64_t pos = from; length - pos >= n;) {
        const char16_t* q = matchCase ? wmemstr(text + pos, end, pat, int(n))
                                      : wmemstr_ic(text + pos, end, pat, int(n), m.m_strUpper.c_str());
        if (!q)
            return false;
        // The unit before the hit is read even when it lies before `from`, so a search resumed
        // inside a word still sees that word's start.
        if (!word || ov::FastViewIsWord(q, q > text ? q - 1 : nullptr, n, extra, end))
            return found(q - text, n);
        // Stepping by n could skip an overlapping hit: for "a a" in "ba a a", refusing the hit at
        // 1 must leave 3 reachable, but a step of 3 would resume at 4.
        pos = q - text + 1;
    }
    return false;
}
