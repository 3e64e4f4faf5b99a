// The duplicate removal driver: the adjacent road (every item against its neighbour, or
// runs of equal key cells combined into their first line) and the hashed road (a 256-bit
// hash per item, then the search over all hashes); the marked lines go in one step, or
// the marks stay as bookmarks. The entry's duplicate request records one undo pair: the
// old text of the range, then the new range.
#include "core/document/sort/delete_duplicates.h"

#include "core/document/basic_doc.h"
#include "core/document/history/history_checkpoint.h"
#include "core/document/history/range_text.h"
#include "core/document/read/source_watch.h"
#include "core/document/read/thread_buf.h"
#include "core/document/sort/hash_lines.h"
#include "core/document/sort/key_pass.h"
#include "core/document/sort/sort_doc.h"
#include "core/document/sort/sort_records.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/host/locale/number_locale.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/lines/sel.h"
#include "core/runtime/memory/blocks.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

using namespace ov::dedup;

ov::HRESULT CThreadUniqueDataAdj::Initialize(CDocCore* doc, CThreadDataDD* data)
{
    const bool fileBacked = doc->UsesTempFile() || doc->ReadsLinesInPlace();
    if (fileBacked || data->m_bModify) {
        pThreadContext = new CThreadBuf(doc, data->m_bModify, false);
        pThreadContext->m_pHeap = pHeap;
    }
    const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
    const int units = int(std::min<int64_t>(longest + 96, 0x7FFFFE00));
    if (fileBacked) {
        m_buf[0].GetBuf(units);
        m_buf[1].GetBuf(units);
    }
    if (!data->m_aCombineCols.empty())
        m_bufCell.GetBuf(units);
    return 0;
}

int32_t CDocCore::ThreadDeleteDuplicateAdjacentOnly(CThreadDataDD* data, CThreadUniqueDataAdj* slot)
{
    ov::HRESULT status = 0;
    auto run = [&] {
        if (!UsesTempFile() && !ReadsLinesInPlace()) {
            status = AdjacentDuplicateDispatch<0>(this, data, slot);
            return;
        }
        const uint32_t cp = m_nFileCodePage;
        status = cp == 65537 || cp == 65538 || cp == 65540 ? AdjacentDuplicateDispatch<1>(this, data, slot)
                                                           : AdjacentDuplicateDispatch<2>(this, data, slot);
    };
    if (!ov::CallCatchNoMemory(run)) {
        data->m_bStop.store(true, std::memory_order_relaxed);
        status = E_DUP_NO_MEMORY;
    }
    if (data->m_bModify)
        status = EndWritingSlot(this, *data, slot->pThreadContext, status);
    return status;
}

namespace {

/// Pages freed on every way out.
struct CPages {
    void* p = nullptr;
    ~CPages() { ov::FreePages(p); }
};

/// Frees the hash array on a thread of its own; on this thread when none can be started.
void FreePagesDetached(void* pages)
{
    if (!pages)
        return;
    try {
        std::thread([pages] { ov::FreePages(pages); }).detach();
    } catch (const std::system_error&) {
        ov::FreePages(pages);
    } catch (const std::bad_alloc&) {
        ov::FreePages(pages);
    }
}

/// Puts back the old text (and change mark) of every head a failed combine rewrote,
/// newest first.
void PutCombinedHeadsBack(CDocCore* doc, CThreadDataDD& data)
{
    if (data.m_aHeads.empty())
        return;
    CThreadBuf staging(doc, true, false);
    for (size_t k = data.m_aHeads.size(); k-- > 0;) {
        const CCombinedHead& head = data.m_aHeads[k];
        CStrLine* rec = doc->RecordAt(head.line);
        staging.m_nLine = head.line;
        if (ov::Failed(rec->StoreTextInLineFile(doc, head.text.data(), int32_t(head.text.size()), staging)))
            continue;
        if (!head.wasChanged)
            rec->m_wFlags &= uint16_t(~LineFlag::Changed);
    }
    if (doc->UsesTempFile())
        doc->FlushThreadBuf(staging);
    data.m_aHeads.clear();
}

/// The search over the hashes as one pool task, waited for in steps of 500 ms with the
/// progress window kept alive; on this thread when no task can be made. The task's handle
/// lives in this frame and takes no memory of its own: once the task runs on the search,
/// nothing failing here (the progress window's showing) leaves this frame before the task
/// ended.
ov::HRESULT SearchOnPool(CDuplicateSearch& search, CDocProgress* progress)
{
    std::optional<ov::AsyncDetail::HANDLE<ov::HRESULT>> task;
    const auto start = [&] { task.emplace(ov::RunAsync([&search] { return FindDuplicateHashes(search); })); };
    if (ov::RunGivingUpOnNoMemory(start) != 0 || !task)
        return FindDuplicateHashes(search);
    while (!task->WaitFor(500'000'000))
        progress->Show();
    return task->Get();
}

}  // namespace

ov::HRESULT CDocCore::DeleteDuplicate256(CDocProgress* progress, int64_t first, int64_t& end,
                                         const std::vector<CSortInfo>* keys, uint32_t flags, int64_t* count,
                                         const std::vector<CSel>* sels, std::vector<CSel>** outSels,
                                         const char16_t* separator, uint32_t combineFlags, const char16_t* locale,
                                         std::unique_ptr<char16_t[]>* undoText, int32_t* threadsOut)
{
    if (!undoText || !threadsOut || !count || !progress || !keys || keys->empty())
        return E_DUP_BAD_ARG;
    *count = 0;
    const int64_t lines = GetLineCount();
    if (first < 0 || end > lines || end < first)
        return E_DUP_BAD_ARG;
    // Lines read from a source file that changed under the document would be zeros or
    // foreign bytes, and every one of them a duplicate of the others.
    const CSourceWatch watch(*this);
    if (const ov::HRESULT changed = watch.Check(); changed < 0)
        return changed;
    const CDuplicateSeams* seams = m_pDuplicateSeams;
    CThreadDataDD data;
    for (const CSortInfo& key : *keys)
        (key.m_dwFlags & CombineColumn ? data.m_aCombineCols : data.m_aKeys).push_back(key.m_nColumn);
    const bool combine = !data.m_aCombineCols.empty();
    if (combine)
        flags &= ~ovBookmark;
    const bool adjacent = combine || (flags & ovAdjacentOnly);
    const bool bookmark = (flags & ovBookmark) != 0;
    progress->m_nStages = adjacent ? 1 : 3;
    progress->EnableCancel(true, false);
    const int64_t workEnd = bookmark ? std::min(end + 1, lines) : end;
    bool wholeLines = true;
    for (const int32_t column : data.m_aKeys)
        wholeLines = wholeLines && column < 0;
    const bool selMode = wholeLines && sels && (flags & ovSortInspectSelOnly);
    // Every selection lies on a line of the document, and in selection mode inside the
    // range: the marks and the deletion address lines by the records.
    if (sels) {
        for (const CSel& s : *sels) {
            const int64_t lo = selMode ? first : 0, hi = selMode ? workEnd : lines;
            if (s.m_nStartLine < lo || s.m_nStartLine >= hi || s.m_nEndLine < 0 || s.m_nEndLine >= lines)
                return E_DUP_FAIL;
        }
    }
    const int64_t items = selMode ? int64_t(sels->size()) : workEnd - first;

    // The marks, one byte a line of the document, addressed by line number.
    CPages marks;
    if (adjacent || !bookmark) {
        marks.p = seams && seams->bFailMarks ? nullptr : ov::AllocPages(uint64_t(lines) + 1);
        if (!marks.p)
            return E_DUP_NO_MEMORY;
    }
    uint8_t* lineMarks = static_cast<uint8_t*>(marks.p);
    data.m_pProgress = progress;
    data.m_nStart = first;
    data.m_pDelete = lineMarks ? lineMarks + first : nullptr;
    data.m_pSels = selMode ? sels : nullptr;
    data.m_pszSeparator = separator ? separator : u"";
    data.m_pszLocale = locale ? locale : u"";
    data.m_dwFlags = flags;
    data.m_dwCombineFlags = combineFlags;
    data.m_bModify = combine;
    data.m_pSeams = seams;
    if (seams) {
        data.nForceSlots = seams->nForceSlots;
        data.nMinLinesForTest = seams->nMinItems;
    }

    ov::HRESULT status = 0;
    int32_t threads = 0;
    if (items > 1) {
        progress->Start(1000000, items, MsgDuplicateSearch, false);
        if (adjacent) {
            // Pairs are the items of the run: pair i joins item i and item i + 1.
            data.m_nFirst = selMode ? 0 : first;
            data.m_nEnd = selMode ? items - 1 : workEnd - 1;
            data.m_nWholeFirst = data.m_nFirst;
            data.nNextLine.store(data.m_nFirst, std::memory_order_relaxed);
            data.m_bUseArena = combine ? 1 : 0;
            int64_t marked = 0;
            status = DoParallel<CThreadDataDD, CThreadUniqueDataAdj, &CDocCore::ThreadDeleteDuplicateAdjacentOnly>(
                this, data, &marked, combine ? 2 : 0, false);
            threads = data.m_nThreadsUsed;
            if (const ov::HRESULT changed = status >= 0 ? watch.Check() : 0; changed < 0)
                status = changed;
            if (status >= 0)
                *count = marked;
            else if (combine)
                PutCombinedHeadsBack(this, data);
        } else {
            CPages hashes;
            hashes.p = ov::AllocPages(uint64_t(items) * sizeof(HASH_INFO256));
            if (!hashes.p) {
                status = E_DUP_NO_MEMORY;
            } else {
                CHashKeyRules rules;
                if (!wholeLines)
                    rules.columns = data.m_aKeys;
                rules.csvMode = m_nCsvMode;
                rules.lower = (flags & ovSortIgnoreCase) != 0;
                rules.keepEmptyCells = !(flags & ovIgnoreEmptyCells);
                rules.ignoreEmptyLines = (flags & ovIgnoreEmptyLines) != 0;
                HASH_INFO256* records = static_cast<HASH_INFO256*>(hashes.p);
                status = HashLinesPass(this, records, progress, rules, first, workEnd, data.m_pSels,
                                       MayHashFileBytes(this), &threads, seams ? seams->pKeySeams : nullptr);
                if (const ov::HRESULT changed = status >= 0 ? watch.Check() : 0; changed < 0)
                    status = changed;
                if (status >= 0) {
                    progress->NextStage(0);
                    progress->EnableCancel(false, false);
                    CDuplicateSearch search;
                    search.pRecords = records;
                    search.nRecords = items;
                    search.bIncludeAll = (flags & ovIncludeAll) != 0;
                    search.bBookmark = bookmark;
                    search.pDoc = this;
                    search.pMarks = bookmark ? nullptr : lineMarks;
                    if (seams)
                        search.tuning = seams->search;
                    status = SearchOnPool(search, progress);
                    progress->NextStage(0);
                    progress->RestoreText();
                    // Bookmarks set stay set, so they are counted however the search ended.
                    m_nBookmarks.fetch_add(search.nBookmarked.load(), std::memory_order_relaxed);
                    if (status >= 0)
                        *count = search.nFound;
                }
                FreePagesDetached(hashes.p);
                hashes.p = nullptr;
            }
        }
    }
    if (ov::Failed(status)) {
        *count = 0;
        return status;
    }
    if (*count < 1)
        return 1;
    *threadsOut = threads;
    if (bookmark)
        return 0;

    // The deletion walks the records from the bottom of the document up; they are handed
    // to it in that order whatever order the caller keeps, and come back in the caller's.
    // Everything the records need is had before a line goes.
    std::vector<size_t> order;
    std::vector<CSel> kept, renumbered;
    std::vector<CSel>* out = nullptr;
    auto prepare = [&] {
        if (!sels)
            return;
        order.resize(sels->size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return (*sels)[a].m_nStartLine > (*sels)[b].m_nStartLine;
        });
        kept.reserve(order.size());
        for (const size_t k : order)
            kept.push_back((*sels)[k]);
        if (outSels) {
            renumbered.resize(kept.size());
            out = *outSels ? *outSels : new std::vector<CSel>;
            *outSels = out;
            out->clear();
            out->reserve(kept.size());
        }
    };
    bool prepared = false;
    try {
        prepared = ov::CallCatchNoMemory(prepare);
    } catch (const std::bad_alloc&) {
        prepared = false;
    }
    if (!prepared) {
        *count = 0;
        PutCombinedHeadsBack(this, data);
        return E_DUP_NO_MEMORY;
    }
    // A combine rewrites its head lines even where no merged line was selected for
    // deletion: a rewritten head is a change like a deleted line (heads are numbered as
    // before the deletion). From here on the heads stand rewritten: memory running out (a
    // head read back from its file, the deletion) counts as a change, so that the caller
    // keeps its records (the old text of the whole range gives it back), never a changed
    // text without a step.
    bool headChanged = false;
    auto checkHeads = [&] {
        for (const CCombinedHead& h : data.m_aHeads) {
            CStrLine* rec = GetStrLine(h.line);
            const char16_t* now = rec ? rec->GetText() : nullptr;
            if (!rec || size_t(rec->GetLength()) != h.text.size() ||
                (!h.text.empty() && (!now || !std::equal(h.text.begin(), h.text.end(), now)))) {
                headChanged = true;
                break;
            }
        }
    };
    if (!ov::CallCatchNoMemory(checkHeads))
        headChanged = true;
    const int64_t linesBefore = GetLineCount();
    int64_t deleted = 0;
    auto remove = [&] { deleted = DeleteLinesBoolArray(first, end, lineMarks + first, sels ? &kept : nullptr); };
    const bool removed = ov::CallCatchNoMemory(remove);
    if (!removed) {
        // Some of the lines may have gone: the change stands, told by its count.
        deleted = linesBefore - GetLineCount();
        headChanged = true;
    }
    *count = deleted;
    end -= deleted;
    if (out && removed) {
        auto place = [&] {
            for (size_t j = 0; j < order.size(); ++j)
                renumbered[order[j]] = kept[j];
            for (const CSel& s : renumbered)
                if (s.m_nStartLine != -1)
                    out->push_back(s);
        };
        if (!ov::CallCatchNoMemory(place))
            out->clear();
    }
    // The lines stand combined with their undo records: memory running out for the layout
    // of the combined cells leaves the layout to the next one rather than answering out of
    // memory over a change whose step would then be lost.
    if (combine && GetSVFromMode(m_nCsvMode) && g_HostSettings.m_bAdjustColumnVisible) {
        auto layout = [&] { ValidateCsv(-1, 0, -1, g_HostSettings.m_bAdjustColumnAuto ? 0x27 : 0x23); };
        (void)ov::CallCatchNoMemory(layout);
    }
    return deleted > 0 || headChanged ? 0 : 1;
}

namespace {

/// The progress object of one request: the seam's, or a progress window's own.
struct CDuplicateProgress {
    CDuplicateProgress(CDocCore* doc, uint16_t message)
        : p(doc->m_pDuplicateSeams && doc->m_pDuplicateSeams->pProgress ? doc->m_pDuplicateSeams->pProgress : &own)
    {
        p->m_nStartTime = SteadyMilliseconds();
        p->Begin(message, nullptr, false, false, false);
    }
    ~CDuplicateProgress() { p->End(); }
    CProgressDlg own;
    CDocProgress* p;
};

/// The end of a range for an undo step: column 0 of line end, or the end of the last line
/// when end is the last line or the line count. A step that ends at column 0 of the last
/// line would give that line the line end of the text put back before it when undone. A
/// document narrowed to end before its last line keeps that line out of the step: the step
/// may not name a line outside the narrowed lines, or Undo would refuse it.
CPointU RangeEndPos(CDocCore* doc, int64_t end)
{
    const int64_t lines = doc->GetLineCount();
    if (end < lines - 1 || (end == lines - 1 && doc->m_nRestrictBottom == end))
        return {0, end};
    return lines > 0 ? CPointU{doc->GetLineLength(lines - 1, true), lines - 1} : CPointU{0, 0};
}

/// The bookmarks of lines [first, last]: a step that puts them back when replayed in the
/// direction applyInverse names.
std::shared_ptr<CLineOrderStep> BookmarkStep(CDocCore* doc, int64_t first, int64_t last, bool applyInverse)
{
    auto step = std::make_shared<CLineOrderStep>();
    step->bookmarks = true;
    step->applyInverse = applyInverse;
    step->first = first;
    step->count = std::max<int64_t>(std::min(last + 1, doc->GetLineCount()) - first, 0);
    if (doc->m_nBookmarks.load(std::memory_order_relaxed) > 0)
        for (int64_t y = first; y < first + step->count; ++y)
            if (doc->RecordAt(y)->m_byFlags & LINE_BOOKMARK)
                step->marked.push_back(y);
    return step;
}

/// BookmarkStep inside an out-of-memory scope; false when memory ran out.
bool TakeBookmarkStep(CDocCore* doc, int64_t first, int64_t last, bool applyInverse,
                      std::shared_ptr<CLineOrderStep>& step)
{
    auto take = [&] { step = BookmarkStep(doc, first, last, applyInverse); };
    try {
        return ov::CallCatchNoMemory(take);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

/// The first line that may not be removed from under: the narrowed top, or the heading
/// lines when headings are protected.
int64_t ProtectedTop(const CDocCore* doc)
{
    int64_t top = doc->m_nRestrictTop > 0 ? doc->m_nRestrictTop : 0;
    if (g_HostSettings.m_bNoEditHeadings && doc->m_nHeadingLines > top)
        top = doc->m_nHeadingLines;
    return top;
}

}  // namespace

ov::HRESULT CDocCore::OnSortDuplicates(const std::vector<CSortInfo>& criteria, CPointU& start, CPointU& end,
                                       int64_t* count, const char16_t* locale, const std::vector<CSel>* sels,
                                       std::vector<CSel>** outSels, const char16_t* separator, uint32_t combineOptions)
{
    std::vector<CSortInfo> keys = criteria;
    const uint32_t head = keys[0].m_dwFlags;
    const bool bookmarking = !separator && (head & ov::sortdoc::ovRemoveDuplicates) && (head & ovBookmark);
    if (separator)
        keys[0].m_dwFlags |= ovAdjacentOnly;
    const int64_t lineCount = GetLineCount();
    if (start.y < 0 || start.y >= lineCount || end.y < 0)
        return E_DUP_BAD_ARG;
    if (end.y >= lineCount)
        end = {GetLineLength(lineCount - 1, true), lineCount - 1};
    int64_t ignored = 0;
    if (!count)
        count = &ignored;
    *count = 0;

    CTimeStatus time;
    time.m_nStart = SteadyMilliseconds();
    time.m_bStarted = 1;
    int32_t threads = 0;
    CDuplicateProgress progress(this, bookmarking ? MsgBookmarkProgress : MsgDuplicateProgress);
    start.x = 0;
    auto report = [&](ov::HRESULT status) {
        if (!separator && status >= 0) {
            char16_t text[260];
            FormatDocNumber(text, 260, 0, *count);
            time.Show(bookmarking ? MsgBookmarksDone : MsgDuplicatesDone, text);
        }
        return status;
    };
    if (bookmarking) {
        // The end line itself takes part; no text changes, so nothing is kept for undo.
        if (end.y <= start.y)
            return report(1);
        // Duplicates are found line by line: a record whose quoted cell holds a line break
        // would be compared a line of it at a time, and a line of it bookmarked. Such a
        // table is refused before anything is bookmarked (the Advanced dialog joins such
        // records into one line each first).
        if (const ov::HRESULT cut =
                ov::sortdoc::RefuseRecordsOverLines(*this, start.y, std::min(end.y + 1, lineCount), progress.p);
            cut < 0) {
            const ov::HRESULT told = cut == ov::sortdoc::E_SORT_CUTS_RECORD ? ov::sortdoc::E_BOOKMARK_DUPS_CUTS_RECORD
                                                                             : cut;
            GetPrompt()->ShowErrorCode(told, 0, 0x30);
            return told;
        }
        int64_t rangeEnd = end.y;
        std::unique_ptr<char16_t[]> none;
        const ov::HRESULT status = DeleteDuplicate256(progress.p, start.y, rangeEnd, &keys, head & FlagsMask, count,
                                                      sels, outSels, nullptr, combineOptions, locale, &none, &threads);
        if (status < 0) {
            GetPrompt()->ShowErrorCode(status, 0, 0x30);
            return status;
        }
        NotifyViews(0);
        return report(status);
    }

    bool adjustA = false, adjustB = false;
    if (end.x != 0) {
        if (end.y != lineCount - 1) {
            end = {0, end.y + 1};
            adjustA = true;
        } else {
            adjustB = true;
        }
    }
    int64_t rangeEnd = adjustB ? end.y + 1 : end.y;
    if (end.y <= start.y)
        return report(1);
    // Deleting or combining lines would cut apart a record whose quoted cell holds a line
    // break: such a table is refused before anything is taken or changed. The walk runs
    // under the removal's progress; its Stop changes nothing and is not told.
    if (const ov::HRESULT cut = ov::sortdoc::RefuseRecordsOverLines(*this, start.y, rangeEnd, progress.p); cut < 0) {
        GetPrompt()->ShowErrorCode(cut, 0, 0x30);
        return cut;
    }
    const uint8_t lastKind = RecordAt(lineCount - 1)->GetLineEnd();
    const CPointU undoStart{0, start.y};
    std::unique_ptr<char16_t[]> oldText;
    int64_t oldLength = 0;
    // A record the Advanced dialog joined into one line keeps its breaks inside that line
    // on Undo: the old text is recorded in pieces at such lines.
    std::vector<CDeletedPiece> oldPieces;
    bool kept = false;
    uint32_t revision = 0;
    const CPointU oldEnd = RangeEndPos(this, rangeEnd);
    // A range ending at the narrowed bottom ends at the start of the line below it, whose
    // line break undo may not take while the document stays narrowed: its step then names
    // the text up to the last narrowed line's end instead (when that line end is the same
    // after the removal, below).
    const bool toNarrowedBottom = m_nRestrictBottom >= 0 && rangeEnd == m_nRestrictBottom && oldEnd.x == 0 &&
                                  oldEnd.y == rangeEnd && rangeEnd > 0;
    const CPointU oldLastEnd =
        toNarrowedBottom ? CPointU{GetLineLength(rangeEnd - 1, true), rangeEnd - 1} : oldEnd;
    const uint8_t oldLastKind = toNarrowedBottom ? RecordAt(rangeEnd - 1)->GetLineEnd() : uint8_t(0);
    // The revision runs recorded below go again when nothing is deleted.
    CHistoryCheckpoint checkpoint(*this);
    if (!GetEditState().m_bHistoryOff) {
        revision = GetLineRevision(undoStart.y);
        // A range too long to keep asks before the marks' records are written.
        const bool tooLong = RangeTooLongToKeep(this, undoStart, oldEnd);
        // No line has changed yet: memory running out for the marks' records leaves the
        // history as it was.
        auto marks = [&] { SaveHistoryRevision(undoStart.y, std::min(rangeEnd + 1, lineCount)); };
        if (!tooLong && !ov::CallCatchNoMemory(marks)) {
            checkpoint.Restore();
            return E_DUP_NO_MEMORY;
        }
        const ov::HRESULT taken = tooLong ? GoOnWithoutKeeping(this)
                                          : GetRangeText(this, undoStart, oldEnd, &oldText, &oldLength, &oldPieces);
        if (taken == ov::E_OUTOFMEMORY) {
            checkpoint.Restore();
            return E_DUP_NO_MEMORY;
        }
        if (taken < 0 && taken != S_TOO_LARGE_TO_UNDO) {
            checkpoint.Restore();
            return taken;
        }
        kept = taken >= 0;
        if (!kept)
            progress.p->ForceDiscardUndo();
    }
    if (UsesTempFile())
        ReleasePendingLines();
    // The undo steps hold text, which keeps no bookmarks: the bookmarks of the range before
    // and after are steps of their own around them.
    std::shared_ptr<CLineOrderStep> marksBefore;
    if (kept && !TakeBookmarkStep(this, start.y, oldEnd.y, true, marksBefore)) {
        checkpoint.Restore();
        return E_DUP_NO_MEMORY;
    }
    // And the folds' collapse marks with them (the lines Undo puts back are new lines).
    CTakenLineMarks foldsBefore;
    auto takeFolds = [&] { foldsBefore = TakeLineMarks(undoStart.y, oldEnd.y + 1); };
    if (kept && !ov::CallCatchNoMemory(takeFolds)) {
        checkpoint.Restore();
        return E_DUP_NO_MEMORY;
    }

    const int64_t before = rangeEnd;
    // The search raises only before a line changes (a combine puts its heads back itself):
    // memory running out there leaves the lines and, restored below, the history.
    ov::HRESULT status = E_DUP_NO_MEMORY;
    auto search = [&] {
        status = DeleteDuplicate256(progress.p, start.y, rangeEnd, &keys, head & FlagsMask, count, sels, outSels,
                                    separator, combineOptions, locale, &oldText, &threads);
    };
    if (!ov::CallCatchNoMemory(search)) {
        status = E_DUP_NO_MEMORY;
        *count = 0;
    }
    if (status != 0 && kept)
        checkpoint.Restore();
    if (status < 0) {
        // Nothing was deleted, and heads a combine rewrote were put back.
        GetPrompt()->ShowErrorCode(status, 0, 0x30);
        if (UsesTempFile())
            ReleasePendingLines();
        return status;
    }
    if (status == 0) {
        // The lines have changed: memory running out from here on leaves the lines' ends
        // and their layout to the next edit, never the change without its records.
        const int64_t linesAfter = GetLineCount();
        auto lineEnds = [&] {
            if (adjustB) {
                if (rangeEnd == start.y) {
                    // Every line of a range that reached the end went: an empty last line
                    // stays in their place, so the line above keeps its line end.
                    InsertNewLine(start.y, lastKind, false);
                } else {
                    // The line now last keeps the old last line's end: a text that ended
                    // without a line break still does.
                    RecordAt(GetLineCount() - 1)->SetLineEnd(lastKind);
                }
            } else if (GetLineCount() <= ProtectedTop(this)) {
                InsertNewLine(ProtectedTop(this), lastKind, false);
            }
            FixSplitCrLf(start.y, rangeEnd + GetLineCount() - linesAfter, nullptr);
        };
        (void)ov::CallCatchNoMemory(lineEnds);
        rangeEnd += GetLineCount() - linesAfter;
        // Lines below the removed ones moved up: their start states are stale until the
        // view recomputes them.
        if (CarriesCommentState())
            GetEditState().m_bColourChanged = true;
        const int64_t delta = rangeEnd - before;
        end.y += delta;
        if (m_nRestrictBottom >= 0)
            m_nRestrictBottom += delta;
        m_bFileOrderIntact = 0;
        InvalidateLayout();
        auto layout = [&] { SetViewLines(0, GetLineCount(), -1, false); };
        (void)ov::CallCatchNoMemory(layout);
        if (adjustB)
            end = RangeEndPos(this, GetLineCount());
        // What the other views are told went and came (as the step's records tell Undo and
        // Redo, when kept).
        CPointU toldOldEnd = oldEnd, toldNewEnd = RangeEndPos(this, rangeEnd);
        if (kept) {
            CPointU newEnd = RangeEndPos(this, rangeEnd);
            CPointU keptOldEnd = oldEnd;
            int64_t keptOldLength = oldLength;
            const int endUnits = oldLastKind < 4 ? LineEndUnits[oldLastKind] : 0;
            if (toNarrowedBottom && rangeEnd > undoStart.y && newEnd.x == 0 && newEnd.y == rangeEnd &&
                RecordAt(rangeEnd - 1)->GetLineEnd() == oldLastKind && oldLength >= endUnits) {
                // The last narrowed line's end is the same before and after: the step leaves it out.
                newEnd = {GetLineLength(rangeEnd - 1, true), rangeEnd - 1};
                keptOldEnd = oldLastEnd;
                keptOldLength = oldLength - endUnits;
                // That line end ends the last piece, a run of line ends.
                if (!oldPieces.empty() && !oldPieces.back().inLine && oldPieces.back().length >= endUnits) {
                    oldPieces.back().length -= endUnits;
                    if (oldPieces.back().length == 0)
                        oldPieces.pop_back();
                } else {
                    // The pieces would reach past the kept text: it is recorded whole.
                    oldPieces.clear();
                }
            }
            std::shared_ptr<CLineOrderStep> marksAfter;
            if (!TakeBookmarkStep(this, start.y, newEnd.y, false, marksAfter))
                marksAfter.reset();
            // The lines have changed: memory running out for their records gives the history
            // up, the user told, rather than leave a step whose Undo gives back part of them.
            auto record = [&] {
                SaveHistoryLineOrder(std::move(marksBefore), true);
                const bool folds = SaveTakenLineMarks(foldsBefore, oldPieces.size() + 3);
                SaveTakenText(this, undoStart, keptOldEnd, HistoryOp::DeleteText | HistoryFlag::ByCommand,
                              oldText.get(), keptOldLength, oldPieces, true, revision);
                SetModifiedFlagInternal(true);
                SaveHistory(undoStart, newEnd, 3, 0, nullptr, 0, 0, true, revision);
                if (marksAfter)
                    SaveHistoryLineOrder(std::move(marksAfter), true);
                SaveHistoryLineMarks(undoStart.y, newEnd.y + 1, 0, folds);
            };
            if (!ov::CallCatchNoMemory(record))
                GiveUpHistoryNoMemory();
            // The step stands: nothing below may take it back.
            checkpoint.Commit();
            toldOldEnd = keptOldEnd;
            toldNewEnd = newEnd;
        }
        // The other views follow the lines kept, with or without undo: the old lines taken
        // out, the kept ones put in; points below them stay on their text.
        FollowViewsThroughEdits(2, [&](size_t i) {
            return i == 0 ? RangeEdit(undoStart, toldOldEnd, undoStart) : RangeEdit(undoStart, undoStart, toldNewEnd);
        });
        if (adjustA)
            end = end.y > start.y ? CPointU{GetLineLength(end.y - 1, true), end.y - 1} : CPointU{0, end.y};
        if (UsesTempFile())
            ReleasePendingLines();
        SetModifiedFlag(true);
        NotifyViews(0);
    }
    return report(status);
}

ov::HRESULT CBasicDoc::DeleteDuplicates(uint32_t flags, int64_t* count)
{
    if (count)
        *count = 0;
    const int64_t last = GetLineCount() - 1;
    if (last < 0)
        return 1;
    const std::vector<CSortInfo> criteria{CSortInfo{-1, flags | ov::sortdoc::ovRemoveDuplicates}};
    CPointU start{0, 0};
    CPointU end{GetLineLength(last, true), last};
    GetEditState().m_bNewUndoGroup = true;
    return OnSortColumn(&criteria, start, end, count, u"", nullptr, nullptr, nullptr, 0, nullptr);
}
