// The filter highlight: every match of the compiled filter conditions in the visible part
// of a drawn line is coloured with the filter colour. Plain, whole-word and fuzzy items
// go through the find highlight's one-string matcher, the multi-string lists through its
// list matcher; regular expressions search their whole scope, and number ranges read a
// number that starts in the visible part to its end. The pieces the match lists share
// (which items take part, scopes, working copies) live here too.

#include "core/document/colour/colour_state.h"
#include "core/document/colour/find_matchers.h"
#include "core/document/colour/regex_for_each_match.h"
#include "core/document/doc_core.h"
#include "core/document/cells/column_pos.h"
#include "core/document/filter/filter_matches.h"
#include "core/runtime/config/color_array_info.h"
#include "core/runtime/config/color_info.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/search/num_range.h"
#include "core/search/num_range_match.h"

#include <algorithm>
#include <mutex>

namespace {

/// Units past the visible part a number that starts in it may be read to.
constexpr int32_t NumberReadAhead = 39;

/// Flags that keep an item's text in its case.
constexpr uint64_t KeepsCase = ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy;

struct CFilterColourContext {
    CColorArrayInfo* info;
    const char16_t* base;
};

/// Colours a non-empty match; an empty one ends the item's matches on the line.
bool ColourFilterMatch(void* context, const char16_t* begin, const char16_t* end)
{
    if (end <= begin)
        return false;
    const auto* c = static_cast<const CFilterColourContext*>(context);
    c->info->InsertColorPos(int(begin - c->base), int(end - c->base), ovColorFilter, false, false);
    return true;
}

}  // namespace

bool ov::filter::TakesPart(const CFilterItem& item)
{
    return (item.m_nFlags & FilterItemEnabled) && !(item.m_nFlags & (ovFindNegative | ovExFindLinkFile));
}

ov::filter::CFilterScope ov::filter::ScopeOf(const CFilterItem& item, const char16_t* text, int32_t length,
                                             uint8_t csvMode)
{
    CFilterScope scope;
    int64_t start = 0;
    int64_t end = length;
    scope.toEnd = true;
    if (item.m_nColumn >= 0 && csvMode != 0) {
        int32_t cell = -1;
        start = GetColumnPosFast(text, length, csvMode, item.m_nColumn, cell);
        if (cell < 0) {
            scope.skip = true;
            return scope;
        }
        end = start + cell;
        scope.toEnd = false;
    } else if (item.m_nColumn == -2) {
        if (item.m_nBegin == -1) {
            start = std::max<int64_t>(int64_t(length) - item.m_nEnd, 0);
        } else {
            if (item.m_nBegin < 0 && (item.m_nFlags & ovFindWholeString)) {
                scope.skip = true;
                return scope;
            }
            start = std::max(item.m_nBegin, 0);
            if (item.m_nEnd != -1) {
                end = item.m_nEnd;
                scope.toEnd = false;
            }
        }
    }
    end = std::min<int64_t>(end, length);
    if (end >= length)
        scope.toEnd = true;
    if (end <= start)
        scope.skip = true;
    scope.start = int32_t(std::min<int64_t>(start, length));
    scope.end = int32_t(std::max<int64_t>(end, scope.start));
    return scope;
}

CFindHilite ov::filter::WorkingCopy(const CFilterItem& item, bool fuzzyTest)
{
    CFindHilite copy;
    copy.m_strFind.assign(item.m_pszFind ? item.m_pszFind : u"");
    copy.m_nFlags = item.m_nFlags;
    if (fuzzyTest && (copy.m_nFlags & ovExFindFuzzy) && ov::FuzzyIsExact(g_HostFuzzy, copy.m_strFind.size()))
        copy.m_nFlags &= ~ovExFindFuzzy;
    if (!(copy.m_nFlags & KeepsCase) && !copy.m_strFind.empty())
        MakeLowerFast(copy.m_strFind.data(), copy.m_strFind.data(), long(copy.m_strFind.size()));
    return copy;
}

void ov::filter::UnescapeCopy(CFindHilite& copy)
{
    if ((copy.m_nFlags & ovFindReplaceEscSeq) && !(copy.m_nFlags & (ovFindReplaceRegExp | ovExFindNumberRange)))
        copy.m_strFind = UnescapeString(copy.m_strFind.c_str(), true);
}

CRegex* CDocCore::NewFilterHiliteRegexHost(uint64_t flags, const char16_t* pattern)
{
    return ov::NewFilterHiliteRegex(flags, pattern);
}

bool CDocCore::FilterHiliteNeedsLength() const
{
    const auto hold = m_Filter.m_bFilterBusy.Share();
    if (!hold.owns_lock() || m_Filter.m_aFilter.empty() || m_bFilterOff == 1)
        return false;
    return std::any_of(m_Filter.m_aFilter.begin(), m_Filter.m_aFilter.end(), [](const CFilterDlgItem& c) {
        return (c.m_nFlags & FilterItemEnabled) && (c.m_nFlags & ovFindReplaceRegExp) && !(c.m_nFlags & ovFindNegative);
    });
}

void CDocCore::CalcFilterHilite(CColorArrayInfo* info, const char16_t* lower, const char16_t* from,
                                const char16_t* to, const char16_t* text, int32_t length)
{
    // A run or a clear on the document's work queue rebuilds or frees the compiled items:
    // this line is drawn without them, and the views redraw after the run.
    // A line whose start was left out of the lower-case copy (no filter was applied when
    // that was decided) is left out the same way when a run applied one since.
    const auto hold = m_Filter.m_bFilterBusy.Share();
    if (!hold.owns_lock() || (ColourState().m_nUncopiedTo > 0 && IsFilterApplied())) {
        ColourState().m_bFilterSkipped = true;
        return;
    }
    CalcFilterHiliteHeld(info, lower, from, to, text, length);
}

void CDocCore::CalcFilterHiliteHeld(CColorArrayInfo* info, const char16_t* lower, const char16_t* from,
                                    const char16_t* to, const char16_t* text, int32_t length)
{
    using namespace ov::filter;
    const CFilterState& state = m_Filter;
    if (state.m_aFilter.empty() || m_bFilterOff == 1 || !info || !lower || !text || length < 0)
        return;
    const bool lists = std::any_of(std::begin(state.m_aFilterSimple), std::end(state.m_aFilterSimple),
                                   [](const std::vector<CFindSimple>& list) { return !list.empty(); });
    // The quick test of the lists and the compiled expressions are kept for the next lines.
    std::lock_guard lock(m_Filter.m_SimpleIndexLock);
    if (state.m_aFilterItem.empty()) {
        if (lists) {
            if (!m_Filter.m_SimpleIndex.IsFor(state.m_aFilterSimple))
                m_Filter.m_SimpleIndex.Build(state.m_aFilterSimple);
            CalcFindSimpleArray(info, lower, from, to, text, state.m_aFilterSimple, ovColorFilter,
                                &m_Filter.m_SimpleIndex);
        }
        return;
    }
    const char16_t* lineEnd = lower + length;
    const char16_t* visible = std::max(from, to);
    if (m_Filter.m_aHiliteRegex.size() != state.m_aFilterItem.size())
        m_Filter.m_aHiliteRegex.resize(state.m_aFilterItem.size());
    for (size_t index = 0; index < state.m_aFilterItem.size(); ++index) {
        const CFilterItem& item = state.m_aFilterItem[index];
        if (!TakesPart(item))
            continue;
        const CFilterScope scope = ScopeOf(item, text, length, m_nCsvMode);
        if (scope.skip)
            continue;
        const char16_t* g = std::max(from, lower + scope.start);
        // A bounded scope (a cell, a range of units) takes matches that start inside it.
        const char16_t* h = scope.toEnd ? std::max(g, visible) : std::min(visible, lower + scope.end - 1);
        if (h < g)
            continue;
        CFindHilite copy = WorkingCopy(item, true);
        if (item.m_nFlags & ovExFindNumberRange) {
            CNumRange range;
            const CNumberLocale locale = FrameNumberLocale();
            range.ParseStringChars(copy.m_strFind.c_str(), locale.m_wchDec, locale.m_wchThousand, copy.m_nFlags);
            if (!range.m_bValid)
                continue;
            // A number that starts in the visible part is read whole, never past the scope
            // or the line.
            const char16_t* scopeEnd = lower + scope.end;
            const char16_t* limit =
                scope.toEnd ? (lineEnd - h > NumberReadAhead ? h + NumberReadAhead : lineEnd) : scopeEnd;
            for (const char16_t* pos = g; pos <= limit;) {
                const char16_t* match[2] = {nullptr, nullptr};
                if (!FindNumRangeInString(pos, lower + scope.start, limit, range, match) || !match[0] ||
                    match[1] < match[0] || match[0] < pos)
                    break;
                if (match[1] > match[0])
                    info->InsertColorPos(int(match[0] - lower), int(match[1] - lower), ovColorFilter, false, false);
                pos = match[1] + 1;
            }
            continue;
        }
        if (copy.m_nFlags & ovFindReplaceRegExp) {
            CFindHiliteRegex& compiled = m_Filter.m_aHiliteRegex[index];
            // The expression is kept while its pattern, its flags and the host's regex
            // settings hold: the kept flags carry in their engine field the engine the host
            // chose (the compile ignores that field), the kept key is the pattern, a NUL (no
            // pattern holds one) and the host's extra word characters.
            const uint64_t flags = (copy.m_nFlags & ~RegexEngineMask) |
                                   (uint64_t(RegexEngineOfFlags(copy.m_nFlags & ~RegexEngineMask)) << RegexEngineShift);
            std::u16string key = copy.m_strFind;
            key += u'\0';
            if (g_HostSettings.m_pszAlphanumericChars)
                key += g_HostSettings.m_pszAlphanumericChars;
            if (compiled.m_nFlags != flags || compiled.m_strPattern != key) {
                compiled.m_pRegex.reset(NewFilterHiliteRegexHost(copy.m_nFlags, copy.m_strFind.c_str()));
                compiled.m_nFlags = flags;
                compiled.m_strPattern = std::move(key);
            }
            if (!compiled.m_pRegex)
                continue;
            CFilterColourContext context{info, text};
            RegexForEachMatch(compiled.m_pRegex.get(), ColourFilterMatch, &context, text + scope.start,
                              text + scope.end, 3, nullptr, nullptr, false);
            continue;
        }
        UnescapeCopy(copy);
        CalcFindSub(info, lower, g, h, text, length, copy, ovColorFilter);
    }
}
