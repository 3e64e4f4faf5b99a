// The match lists of the filter: where the compiled filter items (or the multi-string
// lists) match inside one line, as (pointer into the line's text, length) pairs, every
// match or the first of each item; whole-string items match their whole scope only. The
// extraction of filter matches builds its lines from these lists.

#include "core/document/doc_core.h"
#include "core/document/colour/find_matchers.h"
#include "core/document/colour/regex_for_each_match.h"
#include "core/document/filter/filter_matches.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_units.h"
#include "core/search/fuzzy/fuzzy_find.h"
#include "core/search/multi/find_simple.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace {

/// Bits a whole-string expression is compiled with: match case, whole word, the engine.
constexpr uint64_t WholeRegexBits = ovFindReplaceCase | ovFindReplaceOnlyWord | (uint64_t(1) << 33) |
                                    (uint64_t(1) << 34);
/// A whole-string expression runs over its lower-cased scope.
constexpr uint64_t WholeRegexOnLower = uint64_t(1) << 61;

bool NonWord(char16_t c)
{
    return g_abBasicWordType[c] != 0;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool SameUnits(const char16_t* a, const char16_t* b, size_t n)
{
    return std::memcmp(a, b, n * sizeof(char16_t)) == 0;
}

/// Plain and whole-word matches of one text: candidates at positions of [from, to) of the
/// copy, compared in cmp (the copy or the line's text at the same offsets).
template <bool Word>
void ListPlain(const char16_t* lower, const char16_t* cmpBase, const char16_t* from, const char16_t* to,
               const char16_t* text, int32_t length, const std::u16string& find, CFilterMatchList* list, bool all)
{
    const int32_t n = int32_t(find.size());
    if (n <= 0 || from >= to)
        return;
    const ptrdiff_t lineLeft = lower + length - from;
    if (lineLeft < n)
        return;
    // The last start from which the text still fits in the line.
    const char16_t* last = std::min(to - 1, lower + length - n);
    const char16_t* x = from;
    auto cmpAt = [&](const char16_t* p) { return cmpBase + (p - lower); };
    while (x <= last) {
        const char16_t* hit = wmemstr(cmpAt(x), cmpAt(last) + n, find.data(), n);
        if (!hit)
            return;
        const char16_t* p = lower + (hit - cmpBase);
        // As every find road: no match begins or ends between the halves of a pair.
        if (ov::SplitsPair(text, length, p - lower, n)) {
            x = p + 1;
            continue;
        }
        if constexpr (Word) {
            const char16_t* c = cmpAt(p);
            const bool start = p == from || NonWord(c[-1]) || NonWord(c[0]);
            const bool end = p + n >= lower + length || NonWord(c[n]) || NonWord(c[n - 1]);
            if (!start || !end) {
                x = p + 1;
                continue;
            }
        }
        list->emplace_back(text + (p - lower), unsigned(n));
        if (!all)
            return;
        x = p + n;
    }
}

struct CListContext {
    CFilterMatchList* list;
    bool all;
};

/// Lists a non-empty match; an empty one ends the item's matches on the line.
bool ListMatch(void* context, const char16_t* begin, const char16_t* end)
{
    if (end <= begin)
        return false;
    auto* c = static_cast<CListContext*>(context);
    c->list->emplace_back(begin, unsigned(end - begin));
    return c->all;
}

/// The fuzzy matches of one text in [from, to) of the copy (never whole words): an exact
/// match is listed at once and the scan goes on after its last character; an inexact one is
/// the best of its run of matching positions, listed when the run ends, and the scan goes on
/// one position after the miss, so an inexact match may overlap the matches that follow it.
/// Every match covers whole characters (FuzzyTextSpan, through CFuzzySpanWalk).
void ListFuzzy(const char16_t* lower, const char16_t* from, const char16_t* to, const char16_t* text,
               const CFindHilite& copy, CFilterMatchList* list, bool all)
{
    const bool matchCase = (copy.m_nFlags & ovFindReplaceCase) != 0;
    CFuzzyFind find;
    if (!g_HostFuzzy.SetFind(&find, copy.m_strFind.data(), int64_t(copy.m_strFind.size()), matchCase))
        return;
    if (from >= to)
        return;
    const char16_t* f = text + (from - lower);
    const char16_t* t = text + (to - lower);
    std::u16string work;
    bool treated = false;
    if (ov::FuzzyTreatsText(g_HostFuzzy))
        treated = g_HostFuzzy.TreatStr(work, f, t);
    const char16_t* subject = f;
    int32_t size = int32_t(t - f);
    if (treated) {
        if (!matchCase && !work.empty())
            MakeLowerFast(work.data(), work.data(), long(work.size()));
        subject = work.data();
        size = int32_t(work.size());
    } else if (!matchCase) {
        // The scope's lower-cased copy is the copy itself.
        subject = from;
    }
    const int64_t lastStart = int64_t(size) - (int64_t(find.m_strFind.size()) - std::max(find.m_nMaxEdit, 0));
    if (lastStart < 0)
        return;
    // Lists a match and gives where the walk goes on: after the match's last character, in
    // the treated form the treated end of the characters it covers, so a second match
    // inside the same character's treated form is never listed again. Each match is mapped
    // from the start of the one before, so the line is walked about once.
    CFuzzySpanWalk spans(g_HostFuzzy, f, t, treated);
    auto report = [&](int32_t at, int32_t len) {
        int64_t s0 = at, l0 = len;
        const int64_t next = spans.Map(at, len, &s0, &l0);
        list->emplace_back(f + s0, unsigned(l0));
        return int32_t(next);
    };
    auto step = [&](int32_t p) { return p + 1 < size && IsLow(subject[p + 1]) ? p + 2 : p + 1; };
    int32_t heldPos = -1, heldDist = INT_MAX;
    int32_t pos = 0;
    while (pos < size && pos <= lastStart) {
        int dist = 0;
        const int len = FuzzyFindAtPos(&g_HostFuzzy, subject + pos, size - pos, &find, false, &dist);
        if (len > 0 && dist == 0) {
            const int32_t next = report(pos, len);
            heldPos = -1;
            heldDist = INT_MAX;
            if (!all)
                return;
            pos = std::max(next, pos + 1);
            continue;
        }
        if (len > 0) {
            if (dist < heldDist || (dist == heldDist && size_t(len) == copy.m_strFind.size())) {
                heldPos = pos;
                heldDist = dist;
            }
        } else if (heldPos >= 0) {
            report(heldPos, FuzzyFindAtPos(&g_HostFuzzy, subject + heldPos, size - heldPos, &find, false, nullptr));
            heldPos = -1;
            heldDist = INT_MAX;
            if (!all)
                return;
        }
        pos = step(pos);
    }
    if (heldPos >= 0)
        report(heldPos, FuzzyFindAtPos(&g_HostFuzzy, subject + heldPos, size - heldPos, &find, false, nullptr));
}

template <bool Word>
CFilterMatch FirstSimple(const char16_t* text, const char16_t* end, const CFindSimple* first, const CFindSimple* last)
{
    while (first != last && first->m_nFind <= 0)
        ++first;
    auto compare = [](const char16_t* a, const char16_t* b, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return a[i] < b[i] ? -1 : 1;
        return 0;
    };
    while (first != last) {
        const int32_t n = first->m_nFind;
        const CFindSimple* group =
            std::upper_bound(first, last, n, [](int32_t len, const CFindSimple& s) { return len < s.m_nFind; });
        for (const char16_t* x = text; end - x >= n; ++x) {
            const CFindSimple* found = std::lower_bound(first, group, x, [&](const CFindSimple& s, const char16_t* p) {
                return compare(s.m_pszFind, p, n) < 0;
            });
            if (found == group || compare(found->m_pszFind, x, n) != 0 || ov::SplitsPair(text, end - text, x - text, n))
                continue;
            if constexpr (Word) {
                const bool start = x == text || NonWord(x[-1]);
                const bool stop = x + n == end || NonWord(x[n]);
                if (!start || !stop)
                    continue;
            }
            return {x, unsigned(n)};
        }
        first = group;
    }
    return {nullptr, 0};
}

}  // namespace

bool FilterMatchLess(const CFilterMatch& a, const CFilterMatch& b)
{
    return a.first < b.first || (a.first == b.first && a.second < b.second);
}

CFilterMatch FindFirstSimpleMatch(const char16_t* text, const char16_t* end, const CFindSimple* first,
                                  const CFindSimple* last)
{
    return FirstSimple<false>(text, end, first, last);
}

CFilterMatch FindFirstSimpleWord(const char16_t* text, const char16_t* end, const CFindSimple* first,
                                 const CFindSimple* last)
{
    return FirstSimple<true>(text, end, first, last);
}

void CDocCore::GetFilterMatch(const char16_t* lower, const char16_t* from, const char16_t* to, const char16_t* text,
                              int32_t length, const CFindHilite* copy, CFilterMatchList* list, bool all) const
{
    if (!copy || !list || !lower || !text)
        return;
    const uint64_t flags = copy->m_nFlags;
    const bool matchCase = (flags & ovFindReplaceCase) != 0;
    const bool word = (flags & ovFindReplaceOnlyWord) != 0;
    if (flags & ovExFindFuzzy) {
        // A fuzzy match of whole words is not listed.
        if (!word)
            ListFuzzy(lower, from, to, text, *copy, list, all);
        return;
    }
    const char16_t* cmp = matchCase ? text : lower;
    if (word)
        ListPlain<true>(lower, cmp, from, to, text, length, copy->m_strFind, list, all);
    else
        ListPlain<false>(lower, cmp, from, to, text, length, copy->m_strFind, list, all);
}

bool CDocCore::GetFilterMatches(const char16_t* text, int32_t length, CLineBuf& scratch, CFilterMatchList* list,
                                bool all)
{
    const auto hold = m_Filter.m_bFilterBusy.ShareWait();
    return GetFilterMatchesHeld(text, length, scratch, list, all);
}

bool CDocCore::GetFilterMatchesHeld(const char16_t* text, int32_t length, CLineBuf& scratch, CFilterMatchList* list,
                                    bool all)
{
    const ov::filter::CLineMatcher matcher(*this);
    return matcher.List(text, length, scratch, list, all);
}

// ---- The matcher readied once for many lines ------------------------------------------------

namespace ov::filter {

struct CLineMatcher::CItem {
    const CFilterItem* item = nullptr;
    /// The working copy; escapes expanded for the items matched by their text.
    CFindHilite copy;
    std::unique_ptr<CRegex, CRegexDeleter> regex;
    std::unique_ptr<CNumRange> range;
    /// The expression no longer compiles, or the range no longer parses.
    bool bad = false;
};

CLineMatcher::CLineMatcher(CDocCore& doc) : m_doc(doc)
{
    const CFilterState& state = doc.m_Filter;
    m_bItems = !state.m_aFilterItem.empty();
    if (!m_bItems) {
        const std::vector<CFindSimple>* lists = state.m_aFilterSimple;
        m_nShortest = MinMultiItemLength(lists);
        m_nLongest = MaxMultiItemLength(lists);
        // The case-sensitive lists never read the copy.
        m_bLower = !lists[1].empty() || !lists[3].empty();
        // One text without word tests is found by the text search kernel, the same leftmost
        // matches the list scanners give.
        const size_t entries = lists[0].size() + lists[1].size() + lists[2].size() + lists[3].size();
        for (int k = 0; k < 2 && entries == 1; ++k)
            if (lists[k].size() == 1 && lists[k].front().m_nFind > 0 && lists[k].front().m_pszFind)
                m_pSingle = &lists[k].front();
        return;
    }
    m_aItems.reserve(state.m_aFilterItem.size());
    const CNumberLocale locale = doc.FrameNumberLocale();
    for (const CFilterItem& item : state.m_aFilterItem) {
        if (!TakesPart(item))
            continue;
        CItem& one = m_aItems.emplace_back();
        one.item = &item;
        one.copy = WorkingCopy(item, false);
        const uint64_t flags = one.copy.m_nFlags;
        if ((flags & ovFindWholeString) && !(flags & ovExFindNumberRange)) {
            if (flags & ovFindReplaceRegExp) {
                one.regex.reset(NewHiliteRegexHost(flags & WholeRegexBits, one.copy.m_strFind.c_str()));
                one.bad = !one.regex;
            } else {
                UnescapeCopy(one.copy);
            }
            continue;
        }
        if (flags & ovExFindNumberRange) {
            one.range = std::make_unique<CNumRange>();
            one.range->ParseStringChars(one.copy.m_strFind.c_str(), locale.m_wchDec, locale.m_wchThousand, flags);
            one.bad = !one.range->m_bValid;
            // A number is read in the lower-cased copy.
            m_bLower = true;
            continue;
        }
        if (flags & ovFindReplaceRegExp) {
            one.regex.reset(doc.NewFilterHiliteRegexHost(flags, one.copy.m_strFind.c_str()));
            one.bad = !one.regex;
            continue;
        }
        UnescapeCopy(one.copy);
        // Plain and whole-word items matching case compare the line's own text and read the
        // copy only for positions, which the line's text gives alike.
        if (!(flags & ovFindReplaceCase) || (flags & ovExFindFuzzy))
            m_bLower = true;
    }
}

CLineMatcher::~CLineMatcher() = default;

bool CLineMatcher::List(const char16_t* text, int32_t length, CLineBuf& scratch, CFilterMatchList* list,
                        bool all) const
{
    const CFilterState& state = m_doc.m_Filter;
    if (!list || !text || length < 0)
        return true;
    // The copy is made only when an item reads it; else the line's text stands for it.
    const char16_t* lower = text;
    if (m_bLower) {
        // A line too long for the copy and its margin is refused, never sized by a wrapped sum.
        const int64_t need = int64_t(length) + 64;
        if (need > INT32_MAX)
            return false;
        if (scratch.m_n < need)
            scratch.GetBuf(int(need));
        if (length > 0)
            MakeLowerFast(text, scratch.m_p, length);
        scratch.m_p[length] = 0;
        lower = scratch.m_p;
    }
    if (m_pSingle) {
        const int32_t n = m_pSingle->m_nFind;
        const char16_t* end = lower + length;
        for (const char16_t* from = lower; end - from >= n;) {
            const char16_t* hit = wmemstr(from, end, m_pSingle->m_pszFind, n);
            if (!hit)
                break;
            if (ov::SplitsPair(text, length, hit - lower, n)) {
                from = hit + 1;
                continue;
            }
            list->emplace_back(text + (hit - lower), unsigned(n));
            if (!all)
                break;
            from = hit + n;
        }
        return true;
    }
    if (!m_bItems) {
        const std::vector<CFindSimple>* lists = state.m_aFilterSimple;
        if (all) {
            if (m_nShortest == INT32_MAX)
                return true;
            for (int32_t start = 0; start <= length;) {
                CFindMultiPair hit;
                if (FindMultiNextAt(start, text, lower, length, lists, hit, m_nShortest, m_nLongest) != 0)
                    break;
                list->emplace_back(text + hit.m_nCol, unsigned(hit.m_nLen));
                start = hit.m_nCol + std::max(hit.m_nLen, 1);
            }
            return true;
        }
        auto map = [&](const CFilterMatch& m, const char16_t* base) {
            return CFilterMatch{text + (m.first - base), m.second};
        };
        const std::vector<CFindSimple>& l0 = lists[0];
        const std::vector<CFindSimple>& l1 = lists[1];
        const std::vector<CFindSimple>& l2 = lists[2];
        const std::vector<CFindSimple>& l3 = lists[3];
        CFilterMatch m = FindFirstSimpleMatch(text, text + length, l0.data(), l0.data() + l0.size());
        if (!m.first)
            m = FindFirstSimpleWord(text, text + length, l2.data(), l2.data() + l2.size());
        if (!m.first && m_bLower) {
            m = FindFirstSimpleMatch(lower, lower + length, l1.data(), l1.data() + l1.size());
            if (!m.first)
                m = FindFirstSimpleWord(lower, lower + length, l3.data(), l3.data() + l3.size());
            if (m.first)
                m = map(m, lower);
        }
        if (m.first)
            list->push_back(m);
        return true;
    }
    bool applied = true;
    std::u16string whole;
    for (const CItem& one : m_aItems) {
        const CFilterItem& item = *one.item;
        const CFilterScope scope = ScopeOf(item, text, length, m_doc.m_nCsvMode);
        if (scope.skip)
            continue;
        const char16_t* g = lower + scope.start;
        const char16_t* h = scope.toEnd ? lower + length : std::max(g, std::min(lower + length, lower + scope.end));
        const CFindHilite& copy = one.copy;
        if ((copy.m_nFlags & ovFindWholeString) && !(copy.m_nFlags & ovExFindNumberRange)) {
            const int32_t count = scope.end - scope.start;
            if (count <= 0)
                continue;
            if (one.bad) {
                applied = false;
                continue;
            }
            bool match = false;
            if (copy.m_nFlags & ovFindReplaceRegExp) {
                const char16_t* s = text + scope.start;
                if (copy.m_nFlags & WholeRegexOnLower) {
                    whole.assign(s, size_t(count));
                    MakeLowerFast(whole.data(), whole.data(), long(whole.size()));
                    s = whole.data();
                }
                const int whole = ov::RegexMatchWhole(*one.regex, s, s + count, 0);
                // No memory for the engine is for the caller's scope to answer, not a cell
                // that does not match.
                if (whole < 0)
                    ov::RaiseNoMemory();
                match = whole == 1;
            } else if (size_t(count) == copy.m_strFind.size()) {
                const char16_t* s = text + scope.start;
                if (!(copy.m_nFlags & ovFindReplaceCase)) {
                    whole.assign(s, size_t(count));
                    MakeLowerFast(whole.data(), whole.data(), long(whole.size()));
                    s = whole.data();
                }
                match = SameUnits(s, copy.m_strFind.data(), size_t(count));
            }
            if (match)
                list->emplace_back(text + scope.start, unsigned(count));
            continue;
        }
        if (one.bad) {
            applied = false;
            continue;
        }
        if (copy.m_nFlags & ovExFindNumberRange) {
            for (const char16_t* pos = g; pos <= h;) {
                const char16_t* match[2] = {nullptr, nullptr};
                if (!FindNumRangeInString(pos, g, h, *one.range, match) || !match[0] || match[1] < match[0] ||
                    match[0] < pos)
                    break;
                list->emplace_back(text + (match[0] - lower), unsigned(match[1] - match[0]));
                if (!all)
                    break;
                // An empty number would find itself again.
                pos = match[1] > pos ? match[1] : pos + 1;
            }
            continue;
        }
        if (copy.m_nFlags & ovFindReplaceRegExp) {
            CListContext context{list, all};
            RegexForEachMatch(one.regex.get(), ListMatch, &context, text + scope.start, text + scope.end, 3,
                              nullptr, nullptr, false);
            continue;
        }
        m_doc.GetFilterMatch(lower, g, h, text, length, &copy, list, all);
    }
    return applied;
}

}  // namespace ov::filter
