#include "core/document/read/source_watch.h"

#include "core/document/doc_core.h"
#include "core/document/read/line_reader.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/platform/map_fault_guard.h"

#include <algorithm>
#include <optional>

namespace {

/// Lines of the document may lie in its source file.
bool ReadsSourceFile(const CDocCore& doc)
{
    return (doc.m_File.m_bFileBased & 1) != 0;
}

/// The document a pass of this thread watches, null when none.
thread_local const CDocCore* t_pWatchedDoc = nullptr;

/// The newest load pass of this thread (each names the one before it), null when none.
thread_local CSourceLoadPass* t_pLoadPass = nullptr;

std::atomic<void (*)(void*, int64_t)> g_pfnLoadHook{nullptr};
std::atomic<void*> g_pLoadHookContext{nullptr};

std::atomic<uint64_t> g_nFileChecks{0};

std::atomic<void (*)(void*, int64_t)> g_pfnReadPointHook{nullptr};
std::atomic<void*> g_pReadPointContext{nullptr};

}  // namespace

CSourceWatch::CSourceWatch(const CDocCore& doc) : m_pDoc(&doc), m_nFaults(ov::posix::MapFaultsZeroed()) {}

ov::HRESULT CSourceWatch::Check() const
{
    if (!ReadsSourceFile(*m_pDoc))
        return 0;
    // A closed source is not looked at here (its lines fail to read on their own), nor
    // one whose range was copied whole at the open (the copy is the document's).
    const CMyFile& file = m_pDoc->m_File;
    const bool examined = file.IsOpen() && file.m_identity.m_bValid && file.m_nStorage != StorageReadWhole;
    if (examined) {
        g_nFileChecks.fetch_add(1, std::memory_order_relaxed);
        // The fault count is the whole process's, and a zero page is read only from a file
        // cut under its view: this document's own file decides, so that a fault of another
        // document's file does not fail this one's pass.
        return file.StillAsOpened() ? 0 : E_SOURCE_CHANGED;
    }
    if (ov::posix::MapFaultsZeroed() != m_nFaults)
        return E_SOURCE_CHANGED;
    return 0;
}

ov::HRESULT CSourceWatch::CheckOpenedBytes() const
{
    if (!ReadsSourceFile(*m_pDoc))
        return 0;
    const CMyFile& file = m_pDoc->m_File;
    if (file.IsOpen() && file.m_identity.m_bValid && file.m_nStorage != StorageReadWhole) {
        g_nFileChecks.fetch_add(1, std::memory_order_relaxed);
        return file.OpenedBytesKept() ? 0 : E_SOURCE_CHANGED;
    }
    return CheckFaults();
}

bool TakeSegmentSourceChangedNotice(CDocCore& doc)
{
    return doc.m_File.TakeOpenedBytesLostNotice();
}

uint64_t SourceFileChecksForTest()
{
    return g_nFileChecks.load(std::memory_order_relaxed);
}

ov::HRESULT CSourceWatch::CheckFaults() const
{
    if (ReadsSourceFile(*m_pDoc) && ov::posix::MapFaultsZeroed() != m_nFaults)
        return E_SOURCE_CHANGED;
    return 0;
}

void CSourceWatch::Restart()
{
    m_nFaults = ov::posix::MapFaultsZeroed();
}

void SetSourceReadHookForTest(void (*hook)(void*, int64_t), void* ctx)
{
    // Set: the context before the hook; cleared: the hook first. One hook at a time: a test
    // clears its hook before another sets one, so a walk never calls a hook with another's
    // context (replacing a set hook directly may pair them for one call).
    if (!hook)
        g_pfnReadPointHook.store(nullptr, std::memory_order_release);
    g_pReadPointContext.store(ctx, std::memory_order_release);
    if (hook)
        g_pfnReadPointHook.store(hook, std::memory_order_release);
}

void SourceReadPoint(int64_t point)
{
    if (auto* hook = g_pfnReadPointHook.load(std::memory_order_acquire))
        hook(g_pReadPointContext.load(std::memory_order_acquire), point);
}

ov::HRESULT CheckSourceUnchanged(const CDocCore& doc)
{
    return CSourceWatch(doc).Check();
}

bool RangeReadsSourceFile(const CDocCore& doc, int64_t first, int64_t end)
{
    if (!ReadsSourceFile(doc))
        return false;
    end = std::min(end, doc.m_aLines.m_nCount);
    for (int64_t y = std::max<int64_t>(first, 0); y < end; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        if (!rec || rec->m_cbStored == 0 || !rec->InSourceFile())
            continue;
        if (!rec->InMemory() || (rec->m_byFlags & LINE_LOADED_IN_PASS))
            return true;
    }
    return false;
}

ov::HRESULT LineUnreadStatus(const CDocCore& doc)
{
    // The cause the failed read noted, taken before the file check reads anything.
    const ov::HRESULT noted = TakeLineReadFailure();
    const ov::HRESULT changed = CheckSourceUnchanged(doc);
    if (changed < 0)
        return changed;
    return noted < 0 ? noted : ov::E_FAIL;
}

namespace {
thread_local CLineUnreadNote* t_pUnreadNote = nullptr;
}  // namespace

CLineUnreadNote::CLineUnreadNote() : m_pOuter(t_pUnreadNote)
{
    t_pUnreadNote = this;
}

CLineUnreadNote::~CLineUnreadNote()
{
    t_pUnreadNote = m_pOuter;
}

void CLineUnreadNote::Note(ov::HRESULT status)
{
    if (status == E_SOURCE_CHANGED && m_status == 0)
        m_status = status;
}

ov::HRESULT NoteLineUnread(const CDocCore& doc)
{
    // No one to tell (the quiet bracket highlight): the file is not checked.
    if (!t_pUnreadNote)
        return ov::E_FAIL;
    const ov::HRESULT status = LineUnreadStatus(doc);
    t_pUnreadNote->Note(status);
    return status;
}

namespace {

/// Each line of [first, end) whose text lies in the temporary line file (not in memory,
/// not in a file read in place: with no file read in place every stored line is the
/// store's, with one a line whose bytes are still the file's lies there) is loaded under
/// the line-array lock: 0, or the status of the first that cannot be (the store was cut or
/// its read failed), so that a command refuses before it changes a line rather than
/// skipping that one.
ov::HRESULT CheckStoredLines(CDocCore& doc, int64_t first, int64_t end)
{
    if (!doc.UsesTempFile())
        return 0;
    const bool inPlace = ReadsSourceFile(doc);
    ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
    end = std::min(end, doc.GetLogicalLines());
    for (int64_t y = std::max<int64_t>(first, 0); y < end; ++y) {
        const CStrLine* held = doc.RecordAt(y);
        if (!held || held->InMemory() || held->m_cbStored == 0 || (inPlace && held->InSourceFile()))
            continue;
        CStrLine* rec = nullptr;
        if (const ov::HRESULT loaded = doc.LoadStrLine(y, rec); loaded < 0)
            return loaded;
    }
    return 0;
}

/// The lines of [first, end) that lie in a file read in place, taken (see `TakeSourceLines`).
ov::HRESULT TakeFileLines(CDocCore& doc, int64_t first, int64_t end)
{
    if (!ReadsSourceFile(doc))
        return 0;
    CSourceLoadPass pass(doc);
    // Lines all held in memory need nothing of the file; the first one that lies in it has
    // the file checked before any is read.
    bool reads = false;
    end = std::min(end, doc.GetLogicalLines());
    for (int64_t y = std::max<int64_t>(first, 0); y < end; ++y) {
        const CStrLine* rec = doc.RecordAt(y);
        if (!rec || rec->InMemory() || rec->m_cbStored == 0)
            continue;
        if (!reads) {
            reads = true;
            if (const ov::HRESULT changed = CheckSourceUnchanged(doc); changed < 0)
                return changed;
            pass.Widen(y, end);
        }
        TakeLineReadFailure();  // a cause noted before this load is none of its own
        if (!doc.GetStrLine(y)) {
            const ov::HRESULT noted = TakeLineReadFailure();
            const ov::HRESULT changed = pass.End();
            return changed < 0 ? changed : noted < 0 ? noted : ov::E_FAIL;
        }
    }
    return reads ? pass.End() : 0;
}

}  // namespace

ov::HRESULT TakeSourceLines(CDocCore& doc, int64_t first, int64_t end)
{
    const ov::HRESULT taken = TakeFileLines(doc, first, end);
    return taken != 0 ? taken : CheckStoredLines(doc, first, end);
}

ov::HRESULT TakeSourceLines(CDocCore& doc, int64_t first, int64_t end, CDocProgress& progress)
{
    constexpr int64_t LinesPerReport = 16384;
    const bool inPlace = ReadsSourceFile(doc);
    if (!inPlace && !doc.UsesTempFile())
        return 0;
    first = std::max<int64_t>(first, 0);
    end = std::min(end, doc.GetLogicalLines());
    // One pass over the blocks: each block's take checks the file as it starts, the pass
    // once after the last copy. A temporary line file's lines are only checked to load, and
    // so are a file's lines when every one of them is held in memory: a change of the file
    // on disk cannot reach them.
    std::optional<CSourceLoadPass> pass;
    if (inPlace && RangeReadsSourceFile(doc, first, end))
        pass.emplace(doc, first, end);
    const auto endPass = [&]() -> ov::HRESULT { return pass ? pass->End() : 0; };
    for (int64_t from = first; from < end; from += LinesPerReport) {
        const int64_t to = std::min(from + LinesPerReport, end);
        const ov::HRESULT taken = pass ? TakeSourceLines(doc, from, to) : CheckStoredLines(doc, from, to);
        if (taken != 0) {
            const ov::HRESULT changed = endPass();
            return changed < 0 ? changed : taken;
        }
        if (!progress.ReportPos(to - first, end - first, false)) {
            endPass();
            return ov::E_ABORT;
        }
    }
    return endPass();
}

ov::HRESULT TakeSourceLinesAt(CDocCore& doc, const int64_t* lines, size_t count)
{
    if (!ReadsSourceFile(doc) || count == 0 || CSourceLoadPass::Covering(doc))
        return 0;
    int64_t lo = INT64_MAX, hi = -1;
    bool reads = false;
    const int64_t logical = doc.GetLogicalLines();
    for (size_t k = 0; k < count; ++k) {
        const int64_t y = lines[k];
        const CStrLine* rec = y >= 0 && y < logical ? doc.RecordAt(y) : nullptr;
        if (!rec || rec->InMemory() || rec->m_cbStored == 0 || !rec->InSourceFile())
            continue;
        reads = true;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    if (!reads)
        return 0;
    CSourceLoadPass pass(doc, lo, hi + 1);
    for (size_t k = 0; k < count; ++k) {
        const int64_t y = lines[k];
        const CStrLine* rec = y >= 0 && y < doc.GetLogicalLines() ? doc.RecordAt(y) : nullptr;
        if (!rec || rec->InMemory() || rec->m_cbStored == 0 || !rec->InSourceFile())
            continue;
        // A line that cannot be had is left to the edit's own load and its words; a fault
        // of the mapped view fails the pass's check below.
        if (!doc.GetStrLine(y))
            break;
    }
    return pass.End();
}

namespace {
std::atomic<size_t> g_nTakeBatchForTest{0};
}  // namespace

void SetSourceTakeBatchLinesForTest(size_t lines)
{
    g_nTakeBatchForTest.store(lines, std::memory_order_relaxed);
}

size_t SourceTakeBatchLines(const CDocCore& doc)
{
    constexpr size_t Most = 4096;
    if (const size_t forTest = g_nTakeBatchForTest.load(std::memory_order_relaxed))
        return forTest;
    if (!doc.UsesTempFile())
        return Most;
    return std::clamp<size_t>(doc.m_nLoadedLimit / 2, 1, Most);
}

CSourceLoadPass::CSourceLoadPass(CDocCore& doc)
    : m_doc(doc), m_watch(doc), m_pOuter(t_pLoadPass), m_bInner(Covering(doc) != nullptr)
{
    t_pLoadPass = this;
}

CSourceLoadPass::CSourceLoadPass(CDocCore& doc, int64_t first, int64_t end) : CSourceLoadPass(doc)
{
    Widen(first, end);
}

CSourceLoadPass::~CSourceLoadPass()
{
    // An inner pass marks nothing (its loads are the outer one's), so Loaded() is 0 too.
    if (Loaded() > 0)
        End();
    t_pLoadPass = m_pOuter;
}

void CSourceLoadPass::Widen(int64_t first, int64_t end)
{
    CSourceLoadPass* const covering = m_bInner ? Covering(m_doc) : this;
    if (!covering || first >= end)
        return;
    covering->m_nFirst = std::min(covering->m_nFirst, std::max<int64_t>(first, 0));
    covering->m_nEnd = std::max(covering->m_nEnd, end);
}

CSourceLoadPass* CSourceLoadPass::Covering(const CDocCore& doc)
{
    for (CSourceLoadPass* pass = t_pLoadPass; pass; pass = pass->m_pOuter)
        if (&pass->m_doc == &doc && !pass->m_bInner)
            return pass;
    return nullptr;
}

void CSourceLoadPass::NoteLoaded()
{
    const int64_t loaded = m_nLoaded.fetch_add(1, std::memory_order_relaxed) + 1;
    if (auto hook = g_pfnLoadHook.load(std::memory_order_acquire))
        hook(g_pLoadHookContext.load(std::memory_order_relaxed), loaded);
}

ov::HRESULT CSourceLoadPass::End()
{
    if (m_bEnded)
        return m_status;
    m_bEnded = true;
    m_status = m_watch.Check();
    if (m_bInner || Loaded() == 0)
        return m_status;
    // Every line a load marked: first in the lines the pass named, then, when a mark is
    // still missing (a line loaded twice, one loaded outside them, a record moved), in
    // the whole document. The walk ends when every mark is found.
    const bool drop = m_status < 0;
    const int64_t loaded = Loaded();
    int64_t found = 0;
    ov::CCriticalSectionLock lock(m_doc.m_aLines.m_cs);
    const int64_t count = m_doc.m_aLines.m_nCount;
    auto walk = [&](int64_t first, int64_t end) {
        for (int64_t y = first; y < end && found < loaded; ++y) {
            CStrLine* rec = m_doc.RecordAt(y);
            if (!rec || !(rec->m_byFlags & LINE_LOADED_IN_PASS))
                continue;
            ++found;
            rec->m_byFlags &= uint8_t(~LINE_LOADED_IN_PASS);
            // Still the file's bytes as loaded (not edited, not stored elsewhere): read
            // again when next needed, which fails in words over the changed file.
            if (drop && !rec->IsHeld() && rec->InSourceFile() && rec->m_pText && rec->m_pText != &EmptyStrStruct)
                rec->m_pText = nullptr;
        }
    };
    if (m_nFirst < m_nEnd)
        walk(m_nFirst, std::min(m_nEnd, count));
    walk(0, count);
    return m_status;
}

void CSourceLoadPass::SetLoadHookForTest(void (*hook)(void*, int64_t), void* ctx)
{
    g_pLoadHookContext.store(ctx, std::memory_order_relaxed);
    g_pfnLoadHook.store(hook, std::memory_order_release);
}

CSourceWatchPass::CSourceWatchPass(const CDocCore& doc) : m_watch(doc), m_pOuter(t_pWatchedDoc)
{
    t_pWatchedDoc = &doc;
}

CSourceWatchPass::~CSourceWatchPass()
{
    t_pWatchedDoc = m_pOuter;
}

bool CSourceWatchPass::Covers(const CDocCore& doc)
{
    return t_pWatchedDoc == &doc;
}
