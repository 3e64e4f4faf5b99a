// Regular-expression and fuzzy matches inside a free-standing string: the whole-string
// match and the first match from a start position with its groups, each with an optional
// replacement. The pattern is compiled for each call and freed before it returns.

#include "core/document/doc_core.h"

#include "core/runtime/config/host_fuzzy.h"
#include "core/search/find_regex.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/runtime/host/regex/regex.h"
#include "core/search/replace_template.h"
#include "core/search/whole_word.h"

#include <memory>
#include <string>

namespace {

constexpr uint64_t FindFuzzy = uint64_t(1) << 48;
constexpr int ResultMissing = -1;
constexpr int ResultBadPattern = -21;

struct CRegexDeleter {
    void operator()(CRegex* regex) const { DeleteRegexHost(regex); }
};
using CRegexPtr = std::unique_ptr<CRegex, CRegexDeleter>;

/// The pattern compiled by the host's string factory; null when it does not compile.
CRegexPtr NewRegexStringHost(uint64_t flags, const char16_t* find)
{
    uint32_t status = 0;
    return CRegexPtr(ov::NewRegexString(flags, find, status));
}

/// The replacement for the regex's last match (position and flag are the expansion's
/// placeholders' context).
bool UnescapeReplaceStringHost(const CRegex& regex, const char16_t* replace, CPointU /*pos*/, bool /*flag*/,
                               std::u16string& out)
{
    return ExpandReplaceString(out, &regex, replace, true, nullptr, nullptr);
}

bool Missing(const char16_t* find, const char16_t* text)
{
    return !find || !text || !find[0];
}

/// Searches [start, end) from pos for a match that passes the regex's whole-word test
/// (the unit before a match comes from the whole text); the match start or null. A subject
/// longer than the engine's window is searched in slices; one the expression cannot search
/// answers null with tooLong set. The region's offsets count from the regex's subject start.
const char16_t* SearchWholeWords(CRegex& regex, const char16_t* text, const char16_t* start, const char16_t* end,
                                 int& length, bool& tooLong)
{
    const char16_t* pos = start;
    for (;;) {
        int offset = 0;
        bool failed = false;
        if (!ov::RegexSearchInText(regex, start, end, pos, &failed, &tooLong) ||
            !ov::RegexGroup(regex, 0, offset, length))
            return nullptr;
        const char16_t* begin = static_cast<const char16_t*>(regex.m_u16.m_pStart) + offset;
        if (!regex.m_u16.m_bWholeWord ||
            IsWholeWordMatch(begin, begin > text ? begin - 1 : nullptr, length, regex.m_u16.m_sAlnum.c_str(), end))
            return begin;
        const char16_t* matchEnd = begin + length;
        pos = matchEnd == pos ? matchEnd + 1 : matchEnd;
        if (pos >= end)
            return nullptr;
    }
}

}  // namespace

int CDocCore::MatchRegexInString(uint64_t flags, const char16_t* find, const char16_t* text, const char16_t* replace,
                                 std::u16string* result, CPointU pos, bool flag) const
{
    if (Missing(find, text))
        return ResultMissing;
    const std::u16string_view whole(text);
    if (flags & FindFuzzy)
        return g_HostFuzzy.IsFuzzyMatched(whole, find, (flags & ovFindReplaceCase) != 0,
                                          (flags & ovFindReplaceOnlyWord) != 0) > 0
                   ? 1
                   : 0;
    CRegexPtr regex = NewRegexStringHost(flags, find);
    if (!regex)
        return ResultBadPattern;
    // Past the engine's window: no bounded match takes the whole text; without a bound, unknown.
    if (const int road = ov::RegexWholeMatchNeedsEngine(*regex, int64_t(whole.size())); road != 1)
        return road;
    const char16_t* end = text + whole.size();
    int start = 0, length = 0;
    if (!ov::RegexSearch(*regex, text, end, text, true) || !ov::RegexGroup(*regex, 0, start, length) ||
        size_t(length) != whole.size())
        return 0;
    if (replace && result) {
        std::u16string out;
        if (!UnescapeReplaceStringHost(*regex, replace, pos, flag, out))
            return ResultBadPattern;
        *result = std::move(out);
    }
    return 1;
}

int CDocCore::FindRegexInString(uint64_t flags, const char16_t* find, const char16_t* text, const char16_t* from,
                                int groups, CRegexStringMatch* match, const char16_t* replace, std::u16string* result,
                                CPointU pos, bool flag) const
{
    if (Missing(find, text))
        return ResultMissing;
    const char16_t* end = text + std::char_traits<char16_t>::length(text);
    const char16_t* start = from ? from : text;
    if (start < text || start > end)
        return 0;
    std::vector<std::pair<int32_t, int32_t>> found;
    if (flags & FindFuzzy) {
        CFuzzyFind fuzzy;
        if (!g_HostFuzzy.SetFind(&fuzzy, find, int64_t(std::char_traits<char16_t>::length(find)),
                                 (flags & ovFindReplaceCase) != 0))
            return 0;
        int length = 0;
        const char16_t* m = FuzzyFindInString(g_HostFuzzy, start, text, end, fuzzy, &length, flags);
        if (!m)
            return 0;
        if (groups > 0)
            found.emplace_back(int32_t(m - text), int32_t(m - text + length));
        if (replace && result)
            *result = replace;
        if (match)
            *match = CRegexStringMatch{m, m + length, m + length, std::move(found)};
        return 1;
    }
    CRegexPtr regex = NewRegexStringHost(flags, find);
    if (!regex)
        return ResultBadPattern;
    int length = 0;
    bool tooLong = false;
    const char16_t* m = SearchWholeWords(*regex, text, start, end, length, tooLong);
    if (!m)
        return tooLong ? ov::WholeMatchTooLong : 0;
    if (replace && result) {
        std::u16string out;
        if (!UnescapeReplaceStringHost(*regex, replace, pos, flag, out))
            return ResultBadPattern;
        *result = std::move(out);
    }
    const int32_t base = int32_t(static_cast<const char16_t*>(regex->m_u16.m_pStart) - text);
    // Every group that took part is told, up to the first that did not: an empty match, or
    // an empty group, at the very start of the searched part too (the match was found).
    for (int g = 0; g < groups; ++g) {
        int offset = 0, n = 0;
        if (!ov::RegexGroup(*regex, g, offset, n))
            break;
        found.emplace_back(base + offset, base + offset + n);
    }
    if (match)
        *match = CRegexStringMatch{m, m + length, m + length, std::move(found)};
    return 1;
}
