// Text arenas, emptying the line array, the switch to the temporary line file and the
// staging of workers' line texts bound for it.

#include "core/document/doc_core.h"

#include "core/document/read/thread_buf.h"
#include "core/document/staging_test_seams.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/host_settings.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace {

/// Test seams: lines a failed flush left unreadable; the flush's blocks for staged lines
/// refused as memory running out.
std::atomic<int64_t> g_nUnreadableStagedLines{0};
std::atomic<bool> g_bStagingRescueFailsForTest{false};

constexpr int64_t FirstBlockLeast = 0x80000;
constexpr int64_t FirstBlockMost = 0x1FFFFFFF;

void CopyHeapFolder(CTextHeap* heap)
{
    const char16_t* dir = ov::g_pszHeapTempDir ? ov::g_pszHeapTempDir : u"";
    size_t n = 0;
    while (n < CMyHeap2Base::TempDirUnits && dir[n])
        heap->m_szTempDir[n] = dir[n], ++n;
    heap->m_szTempDir[n] = 0;
}

/// Lines counted one by one; past this the lengths come from an evenly spaced sample of
/// as many lines.
constexpr int64_t SampleLines = 4096;
/// How many samples ahead a sampled line's record, and half as many ahead its text, are
/// asked for early.
constexpr int64_t RecordsAhead = 8;
constexpr int64_t TextsAhead = RecordsAhead / 2;

/// Units a record's text takes once it is held in memory, read from the record alone:
/// the held length, else its stored bytes (two a unit in the temporary line file and in
/// wide files, at most one a unit in byte code pages, three a byte as hexadecimal).
int64_t HeldUnitsOf(const CStrLine* rec, uint32_t codePage)
{
    if (!rec)
        return 0;
    if (rec->m_pText)
        return rec->m_pText->m_nLen;
    const int64_t bytes = rec->m_cbStored;
    if (!rec->InSourceFile() || codePage == 65537 || codePage == 65538)
        return bytes / 2;
    return codePage == 65540 ? 3 * bytes : bytes;
}

/// The document's length in units as the walk over every line counts it (two for each
/// line end), read from the records without loading a line. Up to SampleLines lines it is
/// their sum; past that the mean of an evenly spaced sample times the line count, so the
/// cost stays O(SampleLines) and the answer follows the text held now, not the bytes its
/// edits once took from the heaps. Sampled lines lie far apart, so each record and each
/// text is a miss of its own (address translation included): the records some samples
/// ahead and their texts a few samples ahead are asked for early, so the misses overlap
/// instead of following one another. A prefetch changes nothing but when memory is read;
/// the sample and the answer are those of the plain walk over the sample.
int64_t EstimatedTextUnits(CDocCore& doc)
{
    ov::CCriticalSectionLock lock(doc.m_aLines.m_cs);
    const int64_t lines = doc.GetLineCount();
    if (lines <= 0)
        return 0;
    const uint32_t codePage = doc.m_nFileCodePage;
    const int64_t taken = std::min(lines, SampleLines);
    auto lineOf = [&](int64_t i) { return taken == lines ? i : i * lines / taken; };
    int64_t units = 0;
    for (int64_t i = 0; i < taken; ++i) {
        if (i + RecordsAhead < taken)
            __builtin_prefetch(doc.RecordAt(lineOf(i + RecordsAhead)));
        if (i + TextsAhead < taken)
            if (const CStrLine* ahead = doc.RecordAt(lineOf(i + TextsAhead)); ahead && ahead->m_pText)
                __builtin_prefetch(ahead->m_pText);
        units += HeldUnitsOf(doc.RecordAt(lineOf(i)), codePage);
    }
    if (taken < lines)
        units = int64_t(double(units) / double(taken) * double(lines));
    return units + 2 * (lines - 1);
}

}  // namespace

CTextHeap* CDocCore::FirstHeap()
{
    if (m_aHeaps.empty() && ov::Failed(EnsureHeap(1, 0)))
        return nullptr;
    return m_aHeaps.empty() ? nullptr : m_aHeaps[0];
}

StrStruct* CDocCore::AllocText(int64_t n, CMyHeap2Base* heap)
{
    if (n < -4)
        ov::RaiseBadSize();
    if (!heap)
        heap = FirstHeap();
    if (!heap)
        return nullptr;
    return static_cast<StrStruct*>(heap->Reserve(StrStructBytes(std::max<int64_t>(n, 0))));
}

ov::HRESULT CDocCore::EnsureHeap(int64_t heaps, int64_t cbExpected)
{
    if (cbExpected == 0) {
        cbExpected = int64_t(4 * m_cbTextSize);
        if (cbExpected == 0)
            cbExpected = 4 * std::min<int64_t>(EstimatedTextUnits(*this), FirstBlockMost);
    }
    int64_t first = heaps > 0 ? cbExpected / heaps : 0;
    if (first <= FirstBlockLeast)
        first = FirstBlockLeast;
    if (first > FirstBlockMost)
        first = FirstBlockMost;
    const uint64_t threshold = g_HostSettings.m_nMemoryThreshold;
    for (CTextHeap* heap : m_aHeaps) {
        heap->m_nLoadThreshold = threshold;
        CopyHeapFolder(heap);
        heap->SetBlockSize(first);
        if (heap->m_apBlocks.empty())
            heap->AddBlock();
    }
    if (int64_t(m_aHeaps.size()) >= heaps)
        return ov::S_OK;
    const int threads = std::clamp(ov::ThreadCountFor(g_HostSettings.m_nMaxThreads, ov::HardwareThreadCount()), 1, 1024);
    m_aHeaps.reserve(std::max<size_t>(size_t(threads), size_t(heaps)));
    while (int64_t(m_aHeaps.size()) < heaps) {
        auto* heap = new (std::nothrow) CTextHeap;
        ov::HRESULT status = heap ? ov::S_OK : ov::E_OUTOFMEMORY;
        if (heap) {
            heap->m_nLoadThreshold = threshold;
            heap->m_nNextSize = first;
            status = heap->AddBlock();
        }
        if (ov::Failed(status)) {
            delete heap;
            if (status == ov::E_DISK_FULL)
                OnTempFileError(status, true);
            if (!m_aHeaps.empty())
                return status;
            GetPrompt()->ShowErrorCode(status, 0, 0x80000030);
            ov::RaiseNoMemory();
        }
        m_aHeaps.push_back(heap);
    }
    return ov::S_OK;
}

void CDocCore::FreeAllHeap(bool keepFirst)
{
    if (!keepFirst) {
        for (CTextHeap* heap : m_aHeaps)
            delete heap;
        m_aHeaps.clear();
        return;
    }
    while (m_aHeaps.size() > 1) {
        delete m_aHeaps.back();
        m_aHeaps.pop_back();
    }
    if (m_aHeaps.empty() || m_aHeaps[0]->m_apBlocks.size() <= 1)
        return;
    CTextHeap* heap = m_aHeaps[0];
    for (size_t i = 1; i < heap->m_apBlocks.size(); ++i)
        delete heap->m_apBlocks[i];
    heap->m_apBlocks.resize(1);
    CVirtualMap* block = heap->m_apBlocks[0];
    block->m_pCur = block->m_pBase;
    heap->m_pBlock = block;
    heap->m_pBlockEnd = block->m_pEnd;
    heap->m_nBlockSize = block->m_nSize;
    heap->m_nUnused = 0;
}

void CDocCore::FreeLines(bool freeText, bool keepFirst)
{
    const bool hadLines = m_aLines.m_nCount > 0;
    m_aLines.m_nCount = 0;
    while (m_aLines.m_nLastChunk > 0)
        m_aLines.FreeLastChunk(false);
    if (hadLines && freeText)
        FreeAllHeap(keepFirst);
    m_aLines.m_nCount = 0;
    m_aLines.UpdateEnd();
}

void CDocCore::RemoveAll(bool reinit)
{
    ov::CCriticalSectionLock lock(m_aLines.m_cs);
    // The lines that come next get their states from their reader: none is due, so no
    // walk meets the old text's mark (a read thread never settles states).
    MarkStatesDue(INT64_MAX);
    m_aLoadedLines.clear();
    m_anReleasePending.clear();
    m_bFileOrderIntact = 0;
    if (!reinit) {
        FreeLines(true, false);
        if (m_aLines.m_bSmall) {
            m_aLines.FreeAllChunks();
            m_aLines.m_bSmall = 0;
        }
        return;
    }
    if (m_aLines.m_bSmall || m_aLines.m_nLinesPerChunk != 0 || m_aLines.m_nCapacity == 0) {
        FreeLines(true, true);
        m_aLines.FreeAllChunks();
        m_aLines.m_bSmall = 0;
        if (!m_aLines.Grow())
            ov::RaiseNoMemory();
    } else {
        std::memset(m_aLines.m_apChunks[0], 0, m_aLines.m_nCapacity * m_aLines.RecordBytes());
        m_aLines.m_nCount = 0;
    }
    m_aLines.UpdateEnd();
}

int CDocCore::SetWriteTempSub()
{
    if (IsSmall())
        return 1;
    const int64_t n = m_aLines.m_nCount;
    if (m_byWrapMode) {
        m_byWrapMode = 0;
        ReCalcPos(false, 0, n, false);
    }
    if (!m_TempLineFile.Open()) {
        GetPrompt()->ShowLastError();
        return 0;
    }
    // Every held text goes to the file first; a failure undoes the switch with every text
    // still in memory.
    std::vector<int64_t> written;
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = RecordAt(i);
        if (!rec->NeedsStoring())
            continue;
        if (!rec->StoreHeldText(this)) {
            for (int64_t k : written)
                RecordAt(k)->m_wFlags |= LineFlag::Held;
            m_TempLineFile.Close();
            return 0;
        }
        written.push_back(i);
    }
    const uint8_t orderIntact = m_bFileOrderIntact;
    std::vector<CStrLineSm> copy;
    auto make = [&] { copy.resize(size_t(n)); };
    if (!ov::CallCatchNoMemory(make)) {
        for (int64_t k : written)
            RecordAt(k)->m_wFlags |= LineFlag::Held;
        m_TempLineFile.Close();
        return 0;
    }
    for (int64_t i = 0; i < n; ++i) {
        CStrLine* rec = RecordAt(i);
        rec->FlushToTemp(this);
        std::memcpy(&copy[size_t(i)], rec, sizeof(CStrLineSm));
    }
    // The same lines come back with their states: the due mark stays.
    const int64_t dueFrom = m_nStatesDueFrom, dueCount = m_nStatesDueLineCount;
    RemoveAll(true);
    FreeAllHeap(true);
    m_nStatesDueFrom = dueFrom;
    m_nStatesDueLineCount = dueCount;
    {
        ov::CCriticalSectionLock lock(m_aLines.m_cs);
        m_aLines.FreeAllChunks();
        m_aLines.m_bSmall = 1;
        if (!m_aLines.Grow())
            return 0;
    }
    if (ov::Failed(m_aLines.Reserve(uint64_t(n))) || !m_aLines.InsertRange(0, n))
        return 0;
    m_aLines.InsertRecords(0, n, copy.data());
    m_aLines.UpdateEnd();
    m_bFileOrderIntact = orderIntact;  // the same records in the same order
    GetObserver()->OnUndoCleared();
    GetObserver()->OnLineStoreChanged();
    return 1;
}

int64_t CDocCore::AppendBuffered(const void* bytes, uint32_t n, CThreadBuf& staging, bool* staged)
{
    if (staged)
        *staged = false;
    const uint32_t cap = staging.m_pStaging ? staging.m_cbStagingCap : 0;
    if (cap && uint64_t(staging.m_cbStaged) + n > cap) {
        if (!FlushStaging(staging))
            return -1;
    }
    if (cap && uint64_t(staging.m_cbStaged) + n <= cap) {
        const uint32_t offset = staging.m_cbStaged;
        std::memcpy(staging.m_pStaging + offset, bytes, n);
        staging.m_cbStaged += n;
        staging.m_anStagedLines.push_back(staging.m_nLine);
        if (staged)
            *staged = true;
        return offset;
    }
    uint64_t pos = 0;
    if (!m_TempLineFile.Append(bytes, n, pos))
        return -1;
    return int64_t(pos);
}

bool CDocCore::FlushStaging(CThreadBuf& staging)
{
    if (staging.m_cbStaged == 0)
        return true;
    uint64_t end = 0;
    if (m_TempLineFile.Append(staging.m_pStaging, staging.m_cbStaged, end)) {
        for (int64_t line : staging.m_anStagedLines) {
            CStrLine* rec = RecordAt(line);
            if (!(rec->m_wFlags & LineFlag::Staged))
                continue;  // listed twice, or given a new place since
            rec->SetStoredPos(end + rec->m_dwPosLow);
            rec->m_wFlags &= uint16_t(~LineFlag::Staged);
        }
        staging.m_anStagedLines.clear();
        staging.m_cbStaged = 0;
        return true;
    }
    // The staged lines' positions are buffer offsets: give each its text in memory (held)
    // so nothing refers to the buffer any more, which its owner may free once this returns.
    // A line that gets no block is left unreadable (a read fails and is told in words, a
    // later store appends), never pointing into a buffer that may be gone: a caller that
    // kept the line's record from before it staged puts that record back.
    for (int64_t line : staging.m_anStagedLines) {
        CStrLine* rec = RecordAt(line);
        if (!(rec->m_wFlags & LineFlag::Staged))
            continue;
        const int32_t units = int32_t(rec->m_cbStored / 2);
        StrStruct* block =
            g_bStagingRescueFailsForTest.load(std::memory_order_relaxed) ? nullptr : AllocText(units, staging.m_pHeap);
        if (!block) {
            rec->SetStoredPos(UnreadableStoredPos);
            rec->m_wFlags &= uint16_t(~(LineFlag::Staged | LineFlag::Held));
            rec->m_byFlags &= uint8_t(~LINE_IN_SOURCE);
            rec->MarkEdited(this);
            g_nUnreadableStagedLines.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        std::memcpy(block->Text(), staging.m_pStaging + rec->m_dwPosLow, size_t(units) * 2);
        block->Text()[units] = 0;
        block->m_nLen = units;
        block->m_byCharFlags = 0;
        rec->m_pText = block;
        rec->m_wFlags &= uint16_t(~LineFlag::Staged);
        rec->MarkEdited(this);
    }
    staging.m_anStagedLines.clear();
    staging.m_cbStaged = 0;
    return false;
}

int64_t CDocCore::UnreadableStagedLines() { return g_nUnreadableStagedLines.load(std::memory_order_relaxed); }

void ov::staging::SetRescueFailsForTest(bool fails) { g_bStagingRescueFailsForTest.store(fails); }
