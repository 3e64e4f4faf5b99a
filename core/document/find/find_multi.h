#pragma once
// The multi-string find loops: the record the workers of one batch find share, the record
// of one worker, the loop family `FindMultiScan<Storage,Dir,Lines,Case>` in one table, and
// the run of T workers on the pool that the batch drivers and the benchmark use.

#include "core/document/doc_parallel.h"
#include "core/document/find/find_args.h"
#include "core/document/find/thread_unique_data.h"
#include "core/document/read/thread_buf.h"
#include "core/document/str_line.h"
#include "core/search/multi/find_simple.h"
#include "core/search/multi/find_simple_item.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

class CDocCore;
class CDocProgress;
struct CBatchCollect;
class CNumRange;
struct CRegex;

/// A regular-expression item of a batch: its pattern and its own find flags (case, whole
/// word, engine). Every worker compiles its own, as a compiled pattern holds match state.
struct CFindMultiRegexItem {
    std::u16string m_strFind;
    uint64_t m_nFlags = 0;
};

/// Statuses of the multi-string loops.
inline constexpr ov::HRESULT S_MULTI_REGEX_MATCH = static_cast<ov::HRESULT>(0x2000000Du);
inline constexpr ov::HRESULT S_MULTI_NUMRANGE_MATCH = static_cast<ov::HRESULT>(0x2000000Eu);
/// A line of the file could not be read.
inline constexpr ov::HRESULT E_MULTI_READ_FAULT = static_cast<ov::HRESULT>(0x8007001Eu);

/// The recursive lock of a shared record: an unfair lock word with its owner and a count.
/// A thread that owns it only raises the count; otherwise it tries once, then up to 256
/// rounds of a try when the word reads free and a yield, then blocks until it is free.
class CFindMultiLock {
public:
    void Enter();
    void Leave();

private:
    std::atomic<uint32_t> m_lock{0};
    std::atomic<std::thread::id> m_owner{};
    uint32_t m_nCount = 0;
};

/// The shared record of one multi-string find: made by the driver, read by every worker;
/// the found fields change under the lock, the flags and the progress line without it.
struct CFindMultiData {
    CFindMultiLock m_lock;
    /// Bit 0 (`ovFindNext`) chooses the direction.
    uint64_t m_nFlags = 0;
    /// The next line worker 0 will search; the driver shows it as progress. On a cache line
    /// of its own: worker 0 writes it at every line, and the other workers read the fields
    /// after it at every line of theirs.
    alignas(64) std::atomic<int64_t> m_nProgressLine{0};
    /// Lines m_nFirstLine <= line < m_nEndLine are searched.
    alignas(64) int64_t m_nFirstLine = 0;
    int64_t m_nEndLine = 0;
    /// The best match so far (line -1: none) and its length; under the lock.
    int32_t m_nFoundCol = 0;
    int64_t m_nFoundLine = -1;
    int32_t m_nFoundLen = 0;
    /// The four plain lists (shared, read only).
    const std::vector<CFindSimple>* m_pFindLists = nullptr;
    /// The regular-expression items (compiled per worker by `RunFindMultiWorkers`) and the
    /// parsed number ranges (read only, shared by the workers); null or empty when none.
    const std::vector<CFindMultiRegexItem>* m_pRegexItems = nullptr;
    const std::vector<CNumRange*>* m_pNumRanges = nullptr;
    /// The quick test built from them (null: the loops try every column).
    const ov::multi::CFindMultiSkip* m_pSkip = nullptr;
    /// Workers; a worker searches runs of m_nBlockLines lines, one run in every
    /// m_nThreads (worker k the k-th), from the first line searched on.
    int32_t m_nThreads = 1;
    /// Set by `RunFindMultiWorkers`: lines / (threads * 64), at least 1 and at most 256, so
    /// that a worker reads lines that lie together while each worker has lines.
    int64_t m_nBlockLines = 1;
    /// Set by the driver on a cancel and by a worker that fails: every worker stops at its
    /// next line.
    std::atomic<uint8_t> m_bStop{0};
    /// Set by a worker that recorded a match.
    std::atomic<uint8_t> m_bFound{0};
    /// Ask for a staging buffer in the workers' read contexts (batch replace).
    uint8_t m_bTempStore = 0;
    /// Milliseconds between two progress reports of the driver's wait.
    int32_t m_nWaitStepMs = 500;
    /// Worker 0 run by the driver on its own thread: the progress object it reports to
    /// every m_nProgressEvery lines (null: none); a refused report stops every worker.
    CDocProgress* m_pProgress = nullptr;
    int64_t m_nProgressEvery = 65536;
    std::atomic<uint8_t> m_bCancelled{0};
    /// The driver's walk: called once it has walked m_nHelperAfter lines and then every
    /// m_nHelperEvery rounds of the workers' lines to hand out one more pool helper (null:
    /// none). A search that ends within some thousand lines so wakes no thread: waking one
    /// costs more than those lines.
    void (*m_pfnGrow)(void* context) = nullptr;
    int64_t m_nHelperAfter = 16384;
    int64_t m_nHelperEvery = 64;
    void* m_pGrowContext = nullptr;
    /// Test seams: true when worker k's scratch buffer is to fail to allocate, or when the
    /// reader of line is to deliver nothing.
    bool (*m_pfnAllocFails)(int32_t worker) = nullptr;
    bool (*m_pfnReadFails)(int64_t line) = nullptr;

    // ---- Batch replace (core/document/replace_multi/) --------------------------------
    /// The four plain replace lists (the find lists stay null).
    const std::vector<CReplaceSimple>* m_pLists = nullptr;
    /// The expression and number-range items with their replacements (null: none); each
    /// worker compiles and parses its own.
    const std::vector<CReplaceItem>* m_pReplaceRegexItems = nullptr;
    const std::vector<CReplaceItem>* m_pNumRangeItems = nullptr;
    /// A cell block: first and last cell (column index, line); line -1 when there is none.
    CPointU m_ptCellFirst{-1, -1};
    CPointU m_ptCellLast{-1, -1};
    /// The plain lists as find lists (the same texts) for the quick test `m_pSkip`, which a
    /// batch of plain items alone passes each line through before it is searched.
    const std::vector<CFindSimple>* m_pPlainFindLists = nullptr;
    /// The workers replace in their runs of a selection array.
    uint8_t m_bSelection = 0;
    /// Undo records are kept (the history is not switched off).
    uint8_t m_bRecordUndo = 1;
    /// The replacements of all workers, added once they ended.
    int64_t m_nReplaced = 0;
    /// One record a worker (indexed by its number) of the lines whose replacements bring a
    /// line break: such a line is not rewritten in place, its replacements are collected
    /// and the driver applies them as Replace All does (null: none collected).
    CBatchCollect* m_pCollect = nullptr;
    /// Non-zero: a replacement holding a line break is refused with this status instead (the
    /// worker fails before its line is stored).
    ov::HRESULT m_nRefuseBreaks = 0;
    /// Test seams of the replace kernels: out of memory before worker's n-th line store
    /// (counted from 0), a store of line that fails, a replacement builder that fails on
    /// line, and a call after each range of worker (null: none).
    bool (*m_pfnNoMemoryAt)(int32_t worker, int64_t n) = nullptr;
    bool (*m_pfnStoreFails)(int64_t line) = nullptr;
    bool (*m_pfnBuildFails)(int64_t line) = nullptr;
    void (*m_pfnRangeDone)(const CFindMultiData& data, int32_t worker, int64_t line) = nullptr;
};

/// Reads a line's text by storage: false when the line has stored text that the reader
/// could not deliver (also when the test seam says so).
template <EFindStorage TStorage>
bool ReadMultiLine(CDocCore* doc, const CFindMultiData& data, const CStrLine* rec, int64_t line, CLineBuf& buf,
                   CThreadBuf* ctx, const char16_t*& text, int32_t& n)
{
    if (data.m_pfnReadFails && data.m_pfnReadFails(line))
        return false;
    if constexpr (TStorage == EFindStorage::Mem) {
        (void)doc;
        (void)buf;
        (void)ctx;
        text = rec->GetText();
        n = rec->GetLength();
        if (!text) {
            text = u"";
            n = 0;
        }
        return true;
    } else {
        CStrPtrT<char16_t> out;
        out.m_p = nullptr;
        out.m_nLen = 0;
        if constexpr (TStorage == EFindStorage::Wide)
            rec->GetTextPtrCtx(doc, out, buf, ctx);
        else
            rec->GetStrPtrBufCtx(doc, out, buf, ctx);
        if (!out.m_p) {
            // A line with stored bytes that gave no text could not be read; it is not an
            // empty line.
            if (!rec->InMemory() && rec->m_cbStored != 0)
                return false;
            text = u"";
            n = 0;
            return true;
        }
        text = out.m_p;
        n = std::max<int32_t>(out.m_nLen, 0);
        return true;
    }
}

/// The case axis of the loops: Fold makes a lowered line and reads all four lists; Exact
/// makes none and is chosen only when both ignore-case lists are empty.
enum class EFindMultiCase : uint8_t { Fold, Exact };

/// One worker: searches the k-th run of m_nBlockLines lines of every T runs from first on
/// (backward from end - 1 down),
/// records the best match in data and stops once another worker's match makes its lines
/// useless, on a cancel or on another worker's failure. 0 when it recorded a match, 1 when
/// not, 0x8007000E when memory ran out (the loop holds its own scope), 0x8007001E when a
/// line could not be read; a failure also stops the other workers.
template <EFindStorage TStorage, EFindDir TDir, EFindFilter TLines, EFindMultiCase TCase>
ov::HRESULT FindMultiScan(CDocCore* doc, CFindMultiData* data, CThreadUniqueData* worker);

using PFN_FIND_MULTI_SCAN = ov::HRESULT (*)(CDocCore*, CFindMultiData*, CThreadUniqueData*);

/// The instance for a document and a record: storage by the document (file-backed: Wide for
/// code pages 65537, 65538 and 65540, else Byte; otherwise Mem), Visible when a filter is
/// in force, direction by `ovFindNext`, Fold when an ignore-case list has entries.
PFN_FIND_MULTI_SCAN SelectFindMultiScan(CDocCore* doc, const CFindMultiData& data);

/// Test seams of the worker rule: a worker count and a least number of lines per worker
/// that replace the setting's and the longest-line rule's (0: the rule's own).
struct CFindMultiWorkerRule {
    int32_t m_nWorkers = 0;
    int64_t m_nMinLinesPerWorker = 0;
};
extern CFindMultiWorkerRule g_FindMultiWorkerRule;

/// The workers of a batch find or replace over `lines` lines of doc: the "host.maxThreads"
/// setting (the processor count when below 1); one when that is 1 or less, when the lines
/// are fewer than the least per worker (2, 10, 100 or 10,000 as the document's longest line
/// is above 999,936, 99,936, 9,936 units or not), or when the document cannot be read on
/// several threads; else the least of lines / minimum + 1, the setting and 1,024.
int FindMultiWorkerCount(CDocCore* doc, int64_t lines);

/// Runs data.m_nThreads workers (1 to 1024, each with at least one line) of the selected
/// instance: worker 0 on the calling thread (reporting its line to the document's progress
/// object every m_nProgressEvery lines and handing pool helpers out at the pace of
/// m_nHelperAfter and m_nHelperEvery, so that a search that ends soon wakes few threads); helpers and then the caller
/// claim workers 1 and on in order; then it waits for the helpers in steps of
/// m_nWaitStepMs, reporting the progress line. A refused report stops the workers and
/// gives 0x80004004. The first failure of a worker is returned (a
/// stored match is then no answer); else 0 with the match in data, or 1.
/// Each worker gets its own compiled copy of data.m_pRegexItems and reads the shared
/// ranges; an item that does not compile gives 0xA0000040 before any line is read. Without
/// a quick test in data, one is built for a range of 1,024 lines or more.
ov::HRESULT RunFindMultiWorkers(CDocCore* doc, CFindMultiData& data);
