#pragma once
// The shared record of a filter pass (`CFilterPassData`): what the filter run fills for
// its workers beside the driver's fields.

#include "core/document/doc_parallel.h"
#include "core/document/filter/filter_state.h"
#include "core/document/filter/link_file.h"

#include <atomic>
#include <cstdint>

/// Status of the filter run: another run or a clear holds the filter.
inline constexpr ov::HRESULT E_FILTER_BUSY = static_cast<ov::HRESULT>(0x800700AAu);
/// The progress message of a filter run ("Line %s: %s of %s").
inline constexpr uint16_t MsgFilterProgress = 202;

class CDocProgress;

struct CSortKeySeams;

/// Seams of the whole-string path for tests (all off by default).
struct CFilterExactSeams {
    /// 1..1024 forces the workers of a hashing pass; above 0 the least lines a worker.
    int32_t nForceSlots = 0;
    int64_t nMinLines = 0;
    /// Every list takes the per-line test (the general route the digest route must equal).
    bool bGeneralOnly = false;
    /// Lines probed by the lookup between progress reports and cancel checks (0: 1,000,000).
    int64_t nLookupInterval = 0;
    /// Memory runs out in this group (counted from 0 over all groups) once its items'
    /// digests are taken, before its lines are hashed, between the allocations of the
    /// lookup's bit table and table of positions; -1 never.
    int64_t nNoMemoryAtGroup = -1;
    /// 1..21: the lookup's bit table has 2^nTopBits bits (0: by the items, 2^9 to 2^21);
    /// few bits send most lines to the table of positions, which must reject those with
    /// another digest.
    int32_t nTopBits = 0;
    /// Every item's digest starts at the same place of the table of positions with the same
    /// tag (one chain, whose whole digests settle every line).
    bool bCollideSlots = false;
    /// Lines of one chunk of a hashing pass (0: 2,000,000).
    int64_t nChunkLines = 0;
    /// Each chunk is hashed, then looked up on its own, instead of inside the hashing
    /// workers as they hash it (the reference road of the tests).
    bool bSeparateLookup = false;
    /// An unreadable line or a worker out of memory in the hashing passes (may be null).
    const CSortKeySeams* pKeySeams = nullptr;
    /// pKeySeams acts in this hashing pass only (counted from 0 over all groups; -1 every
    /// pass).
    int32_t nKeySeamsPass = -1;
    /// Hashing passes run, and lines the lookup's workers probed over all groups, in the
    /// last run.
    int32_t nPasses = 0;
    int64_t nLookups = 0;
};

/// Seams of the filter run for tests; null in use.
struct CFilterRunSeams {
    /// The run's progress object instead of its own progress window's.
    CDocProgress* pProgress = nullptr;
    CLinkFileSeams linkFile;
    CFilterExactSeams exact;
    /// A read of a line in a begin and end block pass fails when it answers true.
    bool (*pfnBlockReadFails)(int64_t line) = nullptr;
};

/// The whole-string path's choice over a condition list, disabled conditions included:
/// not empty; each condition's test bits (expression, whole string, negative, newline
/// kind, bookmark, number range, fuzzy) are whole string alone; no column -2, and a column
/// of 0 or more has a text; every condition after the first has OR; a first linked file
/// has OR too (without it its lines are ANDed).
bool FilterListIsExact(const std::vector<CFilterDlgItem>& list);

struct CSV;
struct CLineArgs;
struct CThreadUniqueData;

/// The shared record of a filter pass. Only the driver's cursor, `m_bStop` and (find first,
/// one worker) `m_nFoundLine` change while the workers run.
struct CFilterPassData : CParallelData {
    /// The document's separated-values mode, or null when no condition names a column.
    const CSV* m_pCsv = nullptr;
    /// Written by the workers in find-first mode.
    int64_t m_nFoundLine = -1;
    /// Some item compares with the lower-cased line: the workers lower-case each line.
    uint8_t m_bLower = 0;
    uint8_t m_bQuiet = 0;
    /// Every condition has column -1 and none needs a scope, requirement, whole string or
    /// inversion.
    uint8_t m_bSimple = 0;
    /// Every condition after the first has the logical-OR bit and no negative group was made.
    uint8_t m_bAllOr = 0;
    /// 0 normal, 1 find first, any other value restrict.
    uint8_t m_nFilterMode = 0;
    /// Seams for tests: a read of the line fails when it answers true; the matcher of
    /// whole-word, expression and fuzzy items (null: the replace engine's). Null in use.
    bool (*m_pfnReadFails)(int64_t line) = nullptr;
    int32_t (*m_pfnMatcher)(const CLineArgs&) = nullptr;
    /// The first failure of a worker (0: none); the pass answers it rather than the stop
    /// status of the workers it stopped.
    std::atomic<int32_t> m_nFailure{0};
    /// Set by the first worker whose expression does not compile: only it reports the
    /// error, once a pass however many workers fail alike.
    std::atomic<bool> m_bRegexReported{false};

    /// Records status as the pass's failure when it is the first, and stops every worker.
    void Fail(int32_t status)
    {
        int32_t none = 0;
        m_nFailure.compare_exchange_strong(none, status, std::memory_order_acq_rel);
        m_bStop.store(true, std::memory_order_relaxed);
    }
};

/// A worker of a filter pass.
using PFN_FILTER_WORKER = ov::HRESULT (*)(CDocCore*, CFilterPassData*, CThreadUniqueData*);

/// The worker of the document's storage kind (lines in memory, a wide-encoding or a
/// byte-encoding file) and the pass's evaluation mode, action and getter, from one table.
PFN_FILTER_WORKER FilterDispatch(const CDocCore* doc, const CFilterPassData& data);
