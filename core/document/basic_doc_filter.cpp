// The document's filter commands: filtering by one find text (the find engine's filter
// operation) or by a condition list (the filter run, with begin and end blocks), the
// context lines around the lines that pass, the last empty line kept shown, the narrowed
// range, removing the filter, and bookmarking the lines the filter shows.

#include "core/document/basic_doc.h"
#include "core/csv/scan.h"
#include "core/document/filter/filter_state.h"
#include "core/document/find/find_setup.h"
#include "core/document/find/regex_line_refusal.h"
#include "core/document/read/source_watch.h"
#include "core/document/replace/replace_driver.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/kernels/scalar/scalar_kernels.h"
#include "core/search/find_regex.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>

namespace {

constexpr uint64_t Bit(int n) { return uint64_t(1) << n; }

/// Flags with which an empty text still filters.
constexpr uint64_t EmptyTextFilterFlags = ovExFindMatchNL | ovExFindBookmarkedOnly | ovExFindUnbookmarkedOnly;
/// Flags the find engine's filter operation does not take (quiet, 13, 17, 20, select all,
/// and its own two operation bits, set again).
constexpr uint64_t EngineDroppedFlags = Bit(5) | Bit(13) | Bit(17) | Bit(20) | Bit(21) | Bit(28) | Bit(29);
/// The find engine's filter operation.
constexpr uint64_t EngineFilterFlags = Bit(28) | Bit(29);
/// The find engine's line operation code for a filter.
constexpr uint8_t EngineFilterOp = 1;
/// Flags of a compiled text kept as written (not lower-cased).
constexpr uint64_t KeepsCase = ovFindReplaceCase | ovFindReplaceRegExp | ovExFindNumberRange | ovExFindFuzzy;

constexpr ov::HRESULT E_BAD_ARGUMENT = static_cast<ov::HRESULT>(0x80070057u);
constexpr ov::HRESULT E_FAILED = static_cast<ov::HRESULT>(0x80004005u);

/// The hidden runs the history recorded say which lines the filter of that time hid; once
/// the filter is set again or removed they no longer hold, and a replay leaves the lines as
/// the filter in force shows them (each becomes an empty run where it stood).
void ForgetHiddenRuns(CDocCore& doc)
{
    for (CHistoryList* list : {&doc.m_UndoList, &doc.m_RedoList})
        for (CHistoryRecord& record : list->m_aRecords)
            if (record.Op() == HistoryOp::HiddenRun && !(record.flag & HistoryFlag::LineMarks))
                record.bottomY = record.topY;
}

/// What a filter command changes, kept before it changes anything: the condition list, the
/// compiled state of the last run and the lines hidden. A refused command puts it back, so
/// that the filter, the lines shown and the highlight of the lines that pass are as before.
struct CKeptFilter {
    std::vector<CFilterDlgItem> list;
    CFilterCompiled compiled;
    /// One bit a line, set for a hidden one (an eighth of a byte a line, however the hidden
    /// lines lie); empty when no line was hidden.
    std::vector<uint64_t> hidden;
};

/// Keeps what a filter command changes (the compiled state is taken aside, none is left in
/// force); false, nothing changed, when memory ran out.
bool KeepFilter(CBasicDoc& doc, CKeptFilter& kept)
{
    auto keep = [&] {
        const int64_t lines = doc.GetLineCount();
        // Each word of the map is made by one body from its 64 lines, on the team for a large
        // document as the records' passes are; a map of no hidden line is dropped.
        const int64_t words = (lines + 63) / 64;
        kept.hidden.assign(size_t(words), 0);
        auto word = [&doc, &kept, lines](int64_t w) {
            uint64_t bits = 0;
            for (int64_t y = w * 64, end = std::min(lines, y + 64); y < end; ++y)
                if (const CStrLine* rec = doc.RecordAt(y); rec && (rec->m_byFlags & LINE_HIDDEN))
                    bits |= uint64_t(1) << (y % 64);
            kept.hidden[size_t(w)] = bits;
        };
        const int64_t block = ov::detail::RecordPassBlock(lines) / 64;
        if (g_nMaxThread < 2 || lines < ov::detail::ParallelRecordPassLines || block == 0) {
            for (int64_t w = 0; w < words; ++w)
                word(w);
        } else {
            ParallelSortDetail::ParallelFor<int64_t>(words, block, word);
        }
        if (std::all_of(kept.hidden.begin(), kept.hidden.end(), [](uint64_t bits) { return bits == 0; }))
            kept.hidden.clear();
        kept.list = doc.m_Filter.m_aFilter;
    };
    if (!ov::CallCatchNoMemory(keep))
        return false;
    const auto hold = doc.m_Filter.m_bFilterBusy.Wait();
    doc.m_Filter.TakeCompiled(kept.compiled);
    return true;
}

/// Puts back what KeepFilter kept; the flags' passes allocate nothing. The views hear of it
/// inside a no-memory scope, so that memory running out there cannot carry a throw out of
/// the refusal: the document is as it was before the command either way.
void PutBackFilter(CBasicDoc& doc, CKeptFilter& kept)
{
    {
        const auto hold = doc.m_Filter.m_bFilterBusy.Wait();
        doc.m_Filter.m_aFilter.swap(kept.list);
        doc.m_Filter.PutBackCompiled(kept.compiled);
    }
    doc.SetAllFlags(4, 0, -1);
    const int64_t lines = doc.GetLineCount();
    if (!kept.hidden.empty()) {
        CStrLineArray::CIterator it;
        it.Init(doc.m_aLines, 0, lines, 1, 0, true);
        for (int64_t y = 0; y < lines && size_t(y / 64) < kept.hidden.size(); ++y, it.Next()) {
            CStrLine* rec = it.m_pCur ? reinterpret_cast<CStrLine*>(it.m_pCur) : doc.RecordAt(y);
            if (rec && (kept.hidden[size_t(y / 64)] >> (y % 64)) & 1)
                rec->m_byFlags |= LINE_HIDDEN;
        }
    }
    auto update = [&] {
        doc.SetViewLines(0, lines, -1, false);
        doc.UpdateAllViews(0, nullptr);
    };
    ov::CallCatchNoMemory(update);
}

}  // namespace

void CBasicDoc::ClearFilter()
{
    m_nFilterClearsWaiting.fetch_add(1, std::memory_order_acq_rel);
    const std::lock_guard command(m_FilterCommand);
    m_nFilterClearsWaiting.fetch_sub(1, std::memory_order_acq_rel);
    bool had = false;
    {
        const auto hold = m_Filter.m_bFilterBusy.Wait();
        had = !m_Filter.m_aFilter.empty();
    }
    ClearFilterConditions(false);
    SetAllFlags(4, 0, -1);
    if (had) {
        ForgetHiddenRuns(*this);
        SetViewLines(0, GetLineCount(), -1, false);
        UpdateAllViews(0, nullptr);
    }
}

/// The narrowed range of a filter with the last empty line taken out of it (shown, not
/// bookmarked). False when nothing is left to filter.
void CBasicDoc::FilterSearchedLines(int64_t& first, int64_t& end) const
{
    GetRestrictRange(first, end, 0);
    end = std::min(end, GetLineCount());
    first = std::clamp<int64_t>(first, 0, std::max<int64_t>(end, 0));
}

bool CBasicDoc::FilterRange(int64_t& first, int64_t& end, int64_t& keptShown)
{
    keptShown = 0;
    FilterSearchedLines(first, end);
    if (end <= 0)
        return false;
    if (end == GetLineCount()) {
        CStrLine* last = RecordAt(end - 1);
        if (last && last->HasNoText() && !(last->m_byFlags & LINE_BOOKMARK)) {
            last->m_byFlags &= uint8_t(~(LINE_HIDDEN | LINE_BOOKMARK));
            keptShown = 1;
            const int64_t was = end;
            end -= 1;
            if (was < 2)
                return false;
        }
    }
    return first < end;
}

void CBasicDoc::AddFilterContext(int64_t first, int64_t end, int32_t before, int32_t after)
{
    if (before > 0) {
        bool prevHidden = false;
        for (int64_t line = first; line < end; ++line) {
            const bool hidden = IsHiddenLine(line);
            if (!hidden && prevHidden)
                SetAllFlags(4, std::max(first, line - before), line);
            prevHidden = hidden;
        }
    }
    if (after > 0) {
        bool nextHidden = false;
        for (int64_t line = end - 1; line >= first; --line) {
            const bool hidden = IsHiddenLine(line);
            if (!hidden && nextHidden)
                SetAllFlags(4, line + 1, std::min(end - 1, line + int64_t(after)) + 1);
            nextHidden = hidden;
        }
    }
}

void CBasicDoc::FilterViewLines(int64_t first, int64_t keptShown, int64_t matched, bool context)
{
    // Forgotten before the views' update: should that run out of memory and the old filter
    // be put back, its runs stay forgotten, which only leaves a replay to show the lines as
    // the filter in force does (no text, caret or selection depends on them).
    ForgetHiddenRuns(*this);
    const bool narrowedEnd = GetRestrictBottom() < GetLineCount() - keptShown;
    const int64_t hint = m_byWrapMode != 0 || context || narrowedEnd ? -1 : first + keptShown + matched;
    SetViewLines(0, GetLineCount(), hint, false);
}

ov::HRESULT CBasicDoc::Filter(const char16_t* text, uint64_t flags, int32_t before, int32_t after, int64_t* count)
{
    const std::lock_guard command(m_FilterCommand);
    if (count)
        *count = 0;
    std::u16string find;
    auto copy = [&] { find.assign(text); };
    if (text && !ov::CallCatchNoMemory(copy))
        return ov::E_OUTOFMEMORY;
    if (find.empty() && !(flags & EmptyTextFilterFlags)) {
        ClearFilter();
        return 0;
    }
    if (flags & ovExFindNumberRange)
        flags &= ~(ovFindReplaceEscSeq | ovFindReplaceOnlyWord | ovFindReplaceRegExp | ovExFindFuzzy);
    if (flags & ovFindReplaceRegExp)
        flags &= ~ovExFindFuzzy;
    // Every refusal below leaves the filter, the lines shown and the selection as they were:
    // what can be judged first is judged before anything changes ...
    if (!find.empty()) {
        CFindSetup setup;
        if (const ov::HRESULT status = SetupFind(find.c_str(), flags & ~ovExFindFuzzy, setup); status != 0)
            return status < 0 ? status : E_FAILED;
        // An expression without a bound and a line the engine cannot search with it, among
        // the lines the filter searches: refused in words before the filter or a line changes.
        int64_t top = 0, bottom = 0;
        FilterSearchedLines(top, bottom);
        const CRegex* regex = setup.m_pRegex;
        if (const ov::HRESULT refused = ov::RefuseRegexLinesTooLong(*this, &regex, 1, top, bottom);
            ov::Failed(refused))
            return refused;
    }
    // ... and what fails in the run (memory running out, a line that cannot be read, a run
    // under way) puts back what was kept.
    CKeptFilter kept;
    if (!KeepFilter(*this, kept))
        return ov::E_OUTOFMEMORY;
    const bool context = before > 0 || after > 0;
    int64_t matched = 0;
    ov::HRESULT status = 0;
    auto run = [&] {
        {
            CFilterDlgItem item;
            item.m_strFind = find;
            item.m_nFlags = flags | FilterItemEnabled;
            std::vector<CFilterDlgItem> list(1, std::move(item));
            const auto hold = m_Filter.m_bFilterBusy.Wait();
            m_Filter.FreeCompiled();
            m_Filter.m_aFilter.swap(list);
        }
        const uint64_t engineFlags = (flags & ~EngineDroppedFlags) | EngineFilterFlags;
        // The compiled text the highlighter shows in the lines that pass, also when no line
        // is searched now: lines an Undo or an edit brings back pass the filter in force.
        auto compile = [&] {
            const auto hold = m_Filter.m_bFilterBusy.Wait();
            m_Filter.FreeCompiled();
            std::u16string compiled = find;
            const uint64_t itemFlags = engineFlags | FilterItemEnabled;
            if (!(itemFlags & KeepsCase) && !compiled.empty()) {
                auto lower = ::MakeLowerFast ? ::MakeLowerFast : &ov::scalar::MakeLowerFast;
                lower(compiled.data(), compiled.data(), long(compiled.size()));
            }
            auto* p = static_cast<char16_t*>(m_Filter.m_FilterHeap.Alloc((compiled.size() + 1) * sizeof(char16_t)));
            if (!compiled.empty())
                std::memcpy(p, compiled.data(), compiled.size() * sizeof(char16_t));
            p[compiled.size()] = 0;
            CFilterItem item;
            item.m_pszFind = p;
            item.m_nFlags = itemFlags;
            item.m_nLen = int32_t(std::min<size_t>(compiled.size(), INT32_MAX));
            m_Filter.m_aFilterItem.push_back(std::move(item));
        };
        int64_t first = 0, end = 0, keptShown = 0;
        if (!FilterRange(first, end, keptShown)) {
            compile();
            FilterViewLines(first, keptShown, 0, context);
            return;
        }
        SetAllFlags(4, 0, -1);
        const bool whole = first == 0 && end + keptShown == GetLineCount();
        CPointU stop = whole ? CPointU{0, 0} : CPointU{0, end};
        int64_t matches = 0;
        long lines = 0;
        {
            const CEngineFilterPassScope own;
            status = InitRegexReplaceString(nullptr, find, std::u16string(), CPointU{0, first}, stop, engineFlags,
                                            false, nullptr, EngineFilterOp, (flags & ovFindNegative) != 0, nullptr,
                                            &matches, &lines, nullptr, context || first > 0 ? -1 : 0);
        }
        if (status < 0)
            return;
        matched = std::max<int64_t>(lines, 0);
        compile();
        AddFilterContext(first, end, before, after);
        // The selection goes once the filter is in force (it may lie in lines now hidden).
        EditDeselectAll(true);
        // Without context lines over a range from line 0 the engine set the view lines.
        if (context || first > 0)
            FilterViewLines(first, keptShown, matched, context);
        else
            ForgetHiddenRuns(*this);
    };
    if (!ov::CallCatchNoMemory(run))
        status = ov::E_OUTOFMEMORY;
    if (status < 0) {
        PutBackFilter(*this, kept);
        return status;
    }
    if (count)
        *count = matched;
    UpdateAllViews(0, nullptr);
    return matched == 0 ? 1 : 0;
}

namespace {

/// `E_REGEX_LINE_TOO_LONG` when a line of [first, end) of doc holds, in the column of one
/// of the cell expressions without a bound on its matches, a cell longer than the engine's
/// window (the cell is the text such an expression is given); else 0. Only lines longer than
/// the window are read.
ov::HRESULT RefuseCellsTooLong(CDocCore& doc, const std::vector<CRegex*>& regexes,
                               const std::vector<int32_t>& columns, int64_t first, int64_t end)
{
    const int64_t window = ov::RegexWindowUnits();
    std::vector<int32_t> unbounded;
    for (size_t i = 0; i < regexes.size(); ++i)
        if (!ov::RegexCanSearch(regexes[i], window + 1))
            unbounded.push_back(columns[i]);
    const CSV* mode = doc.m_nCsvMode ? GetSVFromMode(doc.m_nCsvMode) : nullptr;
    if (unbounded.empty() || !mode)
        return 0;
    std::vector<char16_t> scratch;
    std::vector<CBeginEnd> cells;
    end = std::min(end, doc.GetLogicalLines());
    for (int64_t y = std::max<int64_t>(first, 0); y < end; ++y) {
        const int64_t n = std::min<int64_t>(doc.GetLineLength(y, false), INT32_MAX);
        if (n <= window)
            continue;
        scratch.resize(size_t(n) + 1);
        const CLineTextSegment got = doc.GetLineTextSegment(y, 0, scratch.data(), n);
        // A line that cannot be read (the file changed on disk, no memory) refuses the
        // filter in words before it hides a line.
        if (got.m_nStatus != 0)
            return LineUnreadStatus(doc);
        cells.clear();
        int32_t rangeLen = 0;
        CsvColumnRangeOf(mode, scratch.data(), int32_t(got.m_cch), 0, INT32_MAX, &rangeLen, false, &cells, nullptr,
                         nullptr);
        for (const int32_t column : unbounded)
            if (size_t(column) < cells.size() &&
                int64_t(cells[size_t(column)].m_nEnd) - cells[size_t(column)].m_nBegin > window)
                return ov::E_REGEX_LINE_TOO_LONG;
    }
    return 0;
}

/// The enabled conditions of a block filter whose compiled state a search finding no block
/// leaves for the highlight: the conditions on the block's lines, or else the begin ones,
/// or else the end ones.
std::vector<CFilterDlgItem> NoBlockConditions(const std::vector<CFilterDlgItem>& conditions)
{
    std::vector<CFilterDlgItem> lists[3];  // others, begins, ends
    for (const CFilterDlgItem& c : conditions) {
        if (c.m_nFlags & FilterItemEnabled)
            lists[(c.m_nFlags & ovExFilterBegin) ? 1 : (c.m_nFlags & ovExFilterEnd) ? 2 : 0].push_back(c);
    }
    for (std::vector<CFilterDlgItem>& list : lists) {
        if (!list.empty())
            return std::move(list);
    }
    return {};
}

}  // namespace

ov::HRESULT CBasicDoc::RefuseConditionLinesTooLong(const std::vector<CFilterDlgItem>& conditions, int64_t first,
                                                   int64_t end)
{
    // The expressions given whole lines, and those given a cell with their columns.
    std::vector<CRegex*> lines, cells;
    std::vector<int32_t> columns;
    struct CFree {
        std::vector<CRegex*>& lines;
        std::vector<CRegex*>& cells;
        ~CFree()
        {
            for (CRegex* regex : lines)
                DeleteRegexHost(regex);
            for (CRegex* regex : cells)
                DeleteRegexHost(regex);
        }
    } free{lines, cells};
    ov::HRESULT refused = 0;
    auto probe = [&] {
        for (const CFilterDlgItem& c : conditions) {
            if (!(c.m_nFlags & FilterItemEnabled) || !(c.m_nFlags & ovFindReplaceRegExp) ||
                (c.m_nFlags & ovExFindLinkFile) || !c.IsUsable())
                continue;
            // Room first: a compiled expression is never left without an owner.
            lines.reserve(lines.size() + 1);
            cells.reserve(cells.size() + 1);
            columns.reserve(columns.size() + 1);
            uint32_t error = 0;
            // One that does not compile is the filter's own to tell.
            CRegex* regex = NewFilterRegexHost(c.m_nFlags, c.m_strFind.c_str(), error);
            if (!regex)
                continue;
            if (c.m_nColumn >= 0) {
                cells.push_back(regex);
                columns.push_back(c.m_nColumn);
            } else {
                lines.push_back(regex);
            }
        }
        refused = ov::RefuseRegexLinesTooLong(*this, lines, first, end);
        if (!ov::Failed(refused))
            refused = RefuseCellsTooLong(*this, cells, columns, first, end);
    };
    if (!ov::CallCatchNoMemory(probe))
        return ov::E_OUTOFMEMORY;
    return refused;
}

ov::HRESULT CBasicDoc::Filter(const std::vector<CFilterDlgItem>& conditions, int32_t before, int32_t after,
                              int64_t* count, int64_t* blocks)
{
    const std::lock_guard command(m_FilterCommand);
    if (count)
        *count = 0;
    if (blocks)
        *blocks = 0;
    bool beginEnd = false, linked = false, enabled = false, column = false;
    for (const CFilterDlgItem& c : conditions) {
        if (!(c.m_nFlags & FilterItemEnabled))
            continue;
        enabled = true;
        beginEnd = beginEnd || (c.m_nFlags & (ovExFilterBegin | ovExFilterEnd)) != 0;
        linked = linked || (c.m_nFlags & ovExFindLinkFile) != 0;
        column = column || c.m_nColumn >= 0;
    }
    if (!enabled) {
        ClearFilter();
        return 0;
    }
    if (conditions.size() == 1 && !beginEnd && !linked) {
        const CFilterDlgItem& c = conditions.front();
        if (c.m_nColumn < 0 && c.m_nColumn != -2 && !(c.m_nFlags & ovFindWholeString))
            return Filter(c.m_strFind.c_str(), c.m_nFlags & ~(FilterItemEnabled | ovFindWholeString), before, after,
                          count);
    }
    // Every refusal below leaves the filter, the lines shown and the selection as they were.
    if (column && !GetSVFromMode(m_nCsvMode))
        return E_BAD_ARGUMENT;
    {
        int64_t top = 0, bottom = 0;
        FilterSearchedLines(top, bottom);
        if (const ov::HRESULT refused = RefuseConditionLinesTooLong(conditions, top, bottom); ov::Failed(refused))
            return refused;
    }
    CKeptFilter kept;
    if (!KeepFilter(*this, kept))
        return ov::E_OUTOFMEMORY;
    const bool context = before > 0 || after > 0;
    int64_t matched = 0, sets = 0;
    ov::HRESULT status = 0;
    auto run = [&] {
        {
            std::vector<CFilterDlgItem> list = conditions;
            const auto hold = m_Filter.m_bFilterBusy.Wait();
            m_Filter.FreeCompiled();
            m_Filter.m_aFilter.swap(list);
        }
        int64_t first = 0, end = 0, keptShown = 0;
        if (FilterRange(first, end, keptShown)) {
            SetAllFlags(4, 0, first);
            SetAllFlags(4, end, -1);
            if (beginEnd)
                status = FilterBeginEnd(first, end, &conditions, false, &matched, nullptr, &sets);
            else
                status = FilterCSV(first, end, &conditions, false, &matched, nullptr, 0, nullptr);
            if (status >= 0 && matched < 0)
                status = E_FAILED;
            if (status < 0)
                return;
            AddFilterContext(first, end, before, after);
            // The selection goes once the filter is in force (it may lie in lines now hidden).
            EditDeselectAll(true);
        } else {
            // No line is searched now: the conditions are compiled all the same, so the lines
            // an Undo or an edit brings back show the colours of their matches.
            // Of blocks, those a search that finds no block leaves: the other conditions, or
            // else the begin conditions, or else the end ones.
            const int64_t at = std::max<int64_t>(first, 0);
            const std::vector<CFilterDlgItem> noBlock = beginEnd ? NoBlockConditions(conditions) : conditions;
            status = FilterCSV(at, at, &noBlock, false, &matched, nullptr, 0, nullptr);
            if (status < 0)
                return;
            matched = 0;
        }
        FilterViewLines(first, keptShown, matched, context);
    };
    if (!ov::CallCatchNoMemory(run))
        status = ov::E_OUTOFMEMORY;
    if (status < 0) {
        PutBackFilter(*this, kept);
        return status;
    }
    if (count)
        *count = matched;
    if (blocks)
        *blocks = sets;
    UpdateAllViews(0, nullptr);
    return matched == 0 ? 1 : 0;
}

void CBasicDoc::BookmarkVisibleLines()
{
    const std::lock_guard command(m_FilterCommand);
    if (!IsFilterApplied())
        return;
    int64_t first = 0, end = 0;
    GetRestrictRange(first, end, 0);
    end = std::min(end, GetLineCount());
    if (end > first && end > 0) {
        const CStrLine* last = RecordAt(end - 1);
        if (last && last->HasNoText())
            --end;
    }
    if (GetFastViewBookmarks()) {
        // A large-file list: each number goes into the sorted list by itself.
        for (int64_t line = std::max<int64_t>(first, 0); line < end; ++line) {
            const CStrLine* rec = RecordAt(line);
            if (rec && !(rec->m_byFlags & (LINE_HIDDEN | LINE_BOOKMARK)))
                BookmarkToggle(line, 1);
        }
        return;
    }
    // One pass sets the bits and counts them; the observers hear of it once.
    int64_t added = 0;
    for (int64_t line = std::max<int64_t>(first, 0); line < end; ++line) {
        CStrLine* rec = RecordAt(line);
        if (rec && !(rec->m_byFlags & (LINE_HIDDEN | LINE_BOOKMARK))) {
            rec->m_byFlags |= LINE_BOOKMARK;
            ++added;
        }
    }
    if (added == 0)
        return;
    m_nBookmarks.fetch_add(added, std::memory_order_relaxed);
    GetObserver()->OnBookmarksChanged();
}
