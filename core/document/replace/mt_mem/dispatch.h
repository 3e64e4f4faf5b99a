#pragma once
// The threaded find and replace over lines held in memory: the per-thread dispatch that
// walks a worker's share of a zone (claimed pieces of lines, or the 8,192-line blocks of a
// first-match scan) through the single-threaded workers, and the zone runner's parallel
// path that makes the workers, runs them on the pool, reports progress and merges what they
// left (counts, ranges, replacement records, undo records in line order).

#include "core/document/find/thread_unique_data.h"
#include "core/runtime/platform/status.h"

#include <cstdint>
#include <vector>

class CDocCore;
class CMyHeap2Base;
struct CRegex;

/// Lines of one block of a first-match scan.
inline constexpr int64_t FirstMatchBlockLines = 8192;
/// The least lines a claimed piece of a zone holds.
inline constexpr int64_t ThreadedZoneLeastLines = 2048;
/// The least lines a worker gets; a zone with fewer per worker runs on fewer threads.
inline constexpr int64_t ThreadedLinesPerWorker = 4096;
/// The most lines a claimed piece of an extract pass holds (unless the least is more), and
/// the units (texts, 8 a piece) of finished pieces waiting to be written, per worker.
inline constexpr int64_t ExtractBlockLines = 65536;
inline constexpr size_t ExtractWaitingUnitsPerWorker = size_t(1) << 20;

/// What tests inject into the threaded runs (the defaults are what the editor runs).
struct CThreadedReplaceTuning {
    /// Workers of a zone (0: the host's thread limit bounded by the hardware).
    int m_nWorkers = 0;
    /// The least lines of a claimed piece, the lines of a first-match block, the least
    /// lines per worker.
    int64_t m_nZoneLines = ThreadedZoneLeastLines;
    int64_t m_nBlockLines = FirstMatchBlockLines;
    int64_t m_nLinesPerWorker = ThreadedLinesPerWorker;
    /// Fault injection: worker m_nFailWorker runs out of memory before its piece number
    /// m_nFailAtPiece (0 the first); -1 none.
    int m_nFailWorker = -1;
    int m_nFailAtPiece = 0;
    /// Fault injection: the merge of the workers' lists runs out of memory.
    bool m_bFailMerge = false;
    /// Fault injection: worker m_nHeapWorker stores its new texts in this heap.
    int m_nHeapWorker = -1;
    CMyHeap2Base* m_pHeap = nullptr;
    /// Called by a worker before each piece of lines it runs (first line of the piece).
    void (*m_pfnBeforePiece)(void* context, CThreadReplaceData* data, int worker, int64_t first) = nullptr;
    void* m_pContext = nullptr;
    /// Milliseconds between progress reports of the waiting runner.
    int m_nPollMs = 50;
    /// Above 0: the units of finished pieces of an extract pass that may wait to be written,
    /// per worker. Set after an extract pass on several workers: the most units that waited
    /// at once and the most units of one piece (null: not noted).
    size_t m_nWaitingUnitsPerWorker = 0;
    size_t* m_pMostWaitingUnits = nullptr;
    size_t* m_pLargestPieceUnits = nullptr;
};

/// Whether request `data` is a first-match scan: its workers take blocks of lines in
/// walking order and stop once a better match is known.
bool IsFirstMatchScan(const CThreadReplaceData& data);

/// The tuning in force.
const CThreadedReplaceTuning& ThreadedReplaceTuning();
/// Seam for tests: the tuning used from now on (null: the defaults); returns the one before.
const CThreadedReplaceTuning* SetThreadedReplaceTuningForTest(const CThreadedReplaceTuning* tuning);

/// The workers a zone of request `data` over a document in memory runs on: 1 when the
/// request runs on one thread (multi-line finds, filters, extraction of file names,
/// raw-byte searches, documents whose lines are not all in memory, small zones, one
/// allowed thread).
int ThreadedZoneWorkers(const CDocCore* doc, const CThreadReplaceData* data);

/// One worker of a threaded zone over lines in memory: claims pieces of the zone (or, in a
/// first-match scan, blocks in walking order) until none is left, the request is stopped,
/// or a better first match is known, and runs the single-threaded worker the request picks
/// on each. Its count is what its pieces counted. A worker that ends on the stop byte
/// answers 0 (only the runner tells a cancel from a failure); 0x80004005 when a per-line
/// step failed, 0x8007000E out of memory (the stop byte is set in both).
ov::HRESULT ThreadReplaceDispatch(CDocCore* doc, CThreadReplaceData* data, CThreadUniqueData* thread);

/// The zone runner's parallel path for `workers` workers (2 or more): the per-worker
/// records (own undo list over the lent undo heap, own text heap, own ranges and
/// replacement records), the run, progress from the calling thread every poll interval
/// (a cancel sets the stop byte), the merge. Status: 0, 0x80004004 for the user's cancel,
/// a worker's failure (the first in worker order), 0x8007000E when no worker could be
/// made, 0xA0000038 for a column range without a separated-values mode (before anything
/// runs). `found` receives the summed count, `threads` the workers run.
ov::HRESULT RunThreadedZone(CDocCore* doc, CThreadReplaceData* data, std::vector<CReplaceInfo>* infos,
                            int64_t* found, int32_t* threads, int workers);
