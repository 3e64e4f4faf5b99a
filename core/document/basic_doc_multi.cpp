// The several-strings find and replace of the document object: a batch of items becomes
// the sorted lists the multi-string engine scans (CBasicDoc::CMultiArrays), then one search
// for the next match of any item or one pass that replaces them all.
#include "core/document/basic_doc.h"
#include "core/document/basic_doc_find.h"

#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "core/search/find_flags.h"
#include "core/search/multi/sort_by_length.h"
#include "core/search/num_range.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

using ov::find_commands::FilterRefusesReplacement;
using ov::find_commands::Guarded;
using ov::find_commands::TemplateBreaksLines;

constexpr ov::HRESULT StatusBadRange = static_cast<ov::HRESULT>(0xA0000039u);
constexpr ov::HRESULT StatusBadRegex = static_cast<ov::HRESULT>(0xA0000040u);
/// Lines between progress checks of a batch find.
constexpr int FindMultiProgressInterval = 20000;

bool IsRegexItem(uint64_t flags)
{
    return (flags & ovFindReplaceRegExp) != 0;
}

bool IsNumRangeItem(uint64_t flags)
{
    return !IsRegexItem(flags) && (flags & ovExFindNumberRange) != 0;
}

/// Whether an expression's or a number range's template may make a line break when the pass
/// expands it: a line-break escape, a code point escape (which may name CR or LF) or a script
/// result. Taken widely on purpose: under the filter limit such a line is refused before the
/// pass, never part-way through it after other lines were stored.
bool TemplateMayBreakLines(const std::u16string& replace)
{
    for (size_t i = 0; i + 1 < replace.size(); ++i) {
        if (replace[i] != u'\\')
            continue;
        const char16_t next = replace[i + 1];
        if (next == u'n' || next == u'r' || next == u'x' || next == u'X' || next == u'J')
            return true;
        ++i;
    }
    return false;
}

/// The comparison class of a plain item: (whole words ? 2 : 0) + (ignore case ? 1 : 0).
int ClassOf(uint64_t flags)
{
    return ((flags & ovFindReplaceOnlyWord) ? 2 : 0) + ((flags & ovFindReplaceCase) ? 0 : 1);
}

template <class TItem>
bool SameText(const TItem& a, const TItem& b)
{
    return a.m_nFind == b.m_nFind && std::equal(a.m_pszFind, a.m_pszFind + a.m_nFind, b.m_pszFind);
}

/// In a list sorted by `SortByLengthString`, moves the entry of the earliest item of every
/// run with one find text to the run's front, so that the removal of repeats keeps that
/// one whatever order the unstable sort left the run in. An item's place is that of its
/// find text's copy in keep, which holds the copies in item order. Nothing to do (and
/// nothing allocated) when the list has no run.
template <class TItem>
void PutEarliestFirst(std::vector<TItem>& list, const std::deque<std::u16string>& keep)
{
    std::vector<const char16_t*> members;
    for (size_t i = 1; i < list.size(); ++i) {
        if (!SameText(list[i - 1], list[i]))
            continue;
        if (members.empty() || members.back() != list[i - 1].m_pszFind)
            members.push_back(list[i - 1].m_pszFind);
        members.push_back(list[i].m_pszFind);
    }
    if (members.empty())
        return;
    std::sort(members.begin(), members.end());
    std::vector<size_t> place(members.size(), SIZE_MAX);
    for (size_t k = 0; k < keep.size(); ++k) {
        const char16_t* p = keep[k].data();
        auto it = std::lower_bound(members.begin(), members.end(), p);
        if (it != members.end() && *it == p)
            place[size_t(it - members.begin())] = k;
    }
    auto placeOf = [&](const TItem& item) {
        auto it = std::lower_bound(members.begin(), members.end(), item.m_pszFind);
        return place[size_t(it - members.begin())];
    };
    for (size_t run = 0; run < list.size();) {
        size_t end = run + 1;
        while (end < list.size() && SameText(list[run], list[end]))
            ++end;
        if (end - run > 1) {
            size_t best = run;
            for (size_t i = run + 1; i < end; ++i)
                if (placeOf(list[i]) < placeOf(list[best]))
                    best = i;
            std::swap(list[run], list[best]);
        }
        run = end;
    }
}

template <class TItem>
void Order(std::vector<TItem>& list, const std::deque<std::u16string>& keep, void (*remove)(std::vector<TItem>&))
{
    SortByLengthString(list.data(), list.data() + list.size());
    PutEarliestFirst(list, keep);
    remove(list);
}

}  // namespace

CBasicDoc::CMultiArrays::~CMultiArrays()
{
    for (CRegex* regex : m_apRegex)
        DeleteRegexHost(regex);
    for (CNumRange* range : m_apNumRange)
        delete range;
}

const char16_t* CBasicDoc::CMultiArrays::Keep(const std::u16string& text)
{
    if (m_nKeepFailAt > 0 && ++m_nKeeps == m_nKeepFailAt)
        ov::RaiseNoMemory();
    m_aKeep.push_back(text);
    return m_aKeep.back().data();
}

ov::HRESULT CBasicDoc::CMultiArrays::Make(const std::vector<CMultiItem>& items, bool replace,
                                          const CNumberLocale& locale)
{
    // Every item is checked before anything is kept.
    for (const CMultiItem& item : items) {
        if (item.strFind.empty() || item.strFind.size() > size_t(INT32_MAX))
            return ov::E_INVALIDARG;
        if (replace && item.strReplace.size() > size_t(INT32_MAX))
            return ov::E_INVALIDARG;
    }
    ov::HRESULT status = 0;
    auto build = [&] {
        for (const CMultiItem& item : items) {
            const int32_t nFind = int32_t(item.strFind.size());
            const int32_t nReplace = int32_t(item.strReplace.size());
            if (IsRegexItem(item.nFlags) || IsNumRangeItem(item.nFlags)) {
                const char16_t* find = Keep(item.strFind);
                const char16_t* repl = Keep(item.strReplace);
                const CReplaceItem record{find, nFind, repl, nReplace, item.nFlags};
                if (IsRegexItem(item.nFlags)) {
                    m_aRegexItems.push_back(record);
                    // The slot first: a compiled object always has its owner.
                    m_apRegex.push_back(nullptr);
                    uint32_t compiled = 0;
                    m_apRegex.back() = NewRegexItemHost(item.nFlags, find, compiled);
                    if (!m_apRegex.back()) {
                        status = compiled ? static_cast<ov::HRESULT>(compiled) : StatusBadRegex;
                        return;
                    }
                } else {
                    m_aNumRangeItems.push_back(record);
                    m_apNumRange.push_back(nullptr);
                    m_apNumRange.back() = new CNumRange();
                    if (m_apNumRange.back()->ParseStringChars(find, locale.m_wchDec, locale.m_wchThousand,
                                                              item.nFlags) == 0) {
                        status = StatusBadRange;
                        return;
                    }
                }
                continue;
            }
            const int list = ClassOf(item.nFlags);
            Keep(item.strFind);
            std::u16string& copy = m_aKeep.back();
            if (!(item.nFlags & ovFindReplaceCase))
                MakeLowerFast(copy.data(), copy.data(), long(nFind));
            if (replace) {
                const char16_t* repl = Keep(item.strReplace);
                m_aReplace[list].push_back(CReplaceSimple{copy.data(), repl, nFind, nReplace});
            } else {
                m_aFind[list].push_back(CFindSimple{copy.data(), nFind});
            }
        }
        for (int list = 0; list < 4; ++list) {
            if (replace)
                Order(m_aReplace[list], m_aKeep, &RemoveDuplicateReplaceItems);
            else
                Order(m_aFind[list], m_aKeep, &RemoveDuplicateFindItems);
        }
    };
    if (!ov::CallCatchNoMemory(build))
        return ov::E_OUTOFMEMORY;
    return status;
}

ov::HRESULT CBasicDoc::FindMulti(const std::vector<CMultiItem>& items, uint64_t flags, CPointU start,
                                 CPointU& matchStart, CPointU& matchEnd)
{
    return Guarded([&]() -> ov::HRESULT {
        CMultiArrays arrays;
        arrays.m_nKeepFailAt = m_nMultiKeepFailAtForTest;
        if (const ov::HRESULT status = arrays.Make(items, false, FrameNumberLocale()))
            return status;
        GetProgress()->Start(FindMultiProgressInterval, GetLogicalLines(), 0, false);
        CPointU from = start;
        CPointU found{};
        uint32_t length = 0;
        ov::HRESULT status = FindMultiSimpleCore(from, arrays.m_aFind, flags, false, arrays.m_apRegex,
                                                 arrays.m_apNumRange, &arrays.m_aRegexItems,
                                                 &arrays.m_aNumRangeItems, found, length);
        if (status == 1 && (flags & ovFindAround))
            status = FindMultiSimpleCore(from, arrays.m_aFind, flags, true, arrays.m_apRegex, arrays.m_apNumRange,
                                         &arrays.m_aRegexItems, &arrays.m_aNumRangeItems, found, length);
        if (status == 0) {
            matchStart = found;
            matchEnd = CPointU{found.x + int64_t(length), found.y};
        }
        return status;
    });
}

ov::HRESULT ov::find_commands::FilterRefusesBatch(CBasicDoc& doc, const std::vector<CBasicDoc::CMultiItem>& items)
{
    if (!doc.IsFilterApplied())
        return 0;
    bool spansLines = false, breaksLines = false;
    for (const CBasicDoc::CMultiItem& item : items) {
        const bool regex = IsRegexItem(item.nFlags);
        spansLines = spansLines || (regex ? doc.CountNLForSearch(item.strFind.c_str(), item.nFlags) > 0
                                          : item.strFind.find_first_of(u"\r\n") != std::u16string::npos);
        breaksLines = breaksLines || item.strReplace.find_first_of(u"\r\n") != std::u16string::npos ||
                      ((regex || IsNumRangeItem(item.nFlags)) && TemplateMayBreakLines(item.strReplace));
    }
    return FilterRefusesReplacement(doc, spansLines, breaksLines);
}

ov::HRESULT CBasicDoc::ReplaceMulti(const std::vector<CMultiItem>& items, uint64_t flags, int64_t* count)
{
    int64_t ignored = 0;
    int64_t& replaced = count ? *count : ignored;
    replaced = 0;
    return Guarded([&]() -> ov::HRESULT {
        // A document still being read is never edited.
        if (IsReading())
            return ov::E_FAIL;
        CMultiArrays arrays;
        arrays.m_nKeepFailAt = m_nMultiKeepFailAtForTest;
        if (const ov::HRESULT status = arrays.Make(items, true, FrameNumberLocale()))
            return status;
        // While a filter hides lines, by the rule of Replace All.
        if (const ov::HRESULT refused = ov::find_commands::FilterRefusesBatch(*this, items))
            return refused;
        // The compiled expressions and ranges only told a bad item before anything changed:
        // each worker of the pass compiles its own from the items.
        uint64_t reserved = 0;
        int32_t threads = 0;
        return GrepReplaceDocMF(arrays.m_aReplace, flags, replaced, reserved, threads, &arrays.m_aRegexItems,
                                &arrays.m_aNumRangeItems);
    });
}
