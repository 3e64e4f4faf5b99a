// The filter run: a condition list compiled into the document's filter state (texts
// prepared and kept in the state's heap, the evaluation mode chosen, number ranges
// parsed, expressions checked once) and the per-line pass over a range; and the filter
// with begin and end blocks built on it.

#include "core/document/doc_core.h"
#include "core/document/colour/find_matchers.h"
#include "core/document/filter/filter_generation.h"
#include "core/document/filter/filter_pass.h"
#include "core/document/filter/link_file.h"
#include "core/runtime/config/host_fuzzy.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/host/codepage/escape.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/platform/status.h"
#include "core/search/multi/sort_by_length.h"

#include <algorithm>
#include <iterator>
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

// The text a condition is tested with and its prepared flags.
std::u16string PreparedFilterText(const CFilterDlgItem& cond, uint64_t& flags)
{
    flags = cond.m_nFlags | ovFindReplaceEmbeddedNL;
    std::u16string text = cond.m_strFind;
    if (flags & ovExFindNumberRange)
        flags &= ~(ovFindReplaceEscSeq | ovFindReplaceOnlyWord | ovFindReplaceRegExp);
    // A fuzzy text that can only match exactly is searched as a plain text.
    if ((flags & ovExFindFuzzy) && ov::FuzzyIsExact(g_HostFuzzy, text.size()))
        flags &= ~(ovExFindNumberRange | ovExFindFuzzy);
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
    return text;
}

CPrepared PrepareFilterText(CFilterState& state, const CFilterDlgItem& cond)
{
    uint64_t flags = 0;
    const std::u16string text = PreparedFilterText(cond, flags);
    CPrepared out;
    out.text = HeapCopy(state, text);
    out.len = int32_t(std::min<size_t>(text.size(), INT32_MAX));
    out.flags = flags;
    return out;
}

/// The progress object of one run: the seam's, else the document's own (the window or
/// host that made the document hears the run), else the run's own that reports to the
/// application's progress window. Built and opened inside the run's out-of-memory scope;
/// once Begin has returned, the operation hears its end on every way out, an escape from
/// Start included.
struct CFilterProgress {
    explicit CFilterProgress(CDocCore& doc) : p(Pick(doc)) {}
    void Open(int64_t total, size_t conditions)
    {
        p->Begin(MsgFilterProgress, nullptr, false, false, false);
        m_bBegun = true;
        // Items between clock reads: fewer for long lists, whose lines cost more.
        const int interval = conditions <= 10 ? 20000 : std::max(10, int(20000 / (conditions / 10)));
        p->Start(interval, total, MsgFilterProgress, false);
    }
    ~CFilterProgress()
    {
        if (m_bBegun)
            p->End();
    }
    CFilterProgress(const CFilterProgress&) = delete;
    CFilterProgress& operator=(const CFilterProgress&) = delete;
    CProgressDlg own;
    CDocProgress* p;

private:
    CDocProgress* Pick(CDocCore& doc)
    {
        if (doc.m_pFilterSeams && doc.m_pFilterSeams->pProgress)
            return doc.m_pFilterSeams->pProgress;
        CDocProgress* docs = doc.GetProgress();
        return docs ? docs : &own;
    }
    bool m_bBegun = false;
};

/// A run under the busy guard (0x800700AA when another holds it): run(progress, notice)
/// with the run's progress made and opened inside an out-of-memory scope (memory running
/// out there is the run's answer, never an escape from the core). A refused or failed run
/// leaves no half-built state for the highlighter to read; lines cached before the run are
/// coloured again with what it compiled; the notice is shown after the guard is released.
template <class TRun>
ov::HRESULT RunHeldFilter(CDocCore& doc, int64_t total, size_t conditions, TRun&& run)
{
    auto hold = doc.m_Filter.m_bFilterBusy.TryRun();
    if (!hold.owns_lock())
        return E_FILTER_BUSY;
    ov::HRESULT status = 0;
    CFilterNotice notice;
    const ov::HRESULT scope = ov::RunNoMemoryScope([&] {
        CFilterProgress progress(doc);
        progress.Open(total, conditions);
        status = run(progress.p, notice);
    });
    if (scope < 0)
        status = scope;
    if (status < 0)
        doc.FreeFilterConditions();
    ov::filter::BumpFilterColoursGeneration();
    hold.unlock();
    ShowFilterNotice(doc, notice);
    return status;
}

/// The search strings of a decoded linked file, split in place: each line (CR LF, CR or
/// LF) up to its first TAB, NUL-terminated. onString(text, len) takes each string that
/// is kept: an empty one only where empty text tests something, and then only the first
/// (every string of one file has the same flags, so a repeat of it decides nothing, and a
/// file of blank lines holds no item a line). False (notice filled) when one is longer than
/// the limit.
template <class TOnString>
bool SplitLinkFile(char16_t* text, size_t len, uint64_t flags, CFilterState& state, TOnString&& onString,
                   CFilterNotice& notice)
{
    const bool escapes = (flags & ovFindReplaceEscSeq) && !(flags & ovFindReplaceRegExp);
    const bool keepEmpty = (flags & FilterEmptyTextFlags) != 0;
    bool emptyTaken = false;
    char16_t* end = text + len;
    for (char16_t* p = text; p < end;) {
        const char16_t* found = NextCrLfW(p, end);
        char16_t* lineEnd = found ? const_cast<char16_t*>(found) : end;
        char16_t* next = lineEnd;
        if (next < end)
            next += (*next == u'\r' && next + 1 < end && next[1] == u'\n') ? 2 : 1;
        const char16_t* tab = wmemchr_fast(p, u'\t', static_cast<unsigned long>(lineEnd - p));
        char16_t* stop = tab ? const_cast<char16_t*>(tab) : lineEnd;
        *stop = 0;
        size_t n = size_t(stop - p);
        if (n > LinkFileLineLimit) {
            notice.kind = CFilterNotice::EKind::LineTooLong;
            return false;
        }
        const char16_t* s = p;
        if (escapes && n > 0) {
            const std::u16string plain =
                UnescapeString(p, (flags & FindSeparateLineEnds) != 0);
            s = HeapCopy(state, plain);
            n = plain.size();
        }
        if (n > 0) {
            onString(s, int32_t(n));
        } else if (keepEmpty && !emptyTaken) {
            onString(s, 0);
            emptyTaken = true;
        }
        p = next;
    }
    return true;
}

/// The most strings that `SplitLinkFile` takes from a decoded linked file: its lines with
/// text (a unit that is no line end followed by a line end or by the end), and one empty
/// string where empty text tests something, so that blank lines make no room.
size_t LinkFileStringRoom(const char16_t* text, size_t len, bool keepEmpty)
{
    if (len == 0)
        return 0;
    auto isEnd = [](char16_t c) { return unsigned(c == u'\n') | unsigned(c == u'\r'); };
    size_t ends = 0;
    for (size_t i = 1; i < len; ++i)
        ends += isEnd(text[i]) & (isEnd(text[i - 1]) ^ 1u);
    return ends + (isEnd(text[len - 1]) ^ 1u) + (keepEmpty ? 1 : 0);
}

/// Strings of the multi-string lists from which their sort shows the busy text.
constexpr size_t BusySortStrings = 1000000;

/// A range a caller may give: first from 0, and not after a last of 0 or more.
bool FilterRangeValid(int64_t first, int64_t last)
{
    return first >= 0 && (last < 0 || first <= last);
}

}  // namespace

ov::HRESULT CDocCore::FilterCSV(int64_t first, int64_t last, const std::vector<CFilterDlgItem>* conditions,
                                bool quiet, int64_t* count, int32_t* threads, uint8_t mode, int64_t* found)
{
    if (!FilterRangeValid(first, last))
        return ov::E_INVALIDARG;
    static const std::vector<CFilterDlgItem> none;
    const std::vector<CFilterDlgItem>& list = conditions ? *conditions : none;
    const int64_t end = last < 0 ? GetLineCount() : std::min(last, GetLineCount());
    return RunHeldFilter(*this, end - std::min(first, end), list.size(),
                         [&](CDocProgress* progress, CFilterNotice& notice) {
                             return FilterCSVHeld(std::min(first, end), end, list, quiet, count, threads, mode, found,
                                                  progress, notice);
                         });
}

ov::HRESULT CDocCore::FilterCSVHeld(int64_t first, int64_t end, const std::vector<CFilterDlgItem>& list, bool quiet,
                                    int64_t* count, int32_t* threads, uint8_t mode, int64_t* found, CDocProgress* progress,
                                    CFilterNotice& notice)
{
    if (found)
        *found = 0;
    FreeFilterConditions();
    CFilterPassData data;
    EFilterRoute route = EFilterRoute::Pass;
    if (const ov::HRESULT compiled = CompileFilterList(list, quiet, mode, progress, notice, data, route); compiled < 0)
        return compiled;
    if (route == EFilterRoute::Nothing) {
        // Nothing to test: find first passes no line, so its answer is the range end.
        if (found && mode == 1)
            *found = end;
        if (count)
            *count = -1;
        return 0;
    }
    if (route == EFilterRoute::Exact) {
        int64_t shown = 0;
        const ov::HRESULT status = FilterExact(first, end, data.m_pCsv, progress, &shown, threads);
        if (status < 0)
            return status;
        if (count)
            *count = shown;
        return 0;
    }
    data.m_nWholeFirst = data.m_nFirst = first;
    data.m_nEnd = end;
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

ov::HRESULT CDocCore::JudgeFilterList(const std::vector<CFilterDlgItem>& list, CFilterListFault& fault)
{
    fault = CFilterListFault {};
    bool plain = true, column = false;
    for (const CFilterDlgItem& c : list) {
        column = column || c.m_nColumn >= 0;
        plain = plain && !(c.m_nFlags & NotPlainBits);
    }
    if (column && !(m_nCsvMode && GetSVFromMode(m_nCsvMode))) {
        fault.kind = CFilterListFault::EKind::NoColumns;
        return ov::E_FAIL;
    }
    if (plain)
        return 0;
    // Expressions are compiled once here, so that a pattern that does not compile fails
    // the run before any line is touched.
    for (const CFilterDlgItem& c : list) {
        if (!(c.m_nFlags & ovFindReplaceRegExp) || (c.m_nFlags & ovExFindLinkFile) || !c.IsUsable())
            continue;
        uint32_t error = 0;
        CRegex* regex = NewFilterRegexHost(c.m_nFlags, c.m_strFind.c_str(), error);
        if (!regex) {
            fault.kind = CFilterListFault::EKind::Expression;
            fault.text = c.m_strFind;
            fault.error = error;
            return ov::E_FAIL;
        }
        DeleteRegexHost(regex);
    }
    // Number ranges as the compile step parses them: the prepared text (unescaped,
    // lower-cased as it would be) with the prepared flags.
    const CNumberLocale locale = FrameNumberLocale();
    for (const CFilterDlgItem& c : list) {
        if ((c.m_nFlags & ovExFindLinkFile) || !c.IsUsable())
            continue;
        uint64_t flags = 0;
        const std::u16string text = PreparedFilterText(c, flags);
        if (!(flags & ovExFindNumberRange) || (text.empty() && !(flags & FilterEmptyTextFlags)))
            continue;
        CNumRange range;
        if (range.ParseStringChars(text.c_str(), locale.m_wchDec, locale.m_wchThousand, flags) == 0) {
            fault.kind = CFilterListFault::EKind::Range;
            fault.text = text;
            return ov::E_FAIL;
        }
    }
    return 0;
}

ov::HRESULT CDocCore::CompileFilterList(const std::vector<CFilterDlgItem>& list, bool quiet, uint8_t mode,
                                        CDocProgress* progress, CFilterNotice& notice, CFilterPassData& data,
                                        EFilterRoute& route)
{
    CFilterState& state = m_Filter;
    route = EFilterRoute::Pass;

    bool allOr = true, allWhole = true, plain = true, column = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const CFilterDlgItem& c = list[i];
        if (i > 0 && !(c.m_nFlags & ovFindLogicalOr))
            allOr = false;
        column = column || c.m_nColumn >= 0;
        allWhole = allWhole && c.m_nColumn == -1;
        plain = plain && !(c.m_nFlags & NotPlainBits);
    }
    // A column without a mode, an expression that does not compile or a range that does not
    // parse fails the run before any line is touched.
    CFilterListFault fault;
    if (const ov::HRESULT judged = JudgeFilterList(list, fault); judged < 0) {
        if (fault.kind == CFilterListFault::EKind::Expression) {
            FilterRegexErrorHost(fault.text.c_str(), fault.error, quiet);
        } else if (fault.kind == CFilterListFault::EKind::Range && !quiet) {
            notice.kind = CFilterNotice::EKind::BadRange;
            notice.detail = fault.text;
        }
        return judged;
    }
    const CSV* csv = column ? GetSVFromMode(m_nCsvMode) : nullptr;
    // Whole-string conditions joined by OR are found by digest (filter_exact.cpp); find
    // first and restrict keep the per-line test, which changes only the lines they may.
    const bool general = m_pFilterSeams && m_pFilterSeams->exact.bGeneralOnly;
    const bool exact = mode == 0 && !general && FilterListIsExact(list);
    const bool multi = allWhole && plain && allOr && !exact;
    if (!multi)
        state.m_aFilterItem.reserve(list.size());
    bool linkedLower = false, negativeGroup = false;
    auto addItem = [&](const char16_t* text, int32_t len, uint64_t flags, const CFilterDlgItem& c) {
        CFilterItem item;
        item.m_pszFind = text;
        item.m_nLen = len;
        item.m_nFlags = flags;
        item.m_nColumn = c.m_nColumn;
        item.m_nBegin = c.m_nBegin;
        item.m_nEnd = c.m_nEnd;
        state.m_aFilterItem.push_back(std::move(item));
    };
    const CLinkFileSeams* linkSeams = m_pFilterSeams ? &m_pFilterSeams->linkFile : nullptr;
    for (const CFilterDlgItem& c : list) {
        if (!c.IsUsable())
            continue;
        if (c.m_nFlags & ovExFindLinkFile) {
            char16_t* text = nullptr;
            size_t len = 0;
            if (const ov::HRESULT read = ReadLinkFile(c.m_strFind, state.m_FilterHeap, linkSeams, text, len, notice);
                read < 0)
                return read;
            uint64_t g = c.m_nFlags & ~ovExFindLinkFile;
            const bool escapes = (g & ovFindReplaceEscSeq) && !(g & ovFindReplaceRegExp);
            if (!(g & KeepsCaseBits) && len > 0) {
                MakeLowerFast(text, text, long(len));
                linkedLower = true;
            }
            // Room for every string at once, its pages made present on the parallel loop,
            // instead of the list growing a line at a time and moving every item at each growth.
            if (len > 0) {
                const size_t lines = LinkFileStringRoom(text, len, (g & FilterEmptyTextFlags) != 0);
                auto reserve = [&](auto& to) {
                    to.reserve(to.size() + lines);
                    PopulateFilterPages(to.data() + to.size(), lines * sizeof(to[0]));
                };
                if (multi)
                    reserve(state.m_aFilterSimple[FilterSimpleListIndex(g)]);
                else
                    reserve(state.m_aFilterItem);
            }
            const size_t before = state.m_aFilterItem.size();
            const bool split = SplitLinkFile(
                text, len, g, state,
                [&](const char16_t* s, int32_t n) {
                    if (multi)
                        state.m_aFilterSimple[FilterSimpleListIndex(g)].push_back({s, n});
                    else
                        addItem(s, n, escapes ? g & ~ovFindReplaceEscSeq : g, c);
                },
                notice);
            if (!split) {
                notice.detail = FilterLinkFilePathHost(c.m_strFind.c_str());
                return ov::E_FAIL;
            }
            if (!multi && (g & ovFindNegative) && state.m_aFilterItem.size() >= before + 2) {
                for (size_t i = before + 1; i < state.m_aFilterItem.size(); ++i)
                    state.m_aFilterItem[i].m_bGroupNext = 1;
                negativeGroup = true;
            }
            continue;
        }
        const CPrepared p = PrepareFilterText(state, c);
        if (p.len == 0 && !(p.flags & FilterEmptyTextFlags))
            continue;
        if (multi)
            state.m_aFilterSimple[FilterSimpleListIndex(p.flags)].push_back({p.text, p.len});
        else
            addItem(p.text, p.len, p.flags, c);
    }
    state.m_nFilterLastOr = 0;
    for (size_t i = state.m_aFilterItem.size(); i-- > 0;)
        if ((state.m_aFilterItem[i].m_nFlags & ovFindLogicalOr) && !state.m_aFilterItem[i].m_bGroupNext) {
            state.m_nFilterLastOr = int64_t(i) + 1;
            break;
        }
    bool lower = linkedLower;
    const CNumberLocale locale = FrameNumberLocale();
    for (CFilterItem& item : state.m_aFilterItem) {
        lower = lower || !(item.m_nFlags & KeepsCaseBits);
        if (!(item.m_nFlags & ovExFindNumberRange))
            continue;
        item.m_pNumRange = std::make_unique<CNumRange>();
        if (item.m_pNumRange->ParseStringChars(item.m_pszFind, locale.m_wchDec, locale.m_wchThousand, item.m_nFlags) ==
            0) {
            if (!quiet) {
                notice.kind = CFilterNotice::EKind::BadRange;
                notice.detail = item.m_pszFind;
            }
            return ov::E_FAIL;
        }
    }
    if (UsesTempFile())
        ReleasePendingLines();
    if (multi) {
        size_t strings = 0;
        for (const std::vector<CFindSimple>& simple : state.m_aFilterSimple)
            strings += simple.size();
        // A long sort: the progress window says the run is busy meanwhile.
        const bool busy = strings >= BusySortStrings;
        if (busy)
            ShowPleaseWait(*progress);
        for (std::vector<CFindSimple>& simple : state.m_aFilterSimple) {
            SortByLengthString(simple.data(), simple.data() + simple.size());
            RemoveDuplicateFindItems(simple);
        }
        if (busy)
            progress->RestoreText();
        lower = linkedLower || !state.m_aFilterSimple[1].empty() || !state.m_aFilterSimple[3].empty();
    } else if (state.m_aFilterItem.empty()) {
        route = EFilterRoute::Nothing;
        return 0;
    }
    // An empty value of a column (an empty line of a linked file) would equal the empty key
    // of a line without that cell: such a list keeps the per-line test, which tells them apart.
    const bool emptyCell = std::any_of(state.m_aFilterItem.begin(), state.m_aFilterItem.end(),
                                       [](const CFilterItem& item) { return item.m_nColumn >= 0 && item.m_nLen == 0; });
    data.m_pCsv = csv;
    if (exact && !emptyCell) {
        route = EFilterRoute::Exact;
        return 0;
    }
    data.m_pProgress = progress;
    data.m_bLower = lower ? 1 : 0;
    data.m_bQuiet = quiet ? 1 : 0;
    data.m_bSimple = allWhole && plain ? 1 : 0;
    // Any-of mode when every condition after the first has the OR bit (a disabled or empty
    // one too) and so has every compiled item: the lines of a linked file without the OR bit
    // are ANDed like separate conditions, even when the file is the only condition.
    bool itemsOr = !negativeGroup;
    for (size_t i = 1; itemsOr && i < state.m_aFilterItem.size(); ++i)
        itemsOr = (state.m_aFilterItem[i].m_nFlags & ovFindLogicalOr) != 0;
    data.m_bAllOr = (multi || (allOr && itemsOr)) ? 1 : 0;
    data.m_nFilterMode = mode;
    data.nForceSlots = m_nFilterWorkersForTest;
    data.nMinLinesForTest = m_nFilterLinesForTest;
    return 0;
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
    if (!begins.empty() && !ends.empty()) {
        // Blocks with both boundaries: one compile of each list and one pass, under one
        // hold of the busy guard.
        return RunHeldFilter(*this, last - first, begins.size() + ends.size(),
                             [&](CDocProgress* progress, CFilterNotice& notice) {
                                 return FilterBlocksHeld(first, last, begins, ends, others, quiet, count, blocks,
                                                         progress, notice);
                             });
    }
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
