#include "core/document/basic_doc.h"
#include "core/document/colour/scan_attr.h"

#include "core/runtime/host/host_settings.h"

#include <algorithm>
#include <new>
#include <pthread.h>
#include <utility>

namespace {

// The process-wide document list. Views are added and removed under the same lock, so a
// frame on one thread may look at the view lists of documents that belong to others.
std::mutex& DocListMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<CBasicDoc*>& DocList()
{
    static std::vector<CBasicDoc*> docs;
    return docs;
}

// The documents of the calling thread's open frame with their modify counts at its begin.
thread_local std::vector<std::pair<CBasicDoc*, uint64_t>> t_frameSnapshot;
// The snapshot found no memory for every document: the frame's end tells every document of
// the thread's views, changed or not.
thread_local bool t_frameSnapshotShort = false;

constexpr int TypedLabelMost = 64;
constexpr int TypedLabelCut = 61;

}  // namespace

// ---- Default host objects ----

int CBasicDocPrompt::MessageId(uint32_t, uint32_t type)
{
    return (type & 4) ? 6 : 1;
}

int CBasicDocPrompt::MessageText(const char16_t*, uint32_t)
{
    return 1;
}

int CBasicDocPrompt::MessageIdText(uint32_t, const char16_t*, uint32_t)
{
    return 1;
}

int CBasicDocPrompt::NoBackupPrompt(const char16_t*)
{
    return 1;
}

bool CBasicDocPrompt::ConfirmNoUndo(bool)
{
    return true;
}

bool CBasicDocPrompt::MultilineChangeInFilter()
{
    return false;
}

int CBasicDocPrompt::WarningId(uint32_t, const char16_t*)
{
    return 2;
}

int CBasicDocPrompt::WarningIdRunning(uint32_t, const char16_t*)
{
    return 2;
}

int CBasicDocPrompt::HandOverOnMainThread(void*)
{
    return 0;
}

void CBasicMacroRecorder::FinishInsert(bool record) const
{
    if (m_pDoc)
        m_pDoc->FinishTypedText(record);
    m_strInsert.clear();
    const_cast<CBasicMacroRecorder*>(this)->m_strOverwrite.clear();
}

void CBasicMacroRecorder::FinishOverwrite(bool)
{
    m_strOverwrite.clear();
}

// ---- Construction and destruction ----

CBasicDoc::CBasicDoc(const CConfigCore* config, const CCharsetInfo* charset)
{
    m_pConfig = config;
    ov::InstallTokenizer(this);
    m_pCharset = charset;
    m_File.m_pDoc = this;
    m_MacroRecorder.m_pDoc = this;
    m_bUntitled = 1;
    m_EditState.m_bNotifyViews = true;
    m_nModifyCount.store(1, std::memory_order_relaxed);
    m_Progress.m_nStartTime = m_Progress.m_nLastTime = SteadyMilliseconds();
    m_nCompareDirtyFirst = CompareDirtyNone;
    m_nCompareDirtyEnd = 0;
    m_nRestrictTop = 0;
    m_nRestrictBottom = 0;
    g_pfnBasicUpdateFrameBegin.store(&CBasicDoc::OnUpdateFrameBegin);
    g_pfnBasicUpdateFrameEnd.store(&CBasicDoc::OnUpdateFrameEnd);
    std::lock_guard<std::mutex> lock(DocListMutex());
    DocList().push_back(this);
}

CBasicDoc::~CBasicDoc()
{
    {
        std::lock_guard<std::mutex> lock(DocListMutex());
        auto& docs = DocList();
        docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
    }
    m_pMarkdown = nullptr;
    CompareClear();
    RemoveAll(false);
    ClearHistoryLists();
    FreeAllHeap(false);
}

size_t CBasicDoc::LiveDocumentCount()
{
    std::lock_guard<std::mutex> lock(DocListMutex());
    return DocList().size();
}

void CBasicDoc::ClearHistoryLists()
{
    m_UndoList.Clear();
    m_RedoList.Clear();
    m_nGroupRecords = 0;
}

// ---- New document and the modified flag ----

void CBasicDoc::NewDocument(uint8_t lineEnd)
{
    RemoveAll(true);
    ClearHistoryLists();
    ++m_nOpenCount;
    m_nViewLines.store(0, std::memory_order_relaxed);
    m_nRestrictTop = -1;
    m_nRestrictBottom = -1;
    const int hexPerLine = g_HostSettings.m_cbHexPerLine;
    m_nHexBytesPerLine = hexPerLine > 0 ? std::min(hexPerLine, MaxHexBytesPerLine) : 32;
    m_bModified = 0;
    m_byDefReturnType = uint8_t(lineEnd & 3);
    PreReCalcPos();
    if (ov::Failed(EnsureHeap(1, 0)))
        ov::RaiseNoMemory();
    CStrLine* rec = reinterpret_cast<CStrLine*>(m_aLines.InsertAt(0));
    if (!rec)
        ov::RaiseNoMemory();
    rec->m_pText = &EmptyStrStruct;
    rec->SetLineEnd(uint8_t(lineEnd & 3));
    rec->m_wFlags &= uint16_t(~0x8000u);
    SetModifiedFlag(false);
}

void CBasicDoc::SetModifiedFlag(bool modified)
{
    if (!modified)
        m_nUnmodifyCount.fetch_add(1, std::memory_order_relaxed);
    m_nModifyCount.fetch_add(1, std::memory_order_relaxed);
    if (modified)
        NoteMarkedModified();
    bool flag = modified;
    // An empty untitled document holds nothing to lose when it was empty as opened; one
    // opened with text (the result of a command) that edits or Undo and Redo emptied is
    // modified, or closing it would not ask.
    if (!modified)
        m_bUnmodifiedEmpty = IsEmpty();
    else if (IsEmpty() && m_bUntitled == 1 && m_bUnmodifiedEmpty)
        flag = m_bFastView;
    if (flag) {
        m_bModified = 1;
    } else {
        ClearStrLineModifiedFlag();
        m_bModified = 0;
    }
    if (!IsReading())
        RecalcMarkdownOnIdle();
}

// ---- Typed text ----

void CBasicDoc::FinishTypedText(bool record)
{
    CEditState& state = GetEditState();
    if (state.m_bUndoing || state.m_bRedoing)
        return;
    IMacroRecorder* recorder = GetMacroRecorder();
    std::u16string& typed = recorder->InsertText();
    std::u16string& overwritten = recorder->GetOverwriteText();
    if (typed.empty() && !overwritten.empty()) {
        // Text overwritten by a character that then was not typed (its line could not be
        // had, or a typing aid typed it): the deletion opens its own step, or goes on in the
        // one its key began in (a selection typed over), so that Undo gives the text back and
        // puts the caret where the key was typed, the modified flag as it was.
        state.m_bNewUndoGroup = m_bTypingNewGroup || m_UndoList.Empty();
        // The caret the step before left (a run just recorded before the key) closes that
        // step first: written after this step's opening records, it would be lost.
        if (state.m_bNewUndoGroup)
            FlushCaretNote();
        const uint8_t modifiedNow = m_bModified;
        if (m_byTypingModified != 0)
            m_bModified = uint8_t(m_byTypingModified - 1);
        SaveHistoryCaretPos(0, m_ptTypingEnd, m_ptTypingEnd, m_ptTypingEnd, 0, nullptr);
        m_bModified = modifiedNow;
        SaveHistory(m_ptTypingEnd, m_ptTypingEnd, HistoryOp::DeleteText | HistoryFlag::ByCommand, 0,
                    overwritten.c_str(), int64_t(overwritten.size()), m_byTypingModified, true, m_nTypingRevision);
        state.m_bNewUndoGroup = true;
        m_byTypingModified = 0;
        overwritten.clear();
        return;
    }
    if (typed.empty())
        return;
    if (record && m_bTypingUnrecorded) {
        // The run belongs to a step whose history was given up: nothing of it is recorded,
        // and the next step gives the history a new chance.
        state.m_bNewUndoGroup = true;
        record = false;
    }
    m_bTypingUnrecorded = false;
    if (record) {
        // The label is built before any record: running out of memory here leaves the run
        // unrecorded, never the overwritten text's record without the typed text's.
        std::u16string label;
        if (typed.size() >= size_t(TypedLabelMost)) {
            // A cut inside a surrogate pair would leave half a character in the label.
            size_t cut = TypedLabelCut;
            if (typed[cut - 1] >= 0xD800 && typed[cut - 1] <= 0xDBFF)
                --cut;
            label.reserve(cut + 3);
            label.assign(typed, 0, cut);
            label += u"...";
        } else {
            label = typed;
        }
        // The run's place, revision and modified state are the ones typing noted when the
        // run began (RecordTypedChar, or the first overwritten character).
        state.m_bNewUndoGroup = m_bTypingNewGroup;
        const bool last = m_UndoList.EndsAt(m_typingUndoEnd);
        if (!overwritten.empty()) {
            // Overwrite typing: the step puts the caret back where the run began (where the
            // user stood), then the text it overwrote, after the typed text goes; records
            // in the order of the text they name.
            // The caret record opens the step: it carries the modified flag the run began
            // with, which Undo gives back. The caret the step before left goes first.
            if (state.m_bNewUndoGroup)
                FlushCaretNote();
            const uint8_t modifiedNow = m_bModified;
            if (m_byTypingModified != 0)
                m_bModified = uint8_t(m_byTypingModified - 1);
            SaveHistoryCaretPos(0, m_ptTypingStart, m_ptTypingStart, m_ptTypingStart, 0, nullptr);
            m_bModified = modifiedNow;
            SaveHistory(m_ptTypingStart, m_ptTypingStart, HistoryOp::DeleteText | HistoryFlag::ByCommand, 0,
                        overwritten.c_str(), int64_t(overwritten.size()), m_byTypingModified, true,
                        m_nTypingRevision);
        }
        SaveHistory(m_ptTypingStart, m_ptTypingEnd, HistoryOp::InsertRange, 0, label.c_str(),
                    int64_t(label.size()), m_byTypingModified, true, m_nTypingRevision);
        m_Typed.nRevision = m_nRevision;
        state.m_bNewUndoGroup = true;
        // The caret the run's last character left is what its redo gives back, wherever
        // the user moved since (unless other records came in meanwhile: their view notes).
        if (last)
            NoteCaretAfterEdit(m_ptTypedCaret, m_ptTypedCaret, m_ptTypedCaret, 0, nullptr);
    }
    m_byTypingModified = 0;
    m_Typed.byteFlags = 0;
    typed.clear();
    recorder->GetOverwriteText().clear();
    m_Typed.bClosed = 1;
}

// ---- Selections of the active view ----

void CBasicDoc::EditDeselectAll(bool notifyHost) const
{
    CViewData* view = m_pActiveView;
    if (!view)
        return;
    // The selected columns go with the selection, also columns that held no text: a column
    // range left behind would make the next command work on cells the user no longer sees
    // selected.
    view->m_nSelColFirst = view->m_nSelColLast = view->m_nColSelEnded = -1;
    if (!view->m_bSel)
        return;
    if (notifyHost && g_HostSettings.m_pfnDeselect)
        g_HostSettings.m_pfnDeselect(const_cast<CBasicDoc*>(this), g_HostSettings.m_pDeselectContext);
    view->m_bSel = 0;
    view->m_bBox = g_HostSettings.m_bStickySelBox ? 1 : 0;
    view->m_bLine = 0;
    view->m_bWordSel = 0;
    delete view->m_pSelArray;
    view->m_pSelArray = nullptr;
    view->m_iCurSel = -1;
}

void CBasicDoc::DeselectForReplay() const
{
    CViewData* view = m_pActiveView;
    if (!view)
        return;
    const int32_t first = view->m_nSelColFirst, last = view->m_nSelColLast, ended = view->m_nColSelEnded;
    EditDeselectAll(true);
    view->m_nSelColFirst = first;
    view->m_nSelColLast = last;
    view->m_nColSelEnded = ended;
}

void CBasicDoc::SearchDeselectAll() const
{
    CViewData* view = m_pActiveView;
    if (!view || view->m_ptSearchStart.y == -1)
        return;
    view->m_ptSearchStart = {0, -1};
    view->m_ptSearchEnd = {0, 0};
    view->m_bSearchBox = view->m_bSearchCells = 0;
    delete view->m_pSearchSelArray;
    view->m_pSearchSelArray = nullptr;
}

bool CBasicDoc::IsVirtualSpace() const
{
    if (CDocCore::IsVirtualSpace())
        return true;
    return m_pActiveView && m_pActiveView->m_bBox != 0;
}

// ---- Compare ----

void CBasicDoc::CompareClearOne()
{
    const bool hadDiff = !m_aDiffInfo.empty();
    m_aDiffInfo.clear();
    m_nCompareMode = 0;
    m_pComparePartner = nullptr;
    FastViewSetDiff();
    if (hadDiff) {
        ReCalcOutline();
        UpdateAllViews(0x200, nullptr);
    }
}

void CBasicDoc::CompareClear()
{
    CBasicDoc* partner = GetCompareDoc();
    CompareClearOne();
    if (partner && partner != this)
        partner->CompareClearOne();
}

// ---- Views and update frames ----

void CBasicDoc::AddView(IBasicDocView* view, CViewData* data)
{
    {
        std::lock_guard<std::mutex> lock(DocListMutex());
        std::vector<IBasicDocView*>& views = m_bViewsAside ? m_aViewsAside : m_aViews;
        if (m_pfnViewListGrow && views.size() == views.capacity())
            m_pfnViewListGrow();
        views.push_back(view);
        m_threadViews = pthread_self();
    }
    (m_bViewsAside ? m_pActiveViewAside : m_pActiveView) = data;
}

void CBasicDoc::RemoveView(IBasicDocView* view, CViewData* data)
{
    {
        std::lock_guard<std::mutex> lock(DocListMutex());
        m_aViews.erase(std::remove(m_aViews.begin(), m_aViews.end(), view), m_aViews.end());
        m_aViewsAside.erase(std::remove(m_aViewsAside.begin(), m_aViewsAside.end(), view), m_aViewsAside.end());
    }
    if (data && m_pActiveViewAside == data)
        m_pActiveViewAside = nullptr;
    if (data && m_pActiveView == data && !m_bViewsAside)
        m_pActiveView = nullptr;
}

void CBasicDoc::SetViewsAside(bool aside)
{
    if (aside == m_bViewsAside)
        return;
    std::lock_guard<std::mutex> lock(DocListMutex());
    if (aside) {
        m_aViewsAside.swap(m_aViews);
        m_pActiveViewAside = std::exchange(m_pActiveView, nullptr);
    } else {
        // Nothing joined the live list meanwhile (views made then joined the set aside).
        m_aViews.swap(m_aViewsAside);
        m_aViewsAside.clear();
        m_pActiveView = std::exchange(m_pActiveViewAside, nullptr);
    }
    m_bViewsAside = aside;
}

void CBasicDoc::UpdateAllViews(long flags, void* param, int64_t, int64_t)
{
    for (IBasicDocView* view : m_aViews)
        view->OnDocUpdate(flags, param);
}

bool CBasicDoc::AnyViewAdjust(int64_t first, int64_t last)
{
    for (IBasicDocView* view : m_aViews)
        if (view->AdjustColumnsOfLinesIfActive(first, last))
            return true;
    return false;
}

void CBasicDoc::OnUpdateFrameBegin()
{
    auto& snapshot = t_frameSnapshot;
    snapshot.clear();
    t_frameSnapshotShort = false;
    const pthread_t self = pthread_self();
    std::lock_guard<std::mutex> lock(DocListMutex());
    // Memory running out here (a frame opens around every key) leaves the snapshot short:
    // no std::bad_alloc leaves the frame's begin, and the end tells every document.
    try {
        for (CBasicDoc* doc : DocList())
            if (!doc->m_aViews.empty() && pthread_equal(doc->m_threadViews, self))
                snapshot.emplace_back(doc, doc->m_nModifyCount.load(std::memory_order_relaxed));
    } catch (const std::bad_alloc&) {
        t_frameSnapshotShort = true;
    }
}

void CBasicDoc::UpdateEveryDocOfThread(uint32_t flags)
{
    // Without memory for a list: each document is marked under the lock, then taken one by
    // one (a view's update may open and close documents, or a frame of its own).
    const pthread_t self = pthread_self();
    {
        std::lock_guard<std::mutex> lock(DocListMutex());
        for (CBasicDoc* doc : DocList())
            doc->m_bFrameUpdatePending = !doc->m_aViews.empty() && pthread_equal(doc->m_threadViews, self);
    }
    for (;;) {
        CBasicDoc* next = nullptr;
        {
            std::lock_guard<std::mutex> lock(DocListMutex());
            for (CBasicDoc* doc : DocList())
                if (doc->m_bFrameUpdatePending) {
                    doc->m_bFrameUpdatePending = false;
                    next = doc;
                    break;
                }
        }
        if (!next)
            return;
        next->UpdateViewsAtFrameEnd(flags);
    }
}

void CBasicDoc::OnUpdateFrameEnd(uint32_t flags)
{
    // The changed documents: a few in place (the frame of every typed unit), more on the
    // heap. Locals, since a view's update may open and close a frame of its own.
    constexpr size_t FewDocs = 8;
    CBasicDoc* few[FewDocs];
    size_t fewCount = 0;
    std::vector<CBasicDoc*> more;
    auto& snapshot = t_frameSnapshot;
    if (t_frameSnapshotShort) {
        t_frameSnapshotShort = false;
        snapshot.clear();
        if (flags != 0)
            UpdateEveryDocOfThread(flags);
        return;
    }
    bool listed = true;
    if (flags != 0 && !snapshot.empty()) try {
        // Membership by binary search in a sorted copy: a frame over many documents stays
        // linear-logarithmic. A short list is searched as it is (the frame of every key
        // and typed unit).
        constexpr size_t ShortList = 16;
        thread_local std::vector<CBasicDoc*> t_sortedDocs;
        std::lock_guard<std::mutex> lock(DocListMutex());
        const std::vector<CBasicDoc*>& docs = DocList();
        const bool sorted = docs.size() > ShortList;
        if (sorted) {
            t_sortedDocs.assign(docs.begin(), docs.end());
            std::sort(t_sortedDocs.begin(), t_sortedDocs.end());
        }
        for (const auto& [doc, count] : snapshot) {
            const bool open = sorted ? std::binary_search(t_sortedDocs.begin(), t_sortedDocs.end(), doc)
                                     : std::find(docs.begin(), docs.end(), doc) != docs.end();
            if (!open)
                continue;
            if (doc->m_nModifyCount.load(std::memory_order_relaxed) == count)
                continue;
            if (fewCount < FewDocs)
                few[fewCount++] = doc;
            else
                more.push_back(doc);
        }
    } catch (const std::bad_alloc&) {
        // No memory for the sorted copy or the list: every document is told.
        listed = false;
    }
    snapshot.clear();
    if (!listed) {
        UpdateEveryDocOfThread(flags);
        return;
    }
    for (size_t i = 0; i < fewCount; ++i)
        few[i]->UpdateViewsAtFrameEnd(flags);
    for (CBasicDoc* doc : more)
        doc->UpdateViewsAtFrameEnd(flags);
}

void CBasicDoc::UpdateViewsAtFrameEnd(uint32_t flags)
{
    // The end of a frame runs as its scope closes (often in a destructor): memory running
    // out in a view's update leaves that update to the view's next one.
    try {
        UpdateAllViews(long(flags), nullptr);
    } catch (const std::bad_alloc&) {
    }
}

// ---- Line deletions and the read hook ----

void CBasicDoc::OnDeleteLines(int64_t first, int64_t last)
{
    DeleteDiffLines(first, last);
    const int64_t n = last - first;
    auto shift = [&](int64_t& bound) {
        if (bound > first)
            bound -= std::min(n, bound - first);
    };
    shift(m_nRestrictTop);
    shift(m_nRestrictBottom);
}

void CBasicDoc::CallReadHook(CMyFile*, bool)
{
    if (m_fnReadHook)
        m_fnReadHook();
}
