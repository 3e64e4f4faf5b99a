#pragma once
// The records of one separator-layout run over a piece of lines (CThreadAdjustSepPosData,
// shared; CThreadAdjustSepPosUniqueData, one per worker), and the operations and result
// bits of the run's workers.

#include "core/csv/sep_count.h"
#include "core/document/csv/validator_msg.h"

#include <atomic>
#include <cstdint>
#include <vector>

class CDocCore;
class CThreadBuf;
struct CStrLine;

/// Operations of a run: check the count; check and measure every line; check every line
/// and measure the lines not hidden.
constexpr uint8_t SepOpCheck = 0;
constexpr uint8_t SepOpMeasure = 1;
constexpr uint8_t SepOpMeasureShown = 5;

/// Result bits of the workers, the run driver and the layout.
namespace SepResult {
constexpr uint32_t Changed = 0x1;
constexpr uint32_t TextChanged = 0x2;
constexpr uint32_t Stopped = 0x4;
constexpr uint32_t BadQuotes = 0x8;
constexpr uint32_t BadCount = 0x10;
constexpr uint32_t NoFirstLine = 0x20;
constexpr uint32_t PieceUnchecked = 0x8000000;
constexpr uint32_t OutOfMemory = 0x10000000;
}  // namespace SepResult

/// The shared record of a run over one piece.
struct CThreadAdjustSepPosData {
    int64_t m_nFirstLine = 0;
    /// First line still to be checked; the single-threaded pass starts here.
    int64_t m_nStartLine = 0;
    /// End of the lines to check (exclusive); a multi-line pass hands back the first line
    /// it did not check (later than the end when a record ran past it).
    int64_t m_nEndLine = 0;
    int64_t m_nThreadEnd = 0;
    std::atomic<int64_t> m_nNextLine{0};
    int64_t m_nChunkLines = 0;
    const char16_t* m_pDelimiter = nullptr;
    const uint8_t* m_pDelimiterBytes = nullptr;
    /// End of the whole request: no record is followed past it.
    int64_t m_nLineBound = 0;
    int32_t m_nThreadCount = 0;
    uint32_t m_nDelimiterLength = 0;
    int32_t m_nExpectedCount = 0;
    int32_t m_nColumn = -1;
    char16_t m_chQuote = u'"';
    uint8_t m_byQuote = 0;
    std::atomic<uint8_t> m_bStop{0};
    uint8_t m_bMappedView = 0;
    uint8_t m_bNoProgress = 0;
    uint8_t m_bMultiLine = 0;
    uint8_t m_nOp = SepOpCheck;
    /// The count of the line before m_nFirstLine, which a Markdown line without a pipe
    /// keeps (0 at the start of a piece); the single-threaded pass leaves the count of its
    /// last line in m_nLastCount.
    int32_t m_nFirstCount = 0;
    int32_t m_nLastCount = 0;
    /// Set on the runs of the parallel multi-line pass (several runs at once, no progress
    /// object): the stop all its runs share, and the line the run reached (for the
    /// progress the driver shows). Null on every other run.
    std::atomic<uint8_t>* m_pSliceStop = nullptr;
    std::atomic<int64_t>* m_pSliceLine = nullptr;
};

/// The widths one layout worker measured over one chunk it claimed: the lines [first, end)
/// fit; tainted when the line at end, which did not fit, raised them too.
struct CSepChunkWidths {
    int64_t m_nFirst = 0;
    int64_t m_nEnd = 0;
    bool m_bTainted = false;
    CSepWidths m_widths;
};

/// The record of one worker.
struct CThreadAdjustSepPosUniqueData {
    CThreadBuf* m_pReadBuf = nullptr;
    CSepWidths* m_pWidths = nullptr;
    std::vector<CDocValidatorMsg>* m_pMessages = nullptr;
    int64_t m_nChunkFirst = 0;
    int64_t m_nChunkEnd = 0;
    int64_t m_nStopLine = 0;
    int32_t m_nMaxCount = 0;
    /// Most messages the list may hold (the run's cap).
    size_t m_nMessageLimit = 100;
    /// Why the worker stopped when it could not go on (a line that could not be read): 0
    /// when it was not a failure.
    int32_t m_nStatus = 0;
    /// Set when the layout worker stopped at a line that does not fit (not at another
    /// worker's stop).
    bool m_bRejected = false;
    /// The layout workers' widths, one entry per chunk (operations 1 and 5): the driver
    /// merges only those of lines below the line the run restarts from.
    std::vector<CSepChunkWidths> m_aChunkWidths;

    CThreadAdjustSepPosUniqueData() = default;
    ~CThreadAdjustSepPosUniqueData();
    CThreadAdjustSepPosUniqueData(const CThreadAdjustSepPosUniqueData&) = delete;
    CThreadAdjustSepPosUniqueData& operator=(const CThreadAdjustSepPosUniqueData&) = delete;

    /// Makes the read context when the run has several threads or no progress object;
    /// 0x80004005 when it reports a failure.
    int32_t Initialize(CDocCore* doc, const CThreadAdjustSepPosData& run);
};

/// The layout workers of the threaded pass by line storage (lines in memory, wide-encoding
/// and byte-encoding lines read in place): each claims chunks of [startLine, threadEnd),
/// stops at the first line that does not fit and records it. Result bits as SepResult
/// (0x8000000: stopLine holds the first line not accepted).
uint32_t AdjustSepPosLayoutMem(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot);
uint32_t AdjustSepPosLayoutW(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot);
uint32_t AdjustSepPosLayoutA(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot);

/// Test seam: a layout worker that reaches this line runs out of memory there (-1: none).
void SetSepLayoutNoMemoryLineForTest(int64_t line);

/// Test seams of the parallel multi-line pass: a run on the pool that reaches the line runs
/// out of memory there, or stops every run of the pass at or past it (-1: none).
void SetSepSliceNoMemoryLineForTest(int64_t line);
void SetSepSliceStopLineForTest(int64_t line);
int64_t SepSliceNoMemoryLineForTest();
int64_t SepSliceStopLineForTest();

/// Stretches of multi-line layouts checked in slices on the pool so far (a test's check
/// that the parallel road ran), passes that fell back to one thread (out of memory), and
/// lines the stitch checked again on one thread.
int64_t SepSlicePassesForTest();
int64_t SepSliceFallbacksForTest();
int64_t SepSliceRecheckedLinesForTest();

/// Whether the stored bytes of code page cp stand for the ASCII delimiter or quote byte b
/// wherever they hold it (never a trail byte or a shifted sequence).
bool SepByteSafe(uint32_t cp, uint8_t b);

/// Whether the bytes [first, last) of code page cp stand for one UTF-16 unit each (a
/// document with a single-byte table, or ASCII bytes of a code page other than UTF-7):
/// then a byte offset into them is also a unit offset.
bool SepBytesAreUnits(uint32_t cp, bool singleByteTable, const char* first, const char* last);

/// The cell kinds of the byte path.
enum class EKindBytes : uint8_t { Plain, Escape, Quoted };

/// What the byte path found on one line.
struct CSepByteCount {
    int32_t m_nCount = 0;
    uint32_t m_nFlags = 0;      ///< 0, or SepQuoteProblem (validation only)
    int32_t m_nProblem = -1;    ///< byte offset of the first quoting problem
    bool m_bKeepCount = false;  ///< a Markdown line without a pipe: the count stays as it was
    bool m_bUtf16 = false;      ///< the bytes cannot decide the line: scan it as UTF-16
};

/// The separator count of one line's bytes as the UTF-16 scan of the same kind counts it
/// (quoted lines by the lenient rules; `markdown` adds the Markdown row rules of that
/// scan). m_bUtf16 when the bytes cannot decide it: the count check takes only clean
/// lines; validation (`validate`) also takes a problem on a line whose quoted cells all
/// close on it.
CSepByteCount CountSepBytes(const char* first, const char* last, const CThreadAdjustSepPosData& run, EKindBytes kind,
                            bool markdown, bool validate);

/// How the byte path took a line: counted, to be read as UTF-16, or stopped because its
/// bytes run past the view of a file mapped one part at a time.
enum class ESepBytes : uint8_t { Counted, Utf16, OutsideView };

/// The byte path of one line (run.m_byQuote set): a line still untouched in the source
/// file counted on its bytes, from the current view (mapped-view runs), through ctx, or
/// through the file's own window when ctx is null (one thread only). A problem position
/// is kept only where its byte offset is also its offset in UTF-16 units.
ESepBytes CountLineBytes(CDocCore& doc, const CStrLine* rec, const CThreadAdjustSepPosData& run, CThreadBuf* ctx,
                         EKindBytes kind, bool validate, CSepByteCount& out);
