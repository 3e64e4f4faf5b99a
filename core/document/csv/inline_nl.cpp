// Line breaks held inside line texts: RemoveInlineNL finds every run of CR and LF inside a
// line (one that more text follows) on zones of lines on the worker pool and splits the
// lines there; its checking form only tells whether there is one. The zones read each
// line's stored bytes first, so lines without a break are never decoded.

#include "core/document/csv/inline_nl.h"

#include "core/document/doc_core.h"
#include "core/document/enum_map_view.h"
#include "core/document/read/line_reader.h"
#include "core/document/read/thread_buf.h"
#include "core/document/replace/replace_records.h"
#include "core/document/replace/replace_sorts.h"
#include "core/document/str_line.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

constexpr ov::HRESULT S_HOLDS_BREAKS = static_cast<ov::HRESULT>(0xA0000048u);
constexpr ov::HRESULT E_REFUSED_WHILE_READING = static_cast<ov::HRESULT>(0x80004004u);
constexpr uint16_t InlineNLMessage = 680;
constexpr int InlineNLProgressLines = 20000;
constexpr uint64_t LiteralLineBreaks = uint64_t(1) << 32;
/// ActualReplace modes: the inline-break loop without history, and the general loop whose
/// step undoes as a join that keeps the breaks inside the line.
constexpr uint8_t SplitWithoutUndo = 2;
constexpr uint8_t SplitWithUndo = 4;

enum class EStore : uint8_t { Mem, Wide, Byte };

bool IsBreakUnit(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

EInlineNL Found(bool found)
{
    return found ? EInlineNL::Found : EInlineNL::None;
}

/// Searches stored source bytes: UTF-16 in the document's byte order, or bytes.
template <EStore TStore>
EInlineNL SearchSourceBytes(const CDocCore* doc, const char* bytes, uint32_t n)
{
    if constexpr (TStore == EStore::Wide) {
        const auto* first = reinterpret_cast<const char16_t*>(bytes);
        const auto* last = first + n / 2;
        return Found(doc->m_nFileCodePage == 65537 ? NextCrLfW(first, last) != nullptr
                                                   : NextCrLfW_BE(first, last) != nullptr);
    } else {
        return Found(NextCrLfA(bytes, bytes + n) != nullptr);
    }
}

/// A source-file line: in the current view when asked and it lies there, else through the
/// context's range reader.
template <EStore TStore, bool TView>
EInlineNL SourceLineHasBreak(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx)
{
    CMyFile& file = doc->m_File;
    const uint64_t pos = rec->GetStoredPos();
    const uint32_t n = rec->m_cbStored;
    if (TView && file.m_pViewData && pos >= file.m_nDataStart && pos + n <= file.m_nDataEnd)
        return SearchSourceBytes<TStore>(doc, file.m_pViewData + (pos - file.m_nDataStart), n);
    if (!ctx || !file.IsOpen())
        return EInlineNL::Failed;
    const char* bytes = file.MapRange(pos, n, false, ctx->m_window);
    return bytes ? SearchSourceBytes<TStore>(doc, bytes, n) : EInlineNL::Failed;
}

/// A line of the temporary line file (UTF-16 LE): in place in the context's pinned block
/// when the line lies in one block, else copied.
EInlineNL TempLineHasBreak(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes)
{
    CStrLineFile& store = doc->m_TempLineFile;
    const uint64_t pos = rec->GetStoredPos();
    const uint32_t n = rec->m_cbStored;
    if (ctx && store.IsOpen() && store.InOneBlock(pos, n)) {
        const uint32_t index = uint32_t(pos >> store.m_nBlockShift);
        CTempFileBlock* block = ctx->m_pPinned;
        if (!block || block->m_nIndex != int32_t(index)) {
            ctx->ReleasePin();
            block = store.GetBlockLocked(index);
            ctx->m_pPinned = block;
        }
        const uint64_t offset = pos & (store.BlockBytes() - 1);
        if (block && block->m_pData && offset + n <= block->Valid()) {
            const auto* first = reinterpret_cast<const char16_t*>(block->m_pData + offset);
            return Found(NextCrLfW(first, first + n / 2) != nullptr);
        }
    }
    bytes.resize((size_t(n) + 1) & ~size_t(1));
    if (!store.ReadLocked(bytes.data(), pos, n)) {
        NoteLineReadFailure(ov::E_LINE_FILE_UNREADABLE);  // the refusal's words say why
        return EInlineNL::Failed;
    }
    const auto* first = reinterpret_cast<const char16_t*>(bytes.data());
    return Found(NextCrLfW(first, first + n / 2) != nullptr);
}

template <EStore TStore, bool TView>
EInlineNL LineHasBreak(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes)
{
    if (rec->m_pText) {
        const char16_t* text = rec->m_pText->Text();
        return Found(NextCrLfW(text, text + rec->m_pText->m_nLen) != nullptr);
    }
    if (rec->m_cbStored == 0)
        return EInlineNL::None;
    if constexpr (TStore == EStore::Mem) {
        // A document held in memory has every text in memory.
        return EInlineNL::Failed;
    } else {
        if (rec->InSourceFile())
            return SourceLineHasBreak<TStore, TView>(rec, doc, ctx);
        return TempLineHasBreak(rec, doc, ctx, bytes);
    }
}

/// The UTF-16 text of a line the test found a break in; false when it cannot be had.
template <EStore TStore, bool TView>
bool LineText(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, CLineBuf& buf, CStrPtrT<char16_t>& text)
{
    if (rec->m_pText) {
        text.m_p = rec->m_pText->Text();
        text.m_nLen = rec->m_pText->m_nLen;
        return true;
    }
    if constexpr (TStore == EStore::Wide) {
        return rec->GetTextPtrCtx3(doc, text, buf, ctx) && text.m_p;
    } else if constexpr (TStore == EStore::Byte) {
        if (TView)
            rec->GetStrPtrBufCtx2(doc, text, buf, ctx);
        if (!text.m_p)
            rec->GetStrPtrBufCtx(doc, text, buf, ctx);
        return text.m_p != nullptr;
    } else {
        return false;
    }
}

/// Whether a run of CR and LF inside the text is followed by more text.
bool HasEmbeddedRun(const char16_t* text, int32_t len)
{
    const char16_t* end = text + len;
    const char16_t* s = NextCrLfW(text, end);
    if (!s)
        return false;
    // Only the last run can end the text: any break before the trailing run is embedded.
    const char16_t* tail = end;
    while (tail > text && IsBreakUnit(tail[-1]))
        --tail;
    return s < tail;
}

/// The shared output of the zones of one call.
struct CInlineNLOut {
    std::vector<CReplaceInfo>* m_pList;
    CInlineNLHeap* m_pHeap;
    std::mutex* m_pLock;
};

/// Appends one record per run of CR and LF inside the text (a run ending the text stays).
void CollectRuns(const char16_t* text, int32_t len, int64_t line, const CInlineNLOut& out)
{
    const char16_t* end = text + len;
    for (const char16_t* p = text; p < end;) {
        const char16_t* s = NextCrLfW(p, end);
        if (!s)
            return;
        const char16_t* e = s + 1;
        while (e < end && IsBreakUnit(*e))
            ++e;
        if (e == end)
            return;
        const size_t n = size_t(e - s);
        auto* copy = static_cast<char16_t*>(out.m_pHeap->Alloc((n + 1) * sizeof(char16_t)));
        std::copy(s, e, copy);
        copy[n] = 0;
        CReplaceInfo info;
        info.m_pText = copy;
        info.m_ptStart = {int64_t(s - text), line};
        info.m_ptEnd = {int64_t(e - text), line};
        info.m_nLength = int32_t(n);
        {
            std::lock_guard<std::mutex> hold(*out.m_pLock);
            out.m_pList->push_back(info);
        }
        p = e;
    }
}

template <EStore TStore, bool TView, bool TCheck>
ov::HRESULT ScanZone(CDocCore* doc, int64_t first, int64_t end, const CInlineNLOut& out, CThreadBuf* ctx)
{
    std::vector<char> bytes;
    CLineBuf buf;
    if (TStore != EStore::Mem) {
        const int64_t longest = std::max<int64_t>(doc->m_nMaxLineLength, doc->m_nLongestLine);
        buf.GetBuf(int(std::min<int64_t>(longest + 96, 0x7FFFFEFF)));
    }
    for (int64_t y = first; y < end; ++y) {
        const CStrLine* rec = doc->RecordAt(y);
        const EInlineNL holds = LineHasBreak<TStore, TView>(rec, doc, ctx, bytes);
        if (holds == EInlineNL::Failed)
            return ov::E_FAIL;
        if (holds == EInlineNL::None)
            continue;
        CStrPtrT<char16_t> text;
        if (!LineText<TStore, TView>(rec, doc, ctx, buf, text))
            return ov::E_FAIL;
        if constexpr (TCheck) {
            // A run that ends the text stays there after a split: it is no embedded break.
            if (HasEmbeddedRun(text.m_p, text.m_nLen))
                return S_HOLDS_BREAKS;
        } else {
            CollectRuns(text.m_p, text.m_nLen, y, out);
        }
    }
    return 0;
}

template <EStore TStore>
ov::HRESULT ScanZoneOf(CDocCore* doc, int64_t first, int64_t end, const CInlineNLOut& out, CThreadBuf* ctx,
                       bool check, bool inView)
{
    if (check)
        return inView ? ScanZone<TStore, true, true>(doc, first, end, out, ctx)
                      : ScanZone<TStore, false, true>(doc, first, end, out, ctx);
    return inView ? ScanZone<TStore, true, false>(doc, first, end, out, ctx)
                  : ScanZone<TStore, false, false>(doc, first, end, out, ctx);
}

/// The result of several zones: the first real failure, else the first break found, else 0.
ov::HRESULT MergeZoneStatus(ov::HRESULT merged, ov::HRESULT zone)
{
    if (zone >= 0 || (merged < 0 && merged != S_HOLDS_BREAKS))
        return merged;
    return zone;
}

/// Runs the zones of one mapped-view piece: one per task, the first on this thread.
/// several tells whether more than one zone ran.
ov::HRESULT RunZones(CDocCore* doc, int64_t first, int64_t end, const CInlineNLOut& out, bool check, bool inView,
                     bool& several)
{
    const int64_t lines = end - first;
    const int tasks = lines > 0 ? doc->GetNumOfThreads(lines, true, doc->m_nInlineNLZoneLines, true) : 1;
    several = several || tasks > 1;
    auto zone = [=](int k) {
        const int64_t per = lines / tasks;
        const int64_t a = first + per * k;
        const int64_t b = k == tasks - 1 ? end : a + per;
        return doc->AsyncRemoveInlineNLZone(a, b, out.m_pList, out.m_pHeap, out.m_pLock, check, inView);
    };
    if (tasks == 1)
        return zone(0);
    ov::HRESULT merged = 0;
    std::vector<ov::HRESULT> results(size_t(tasks), 0);
    auto run = [&] {
        using THandle = ov::AsyncDetail::HANDLE<ov::HRESULT>;
        std::vector<THandle> handles;
        handles.reserve(size_t(tasks - 1));
        for (int k = 1; k < tasks; ++k)
            handles.emplace_back(ov::RunAsync([zone, k] { return zone(k); }));
        results[0] = zone(0);
        for (size_t k = 0; k < handles.size(); ++k)
            results[k + 1] = handles[k].Get();
    };
    if (!ov::CallCatchNoMemory(run))
        return ov::E_OUTOFMEMORY;
    for (const ov::HRESULT r : results)
        merged = MergeZoneStatus(merged, r);
    return merged;
}

/// Ends the progress display on every way out.
class CProgressScope {
public:
    explicit CProgressScope(CDocProgress& progress) : m_progress(progress) {}
    ~CProgressScope() { m_progress.End(); }
    CProgressScope(const CProgressScope&) = delete;
    CProgressScope& operator=(const CProgressScope&) = delete;

private:
    CDocProgress& m_progress;
};

/// Applies the split: as one undo step when the undo list holds steps (its undo joins the
/// lines again), else without history; a redo list would then replay onto moved lines and
/// is dropped.
ov::HRESULT ApplySplit(CDocCore& doc, std::vector<CReplaceInfo>& list, CDocProgress* progress)
{
    CEditState& state = doc.GetEditState();
    if (!state.m_bHistoryOff && !doc.IsUndoEmpty()) {
        doc.FinishTypedText(true);
        state.m_bNewUndoGroup = true;
        return doc.ActualReplace(&list, progress, LiteralLineBreaks, false, nullptr, SplitWithUndo, false);
    }
    if (!doc.m_RedoList.Empty() || !doc.IsUndoEmpty()) {
        // With the history off its older steps go too: they name lines that move.
        doc.ClearUndoHistory();
        doc.GetObserver()->OnUndoStateChanged();
    }
    const bool offBefore = state.m_bHistoryOff;
    state.m_bHistoryOff = true;
    const ov::HRESULT status =
        doc.ActualReplace(&list, progress, LiteralLineBreaks, false, nullptr, SplitWithoutUndo, false);
    state.m_bHistoryOff = offBefore;
    return status;
}

}  // namespace

EInlineNL RemoveInlineNLLineW(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes)
{
    return LineHasBreak<EStore::Wide, true>(rec, doc, ctx, bytes);
}

EInlineNL RemoveInlineNLLineWBuf(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes)
{
    return LineHasBreak<EStore::Wide, false>(rec, doc, ctx, bytes);
}

EInlineNL RemoveInlineNLLineA(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes)
{
    return LineHasBreak<EStore::Byte, true>(rec, doc, ctx, bytes);
}

EInlineNL RemoveInlineNLLineABuf(const CStrLine* rec, CDocCore* doc, CThreadBuf* ctx, std::vector<char>& bytes)
{
    return LineHasBreak<EStore::Byte, false>(rec, doc, ctx, bytes);
}

ov::HRESULT CDocCore::AsyncRemoveInlineNLZone(int64_t first, int64_t end, std::vector<CReplaceInfo>* list,
                                              CInlineNLHeap* heap, std::mutex* lock, bool check, bool inView)
{
    if (m_nCodePage == 65540 || m_nFileCodePage == 65540)
        return ov::E_NOTIMPL;
    const CInlineNLOut out{list, heap, lock};
    ov::HRESULT status = 0;
    auto scan = [&] {
        OnThreadStart(nullptr, nullptr);
        if (!ReadsLinesInPlace() && !UsesTempFile()) {
            status = ScanZoneOf<EStore::Mem>(this, first, end, out, nullptr, check, inView);
            return;
        }
        CThreadBuf ctx(this, false, false);
        const bool wide = m_nFileCodePage == 65537 || m_nFileCodePage == 65538;
        status = wide ? ScanZoneOf<EStore::Wide>(this, first, end, out, &ctx, check, inView)
                      : ScanZoneOf<EStore::Byte>(this, first, end, out, &ctx, check, inView);
    };
    if (!ov::CallCatchNoMemory(scan))
        return ov::E_OUTOFMEMORY;
    return status;
}

ov::HRESULT CDocCore::RemoveInlineNL(bool check)
{
    if (m_nCodePage == 65540 || m_nFileCodePage == 65540)
        return ov::E_FAIL;
    // The zones read the line array without its lock: a read still appending lines is
    // waited for by the caller.
    if (IsReading())
        return E_REFUSED_WHILE_READING;
    const int64_t lines = GetLogicalLines();
    CProgressDlg progress;
    CProgressScope progressScope(progress);
    progress.Start(InlineNLProgressLines, lines, InlineNLMessage, false);
    progress.Show();
    if (ReadsLinesInPlace() || UsesTempFile())
        ReleasePendingLines();

    std::vector<CReplaceInfo> list;
    CInlineNLHeap heap;
    std::mutex lock;
    if (!check && ov::RunNoMemoryScope([&] { heap.EnsureHeap(); }) != 0)
        return ov::E_OUTOFMEMORY;
    const CInlineNLOut out{&list, &heap, &lock};
    CEnumMapView walk(this, 0, lines);
    int64_t first = 0, end = 0;
    bool inView = false;
    ov::HRESULT next = walk.Init(first, end, &inView);
    if (next < 0)
        return next;
    bool several = false, grown = false;
    for (;;) {
        const ov::HRESULT status = RunZones(this, first, end, out, check, inView, several);
        if (status < 0)
            return status;
        if (!grown && !list.empty() && end > first && end < lines) {
            // Later pieces likely hold as many runs a line as this one.
            grown = true;
            const double perLine = double(list.size()) / double(end - first);
            const size_t estimate = size_t(perLine * double(lines)) + 16;
            ov::RunNoMemoryScope([&] { list.reserve(estimate); });
        }
        if (next == 1)
            break;
        next = walk.GetNext(first, end);
        if (next < 0)
            return next;
        if (next == 1)
            break;
    }
    if (check || list.empty())
        return 0;
    if (several)
        SortReplaceInfos(list.data(), list.data() + list.size());
    const ov::HRESULT status = ApplySplit(*this, list, &progress);
    m_bFileOrderIntact = 0;
    return ov::Failed(status) ? status : 0;
}
