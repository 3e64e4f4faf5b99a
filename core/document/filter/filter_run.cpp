// The filter run: a condition list compiled into the document's filter state (texts
// prepared and kept in the state's heap, the evaluation mode chosen, number ranges
// parsed, expressions checked once) and the per-line pass over a range; and the filter
// with begin and end blocks built on it.

#include "core/document/doc_core.h"
#include "core/document/filter/filter_pass.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t NotPlainBits = ovFindReplaceRegExp | ovFindWholeString | ovFindNegative | ovExFindMatchNL |
                                  ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly | ovExFindNumberRange |
                                  ovExFindFuzzy;
/// Bits that make a text compared as it is (not lower-cased).
constexpr uint64_t KeepsCaseBits = ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy;

/// Message number of a number range that does not parse.
constexpr uint32_t MsgBadNumberRange = 761;

/// A copy of text with a terminating NUL in the state's heap.
const char16_t* HeapCopy(CFilterState& state, std::u16string_view text)
{
    auto* p = static_cast<char16_t*>(state.m_FilterHeap.Alloc((text.size() + 1) * sizeof(char16_t)));
    if (!text.empty())
        std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
    p[text.size()] = 0;
    return p;
}

/// One condition's text and flags as the per-line test takes them: escapes read, a
/// case-insensitive text lower-cased (or marked match case when it has no letter with
/// case), the copy in the state's heap.
struct CPrepared {
    const char16_t* text = nullptr;
    int32_t len = 0;
    uint64_t flags = 0;
};

CPrepared PrepareFilterText(CFilterState& state, const CFilterDlgItem& cond)
{
    uint64_t flags = cond.m_nFlags | ovFindReplaceEmbeddedNL;
    std::u16string text = cond.m_strFind;
    if (flags & ovExFindNumberRange)
        flags &= ~(ovFindReplaceEscSeq | ovFindReplaceOnlyWord | ovFindReplaceRegExp);
    if ((flags & ovFindReplaceEscSeq) && !(flags & ovFindReplaceRegExp)) {
        text = UnescapeString(text.c_str(), (flags & FindSeparateLineEnds) != 0);
        flags &= ~ovFindReplaceEscSeq;
    }
    if (!(flags & KeepsCaseBits)) {
        if (text.empty()) {
            flags |= ovFindReplaceCase;
        } else {
            std::u16string lower(text.size(), u'\0'), upper(text.size(), u'\0');
            MakeLowerFast(text.data(), lower.data(), long(text.size()));
            MakeUpperFast(text.data(), upper.data(), long(text.size()));
            if (lower == upper)
                flags |= ovFindReplaceCase;
            else
                text = std::move(lower);
        }
    }
    CPrepared out;
    out.text = HeapCopy(state, text);
    out.len = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    out.flags = flags;
    return out;
}

/// Sorts a multi-string list by length, then by units as unsigned numbers, and drops
/// repeats.
void SortByLengthString(std::vector<CFindSimple>& list)
{
    auto key = [](const CFindSimple& a) { return std::u16string_view(a.m_pszFind, size_t(a.m_nFind)); };
    std::sort(list.begin(), list.end(), [&](const CFindSimple& a, const CFindSimple& b) {
        return a.m_nFind != b.m_nFind ? a.m_nFind < b.m_nFind : key(a) < key(b);
    });
    list.erase(std::unique(list.begin(), list.end(),
                           [&](const CFindSimple& a, const CFindSimple& b) { return key(a) == key(b); }),
               list.end());
}

/// A range a caller may give: first from 0, and not after a last of 0 or more.
bool FilterRangeValid(int64_t first, int64_t last)
{
    return first >= 0 && (last < 0 || first <= last);
}

}  // namespace

ov::HRESULT CDocCore::FilterCSV(int64_t first, int64_t last, const std::vector<CFilterDlgItem>* conditions,
                                bool quiet, int64_t* count, int32_t* threads, uint8_t mode, int64_t* found)
{
    (void)threads;
    if (!FilterRangeValid(first, last))
        return ov::E_INVALIDARG;
    auto hold = m_Filter.m_bFilterBusy.TryRun();
    if (!hold.owns_lock())
        return E_FILTER_BUSY;
    static const std::vector<CFilterDlgItem> none;
    const std::vector<CFilterDlgItem>& list = conditions ? *conditions : none;
    const int64_t end = last < 0 ? GetLineCount() : std::min(last, GetLineCount());
    ov::HRESULT status = 0;
    const ov::HRESULT scope = ov::RunNoMemoryScope(
        [&] { status = FilterCSVHeld(std::min(first, end), end, list, quiet, count, mode, found); });
    if (scope < 0)
        status = scope;
    // A refused or failed run leaves no half-built state for the highlighter to read.
    if (status < 0)
        FreeFilterConditions();
    return status;
}

ov::HRESULT CDocCore::FilterCSVHeld(int64_t first, int64_t end, const std::vector<CFilterDlgItem>& list, bool quiet,
                                    int64_t* count, uint8_t mode, int64_t* found)
{
    if (found)
        *found = 0;
    FreeFilterConditions();
    CFilterState& state = m_Filter;

    bool allOr = true, allWhole = true, plain = true, column = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const CFilterDlgItem& c = list[i];
        if (i > 0 && !(c.m_nFlags & ovFindLogicalOr))
            allOr = false;
        column = column || c.m_nColumn >= 0;
        allWhole = allWhole && c.m_nColumn == -1;
        plain = plain && !(c.m_nFlags & NotPlainBits);
    }
    const CSV* csv = nullptr;
    if (column) {
        csv = m_nCsvMode ? GetSVFromMode(m_nCsvMode) : nullptr;
        if (!csv)
            return ov::E_FAIL;
    }
    // Expressions are compiled once here, so that a pattern that does not compile fails
    // the run before any line is touched.
    if (!plain) {
        for (const CFilterDlgItem& c : list) {
            if (!(c.m_nFlags & ovFindReplaceRegExp) || (c.m_nFlags & ovExFindLinkFile) || !c.IsUsable())
                continue;
            uint32_t error = 0;
            CRegex* regex = NewFilterRegexHost(c.m_nFlags, c.m_strFind.c_str(), error);
            if (!regex) {
                FilterRegexErrorHost(c.m_strFind.c_str(), error, quiet);
                return ov::E_FAIL;
            }
            DeleteRegexHost(regex);
        }
    }
    const bool multi = allWhole && plain && allOr;
    for (const CFilterDlgItem& c : list) {
        if (!c.IsUsable())
            continue;
        // Linked files of search strings are refused until they are read: 0x80004001 with
        // no words to the user. No caller reaches it yet; the document object's filter must
        // show an error naming the path before it passes such a condition here.
        if (c.m_nFlags & ovExFindLinkFile)
            return E_FILTER_LINK_FILE;
        const CPrepared p = PrepareFilterText(state, c);
        if (p.len == 0 && !(p.flags & FilterEmptyTextFlags))
            continue;
        if (multi) {
            state.m_aFilterSimple[FilterSimpleListIndex(p.flags)].push_back({p.text, p.len});
        } else {
            CFilterItem item;
            item.m_pszFind = p.text;
            item.m_nLen = p.len;
            item.m_nFlags = p.flags;
            item.m_nColumn = c.m_nColumn;
            item.m_nBegin = c.m_nBegin;
            item.m_nEnd = c.m_nEnd;
            state.m_aFilterItem.push_back(std::move(item));
        }
    }
    state.m_nFilterLastOr = 0;
    for (size_t i = state.m_aFilterItem.size(); i-- > 0;)
        if ((state.m_aFilterItem[i].m_nFlags & ovFindLogicalOr) && !state.m_aFilterItem[i].m_bGroupNext) {
            state.m_nFilterLastOr = int64_t(i) + 1;
            break;
        }
    bool lower = false;
    const CNumberLocale locale = FrameNumberLocale();
    for (CFilterItem& item : state.m_aFilterItem) {
        lower = lower || !(item.m_nFlags & KeepsCaseBits);
        if (!(item.m_nFlags & ovExFindNumberRange))
            continue;
        item.m_pNumRange = std::make_unique<CNumRange>();
        if (item.m_pNumRange->ParseStringChars(item.m_pszFind, locale.m_wchDec, locale.m_wchThousand, item.m_nFlags) ==
            0) {
            if (!quiet)
                GetPrompt()->ShowMessageId(MsgBadNumberRange, item.m_pszFind, 0x40);
            return ov::E_FAIL;
        }
    }
    if (multi) {
        for (std::vector<CFindSimple>& simple : state.m_aFilterSimple)
            SortByLengthString(simple);
        lower = !state.m_aFilterSimple[1].empty() || !state.m_aFilterSimple[3].empty();
    } else if (state.m_aFilterItem.empty()) {
        // Nothing to test: find first passes no line, so its answer is the range end.
        if (found && mode == 1)
            *found = end;
        if (count)
            *count = -1;
        return 0;
    }
    CFilterPassData data;
    data.m_nWholeFirst = data.m_nFirst = first;
    data.m_nEnd = end;
    data.m_pProgress = GetProgress();
    data.m_pCsv = csv;
    data.m_bLower = lower ? 1 : 0;
    data.m_bQuiet = quiet ? 1 : 0;
    data.m_bSimple = allWhole && plain ? 1 : 0;
    data.m_bAllOr = allOr ? 1 : 0;
    data.m_nFilterMode = mode;
    data.nForceSlots = m_nFilterWorkersForTest;
    data.nMinLinesForTest = m_nFilterLinesForTest;
    int64_t passed = 0;
    const ov::HRESULT status = RunFilterPass(data, &passed);
    if (status < 0)
        return status;
    if (found && mode == 1)
        *found = data.m_nFoundLine;
    if (count)
        *count = mode == 1 ? 0 : passed;
    return status;
}

ov::HRESULT CDocCore::FilterBeginEnd(int64_t first, int64_t last, const std::vector<CFilterDlgItem>* conditions,
                                     bool quiet, int64_t* count, int32_t* threads, int64_t* blocks)
{
    if (!FilterRangeValid(first, last))
        return ov::E_INVALIDARG;
    ov::HRESULT result = 0;
    const ov::HRESULT scope =
        ov::RunNoMemoryScope([&] { result = FilterBlocks(first, last, conditions, quiet, count, threads, blocks); });
    return scope < 0 ? scope : result;
}

ov::HRESULT CDocCore::FilterBlocks(int64_t first, int64_t last, const std::vector<CFilterDlgItem>* conditions,
                                   bool quiet, int64_t* count, int32_t* threads, int64_t* blocks)
{
    std::vector<CFilterDlgItem> begins, ends, others;
    if (conditions) {
        for (const CFilterDlgItem& c : *conditions) {
            if (!(c.m_nFlags & FilterItemEnabled))
                continue;
            if (c.m_nFlags & ovExFilterBegin)
                begins.push_back(c);
            else if (c.m_nFlags & ovExFilterEnd)
                ends.push_back(c);
            else
                others.push_back(c);
        }
    }
    last = last < 0 ? GetLineCount() : std::min(last, GetLineCount());
    first = std::min(first, last);
    // The first line passing list in [from, to) (to when none), or the run's failure. A
    // list with no usable condition (count -1) gives no block boundary, so it fails rather
    // than take a line it did not test.
    auto findFirst = [&](const std::vector<CFilterDlgItem>& list, int64_t from, int64_t to,
                         int64_t& at) -> ov::HRESULT {
        int64_t local = 0;
        at = to;
        const ov::HRESULT status = FilterCSV(from, to, &list, quiet, &local, threads, 1, &at);
        if (status < 0)
            return status;
        return local < 0 ? ov::E_FAIL : status;
    };
    ov::HRESULT result = 0;
    // Each boundary list is first compiled over an empty range, so that one that cannot be
    // used (no usable condition, an expression or a range refused) fails before any line
    // changes.
    for (const std::vector<CFilterDlgItem>* list : {&begins, &ends}) {
        int64_t at = 0;
        if (!list->empty() && (result = findFirst(*list, first, first, at)) < 0)
            return result;
    }
    int64_t shown = 0;
    int64_t start = first, d = first;
    bool firstBlock = true;
    while (d < last) {
        int64_t blockStart = d;
        if (!begins.empty()) {
            int64_t at = last;
            result = findFirst(begins, d, last, at);
            if (result < 0)
                return result;
            SetAllFlags(2, d, at);
            if (firstBlock)
                start = at;
            firstBlock = false;
            if (at >= last)
                break;
            blockStart = at;
        }
        int64_t blockEnd = last;
        if (!ends.empty()) {
            int64_t at = last;
            result = findFirst(ends, blockStart, last, at);
            if (result < 0)
                return result;
            if (!begins.empty() && blocks)
                ++*blocks;
            blockEnd = at < last ? at + 1 : last;
        } else if (!begins.empty() && blocks) {
            ++*blocks;
        }
        SetAllFlags(4, blockStart, blockEnd);
        if (others.empty())
            shown += blockEnd - blockStart;
        d = blockEnd;
        if (d >= last)
            break;
        if (begins.empty()) {
            SetAllFlags(2, d, last);
            break;
        }
    }
    if (count)
        *count = shown;
    // No block at all leaves start at the range end, after d: the other conditions then
    // test an empty range.
    if (!others.empty())
        result = FilterCSV(std::min(start, d), d, &others, quiet, count, threads, 2, nullptr);
    return result;
}
