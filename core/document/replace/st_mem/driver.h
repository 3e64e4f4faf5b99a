#pragma once
// The single-threaded find and replace driver over lines held in memory: from a request's
// match mode, pass, variant bytes and flags it picks exactly one specialised worker and
// runs it. The choice is three tables of data (pass, extract, collect); the workers sit in
// one table per match mode, which tests may replace.

#include "core/document/find/thread_unique_data.h"

#include <cstdint>

/// A worker: (document, request, thread record, flag subset) -> status only; counts and
/// positions go into the request and the thread record.
using PFN_ST_MEM_WORKER = ov::HRESULT (*)(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread,
                                          uint64_t subset);

/// The workers one match mode has, whole-line (`Whole`) and ranged copies.
enum class EStMemWorker : uint8_t {
    RewriteWhole,
    RewriteRanged,
    Cells,
    ExtractFirstWhole,
    ExtractFirstRanged,
    ExtractAllWhole,
    ExtractAllRanged,
    /// Collect: one hit per line decides (filter, bookmark, marks, plain presence).
    PresenceWhole,
    PresenceRanged,
    /// Collect: every hit into the `CRange` list (select all).
    RangesWhole,
    RangesRanged,
    /// Collect: every hit into the `CReplaceInfo` list (replacement records).
    InfosWhole,
    InfosRanged,
    /// Collect: every hit counted.
    CountWhole,
    CountRanged,
    /// Collect: the first match, walking forward or backward.
    FirstNextWhole,
    FirstNextRanged,
    FirstPrevWhole,
    FirstPrevRanged,
    /// Collect of a multi-line plain find (modes 0 and 1 only): the whole-document and the
    /// ranged selector of that tree.
    MultiLineWhole,
    MultiLineRanged,
    Count
};

/// Slots of the match modes in the worker table: 0, 1, 3, 4, 5, 7 and the regular
/// expressions (mode 2 and every value without a branch of its own).
inline constexpr int StMemModeSlots = 7;
inline constexpr int StMemRegexSlot = 6;

/// The slot of match mode `mode`.
int StMemModeSlot(uint8_t mode);

/// The workers of every match mode.
struct CStMemWorkerTable {
    PFN_ST_MEM_WORKER m_apfn[StMemModeSlots][size_t(EStMemWorker::Count)] = {};
};

/// The table in force (the built workers and stand-ins).
const CStMemWorkerTable& StMemWorkers();
/// Seam for tests: the table the driver uses from now on (null: the built one); returns the
/// one in force before.
const CStMemWorkerTable* SetStMemWorkersForTest(const CStMemWorkerTable* table);

/// Runs request `data` with thread record `thread` over the document's lines held in
/// memory: prepares the replacement context of a regular-expression or number-range
/// request (hung on `thread->m_pReplaceCtx` for the call), picks one worker from the
/// tables and returns its status unchanged (0, 0x80004001 for a worker not built,
/// 0x80004004 cancelled, 0x80004005 a per-line step failed, 0x8007000E out of memory as
/// the worker reports it). The caller owns both records and opens the out-of-memory scope.
ov::HRESULT ReplaceStrSTMem(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);

/// Adds the worker's replacements not yet told to the zone's count (a threaded zone) and
/// answers the zone's replacements so far (one thread: the worker's count).
int64_t TellRecorded(CThreadReplaceData* data, CThreadUniqueData* thread);
/// The low-memory test of a rewrite: the memory load at the threshold, or the zone's
/// replacements with the document's undo reaching the undo line limit (on several threads
/// also the zone's replacements reaching the limit of one undo list), give the operation's
/// undo up; once given up the thread's list is emptied (its heap dropped unless borrowed)
/// and stays so. With `m_bAskNoUndo` (and "host.discardLengthyUndo" off) the user is asked
/// first: a refusal sets `m_bNoUndoDeclined` and the stop byte and keeps undo.
void LowMemoryTest(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);

/// The single-threaded entry of a request: inside an out-of-memory scope (running out
/// answers 0x8007000E), lines held in memory go to `ReplaceStrSTMem`; lines read in place
/// from a file go to the file drivers.
ov::HRESULT ReplaceStrST(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);

/// The drivers over lines read in place from a file (wide and byte encodings).
ov::HRESULT ReplaceStrSTFile(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);
