// The zone runner of the replace driver: one zone of a pass on every allowed thread when the
// threaded driver of the document's line storage serves it, else on one thread, the undo
// records of a rewrite merged as one step or undo given up for the whole document, and the
// worker entries of a parallel zone.

#include "core/document/replace/zone_runner.h"

#include "core/document/colour/find_hilite.h"
#include "core/document/doc_core.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/history/replace_history.h"
#include "core/document/replace/line/undo_append.h"
#include "core/document/replace/mt_mem/dispatch.h"
#include "core/document/replace/st_mem/driver.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/regex/regex.h"
#include "core/runtime/platform/no_memory.h"
#include "core/search/find_flags.h"

#include <memory>

ov::HRESULT CheckColumnsHaveMode(const CDocCore* doc, const CThreadReplaceData* data)
{
    // A range of columns reads the separated-values settings of the document's mode.
    if (data->m_bColumns == 1 && (doc->m_nCsvMode == 0 || !GetSVFromMode(doc->m_nCsvMode)))
        return E_NO_SEPARATED_VALUES;
    return 0;
}

bool KeepsNoLists(const CThreadReplaceData* data)
{
    return (data->m_nFlags & (FindFilterPass | ovFindBookmark)) != 0;
}

void FinishReplaceStep(CDocCore* doc, const CThreadReplaceData* data, std::span<CHistoryList* const> lists, int modified,
                       bool undoOn)
{
    size_t records = 0;
    for (const CHistoryList* list : lists)
        records += list->Size();
    // A pass that gave undo up (memory load, record cap, a kept text too large) keeps no
    // record, and no older step may stay to replay onto text it no longer describes.
    const bool lost = doc->m_bDiscardUndo.load(std::memory_order_relaxed) != 0 || doc->GetEditState().m_bHistoryLost;
    if (!lost && undoOn && records != 0) {
        doc->m_RedoList.Clear();
        // Records of a replacement that removed exactly the find text keep no text: the
        // step's shared text, recorded before them, is that text.
        // It starts the step: it carries whether the document was modified before it,
        // which Undo gives back.
        doc->SaveHistory({0, 0}, {0, 0}, HistoryOp::SharedText, 0, data->m_pszFind, int64_t(data->m_nFindLen),
                         modified ? 2 : 1, false, RevisionModified, nullptr);
    }
    for (CHistoryList* list : lists) {
        if (lost)
            GiveUpReplaceUndo(doc, list);
        doc->CombineThreadHistory(list, modified, false);
    }
    // Any pass that discards older steps (a rewrite, an inserted column) tells the user,
    // unless the user was asked and agreed.
    if (lost && undoOn)
        doc->GiveUpReplaceUndoForDocument(data->m_bNoUndoAgreed == 0);
    doc->m_bDiscardUndo.store(0, std::memory_order_relaxed);
}

ov::HRESULT StartOneThreadRun(CDocCore* doc, CRegex* regex, CThreadReplaceData* data, std::vector<CReplaceInfo>* infos,
                              CThreadUniqueData& thread, CLentHeap& lent, int modified)
{
    if (data->m_nKind == ReplaceKindReplace)
        WarnIfMemoryLow();
    data->m_nThreadsUsed = 1;
    data->m_bThreaded = 0;
    data->m_nNextBlock.store(0, std::memory_order_relaxed);
    data->nNextLine.store(data->m_nEnd, std::memory_order_relaxed);
    data->nMinChunk = 1;
    data->m_nExpectedLines = (data->m_nEnd - data->m_nFirst) + 260;
    thread.m_pRegex = regex;
    // The steps of an expression record by the request's flags: no list is handed over.
    const bool lists = !KeepsNoLists(data);
    thread.m_pReplaceInfos = lists ? infos : nullptr;
    thread.m_pRanges = lists ? data->m_pRanges : nullptr;
    if (data->m_bRewrite) {
        if (!LendUndoHeap(*doc, thread.m_History))
            return ov::E_OUTOFMEMORY;
        lent.m_bLent = true;
    }
    ov::HRESULT status = 0;
    auto initialize = [&] { status = thread.Initialize(doc, data); };
    if (!ov::CallCatchNoMemory(initialize))
        status = ov::E_OUTOFMEMORY;
    if (ov::Failed(status)) {
        if (lent.m_bLent)
            doc->CombineThreadHistory(&thread.m_History, modified, false);
        return status;
    }
    doc->GetEditState().m_bNewUndoGroup = true;
    return 0;
}

ov::HRESULT CDocCore::ReplaceStringZone(CRegex* regex, CThreadReplaceData* data, std::vector<CReplaceInfo>* infos,
                                        int64_t* found, int32_t* threads)
{
    if (found)
        *found = 0;
    // Refused the same way whatever the thread count, before anything runs.
    if (const ov::HRESULT refused = CheckColumnsHaveMode(this, data); ov::Failed(refused)) {
        if (threads)
            *threads = 0;
        return refused;
    }
    data->m_nRecorded.store(0, std::memory_order_relaxed);
    // A pass that writes no line text into worker heaps starts with a cache whose next
    // block needs no write-back.
    if (UsesTempFile() && !data->m_bRewrite)
        m_TempLineFile.TrimCache();
    // Lines in memory run on every allowed thread when the request is one the threaded
    // driver serves; the rest on one thread.
    if (const int workers = ThreadedZoneWorkers(this, data); workers > 1)
        return RunThreadedZone(this, data, infos, found, threads, workers);
    if (threads)
        *threads = 1;
    int modified = m_bModified ? 1 : 0;
    const bool undoOn = !GetEditState().m_bHistoryOff;
    CThreadUniqueData thread;
    CLentHeap lent(thread.m_History);
    ov::HRESULT status = StartOneThreadRun(this, regex, data, infos, thread, lent, modified);
    if (ov::Failed(status))
        return status;
    thread.nBlockFirst = data->m_nFirst;
    thread.nBlockEnd = data->m_nEnd;
    status = ReplaceStrST(this, data, &thread);

    if (data->m_bRewrite) {
        CHistoryList* const one[] = {&thread.m_History};
        FinishReplaceStep(this, data, one, modified, undoOn);
    }
    if (found)
        *found = thread.nCount;
    return status;
}

ov::HRESULT CDocCore::ThreadReplace(CThreadReplaceData* data, CThreadUniqueData* thread)
{
    ov::HRESULT status = 0;
    std::unique_ptr<CRegex, CRegexDeleter> own;
    auto body = [&] {
        if (data->m_nFlags & ovFindReplaceRegExp) {
            own.reset(NewRegexHost(data->m_nFlags, data->m_pszFind, data->m_pszFindUtf8, data->m_bByteSearch != 0));
            if (!own) {
                status = ov::E_FAIL;
                return;
            }
            thread->m_pRegex = own.get();
        }
        status = ThreadReplaceSub(data, thread);
    };
    if (!ov::CallCatchNoMemory(body))
        status = ov::E_OUTOFMEMORY;
    // A failing worker stops the others.
    if (ov::Failed(status))
        data->m_bStop.store(true, std::memory_order_relaxed);
    thread->m_pRegex = nullptr;
    return status;
}

ov::HRESULT CDocCore::ThreadReplaceSub(CThreadReplaceData* data, CThreadUniqueData* thread)
{
    return RunThreadedReplaceDriver(this, data, thread);
}
