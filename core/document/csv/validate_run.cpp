// The validation run driver: a range of lines cut into pieces whose text lies in one
// mapped view of the source file; a large piece is checked by the layout workers on every
// thread first, then by the single-threaded worker of its line storage from the first line
// a thread did not accept (from its first line after an out-of-memory end). A record that runs past the end of its piece takes the
// first lines of the next piece with it: those lines are not checked again.

#include "core/document/csv/validate_run.h"

#include "core/document/doc_core.h"
#include "core/document/enum_map_view.h"
#include "core/document/read/thread_buf.h"
#include "core/document/workpool/async_task.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/host/doc_hooks.h"
#include "core/runtime/host/failure_hooks.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include "core/csv/sep_multiline.h"

#include <algorithm>
#include <atomic>
#include <memory>

CThreadAdjustSepPosUniqueData::~CThreadAdjustSepPosUniqueData()
{
    delete m_pReadBuf;
}

int32_t CThreadAdjustSepPosUniqueData::Initialize(CDocCore* doc, const CThreadAdjustSepPosData& run)
{
    if (run.m_nThreadCount <= 1 && run.m_bNoProgress != 1)
        return 0;
    auto make = [&] { m_pReadBuf = new CThreadBuf(doc, false, false); };
    return ov::CallCatchNoMemory(make) ? 0 : int32_t(0x80004005u);
}

namespace {

/// Raises widths to the element-wise maximum with more.
void MergeWidths(std::vector<int>& widths, const CSepWidths& more)
{
    if (widths.size() < more.size())
        widths.resize(more.size(), 0);
    for (size_t i = 0; i < more.size(); ++i)
        widths[i] = std::max(widths[i], more[i]);
}

/// Merges the threads' chunk widths of lines below restart (every chunk when restart is
/// none) and moves restart back to the start of a chunk whose widths also hold lines at or
/// after it: the single-threaded pass measures those again. Lines measured twice change
/// nothing (the merge is a maximum).
void MergeChunkWidths(std::vector<std::unique_ptr<CThreadAdjustSepPosUniqueData>>& slots, std::vector<int>* widths,
                      int64_t& restart)
{
    const int64_t stop = restart;
    for (const auto& slot : slots) {
        for (const CSepChunkWidths& chunk : slot->m_aChunkWidths) {
            const bool below = stop < 0 || (chunk.m_nEnd <= stop && !chunk.m_bTainted);
            if (below) {
                if (widths)
                    MergeWidths(*widths, chunk.m_widths);
            } else if (chunk.m_nFirst < stop) {
                restart = std::min(restart, chunk.m_nFirst);
            }
        }
    }
}

/// The byte forms of the separator and the quote when lines may be counted on their
/// stored bytes; false when not.
bool PrepareByteScan(const CDocCore& doc, CThreadAdjustSepPosData& run, uint8_t* bytes, size_t capacity)
{
    const uint32_t cp = doc.m_nFileCodePage;
    if (run.m_nOp != SepOpCheck || (doc.m_pMarkdown && doc.m_pfnHideMarkdown) || !doc.m_File.IsOpen() || !AsciiSafeForAdjustSepPos(cp) ||
        run.m_nDelimiterLength + 1 > capacity || !SepByteSafe(cp, uint8_t(run.m_chQuote)) ||
        run.m_chQuote >= 0x80)
        return false;
    for (uint32_t i = 0; i < run.m_nDelimiterLength; ++i) {
        const char16_t unit = run.m_pDelimiter[i];
        if (unit >= 0x80 || !SepByteSafe(cp, uint8_t(unit)))
            return false;
        bytes[i] = uint8_t(unit);
    }
    bytes[run.m_nDelimiterLength] = 0;
    run.m_byQuote = uint8_t(run.m_chQuote);
    return true;
}

/// What one run of the parallel multi-line pass found over the lines from m_nStart: its
/// result word, the first line it did not check, and what it wrote.
struct CSepSliceRun {
    int64_t m_nStart = 0;
    int64_t m_nEnd = 0;
    uint32_t m_nResult = 0;
    int32_t m_nMaxCount = 0;
    int32_t m_nStatus = 0;
    bool m_bRan = false;
    std::vector<CSepJoin> m_joins;
    std::vector<CDocValidatorMsg> m_messages;
    CSepWidths m_widths;
};

/// The lines of a slice checked first on their own (as if a record began at the slice's
/// first line) before the rest: a record of the slice before that crosses into it usually
/// ends there, and the stitch checks only those lines again.
constexpr int64_t SliceHeadLines = 4096;

std::atomic<int64_t> g_nSepSlicePasses{0};
std::atomic<int64_t> g_nSepSliceFallbacks{0};
std::atomic<int64_t> g_nSepSliceRechecked{0};
std::atomic<int64_t> g_nSliceNoMemoryLine{-1};
std::atomic<int64_t> g_nSliceStopLine{-1};

/// The multi-line pass over [from, end) in slices on the worker pool: Make, then
/// RunAndWait, then Stitch (see CDocCore::AdjustSepPosSlices).
class CSepSlicePass {
public:
    CSepSlicePass(CDocCore& doc, const CThreadAdjustSepPosData& like, int64_t from, int64_t end, int64_t slices,
                  CDocProgress* progress, int32_t linesCell, std::vector<int>* widths,
                  std::vector<CDocValidatorMsg>* messages, int32_t firstMax)
        : m_doc(doc), m_like(like), m_nFrom(from), m_nEnd(end), m_nSlices(slices), m_nSize((end - from) / slices),
          m_nHead(std::clamp<int64_t>(m_nSize / 8, 1, SliceHeadLines)), m_pProgress(progress),
          m_nItems(progress ? progress->m_nItems : 0), m_nLinesCell(linesCell), m_pWidths(widths),
          m_pMessages(messages), m_nFirstMax(firstMax)
    {
    }

    /// The runs' records (in stitch order: slice 0 whole; every other slice its head, then
    /// its body from the first line its head did not check) and the line counters; false
    /// when memory ran out.
    bool Make()
    {
        auto make = [this] {
            m_runs.resize(size_t(2 * m_nSlices - 1));
            m_lines = std::vector<std::atomic<int64_t>>(static_cast<size_t>(m_nSlices));
        };
        return ov::CallCatchNoMemory(make);
    }

    /// Runs every slice on the pool and waits for all, showing progress meanwhile:
    /// Stopped when stopped (nothing is taken), OutOfMemory when a slice ran out of memory.
    uint32_t RunAndWait(bool madeRuns)
    {
        using TTask = ov::AsyncDetail::HANDLE<uint32_t>;
        // Destroying the handles waits for their tasks: no slice outlives this frame's data.
        std::vector<TTask> tasks;
        auto startAll = [&] {
            tasks.reserve(size_t(m_nSlices));
            for (int64_t k = 0; k < m_nSlices; ++k)
                tasks.emplace_back(ov::RunAsync([this, k] { return SliceBody(k); }));
        };
        bool noMemory = !madeRuns || !ov::CallCatchNoMemory(startAll);
        if (noMemory)
            m_stop.store(1, std::memory_order_relaxed);
        bool cancelled = false;
        for (const TTask& task : tasks) {
            while (!task.WaitFor(500'000'000)) {
                if (m_pProgress && !cancelled && !ShowProgress()) {
                    m_stop.store(1, std::memory_order_relaxed);
                    cancelled = true;
                }
            }
            noMemory = noMemory || (task.Get() & SepResult::OutOfMemory);
        }
        for (const CSepSliceRun& r : m_runs)
            noMemory = noMemory || (r.m_nResult & SepResult::OutOfMemory);
        if (noMemory) {
            if (m_pProgress)
                m_pProgress->m_nItems = m_nItems;  // the single-threaded pass counts from here
            return SepResult::OutOfMemory;
        }
        return cancelled || m_stop.load(std::memory_order_relaxed) ? SepResult::Stopped : 0;
    }

    /// Takes the runs in line order: expected is the line where the record before really
    /// ended; a run is taken only when it started there, and the lines up to the next run's
    /// start are checked here when no run did. reached receives the first line not checked.
    uint32_t Stitch(std::vector<CSepJoin>& joins, int32_t& maxCount, int64_t& reached)
    {
        CStitch st{joins, maxCount, m_nFrom, 0};
        bool ended = false;
        for (CSepSliceRun& r : m_runs) {
            if (r.m_bRan && !ended)
                ended = (st.expected < r.m_nStart && Again(st, r.m_nStart)) ||
                        (st.expected == r.m_nStart && Take(st, r));
        }
        if (!ended && st.expected < m_nEnd)
            Again(st, m_nEnd);
        if (m_pProgress)
            m_pProgress->m_nItems = m_nItems + (st.expected - m_nFrom);
        reached = st.expected;
        return st.result;
    }

private:
    struct CStitch {
        std::vector<CSepJoin>& joins;
        int32_t& maxCount;
        int64_t expected;
        uint32_t result;
    };

    int64_t SliceFirst(int64_t k) const { return m_nFrom + k * m_nSize; }
    int64_t SliceEnd(int64_t k) const { return k + 1 == m_nSlices ? m_nEnd : m_nFrom + (k + 1) * m_nSize; }

    /// The lines the slices checked so far, shown; false when the user stopped.
    bool ShowProgress()
    {
        int64_t done = 0;
        for (int64_t k = 0; k < m_nSlices; ++k)
            done += std::max<int64_t>(m_lines[size_t(k)].load(std::memory_order_relaxed) - SliceFirst(k), 0);
        m_pProgress->m_nItems = m_nItems + done;
        m_pProgress->m_nTotal = m_like.m_nLineBound;
        return m_pProgress->SetPos(0, 0);
    }

    /// One slice on a pool thread: slice 0 whole, any other its head, then its body.
    uint32_t SliceBody(int64_t k)
    {
        m_doc.OnThreadStart(nullptr, nullptr);
        auto body = [this, k] {
            const int64_t a = SliceFirst(k), b = SliceEnd(k);
            std::atomic<int64_t>* line = &m_lines[size_t(k)];
            if (k == 0) {
                RunOne(a, b, m_runs[0], line, true);
                return;
            }
            CSepSliceRun& head = m_runs[size_t(2 * k - 1)];
            RunOne(a, std::min(a + m_nHead, b), head, line, true);
            if (head.m_bRan && !(head.m_nResult & (SepResult::Stopped | SepResult::OutOfMemory)) && head.m_nEnd < b)
                RunOne(head.m_nEnd, b, m_runs[size_t(2 * k)], line, true);
        };
        if (ov::CallCatchNoMemory(body))
            return 0;
        m_stop.store(1, std::memory_order_relaxed);
        return SepResult::OutOfMemory;
    }

    /// One run over [a, b): on a pool thread (the shared stop, no progress) or on this one.
    void RunOne(int64_t a, int64_t b, CSepSliceRun& out, std::atomic<int64_t>* line, bool onPool)
    {
        CThreadAdjustSepPosData run;
        run.m_nFirstLine = run.m_nStartLine = a;
        run.m_nEndLine = run.m_nThreadEnd = b;
        run.m_pDelimiter = m_like.m_pDelimiter;
        run.m_pDelimiterBytes = m_like.m_pDelimiterBytes;
        run.m_nLineBound = m_like.m_nLineBound;
        run.m_nDelimiterLength = m_like.m_nDelimiterLength;
        run.m_nExpectedCount = m_like.m_nExpectedCount;
        run.m_nColumn = m_like.m_nColumn;
        run.m_chQuote = m_like.m_chQuote;
        run.m_byQuote = m_like.m_byQuote;
        run.m_bMappedView = m_like.m_bMappedView;
        run.m_bMultiLine = m_like.m_bMultiLine;
        run.m_nOp = m_like.m_nOp;
        run.m_nFirstCount = m_like.m_nFirstCount;
        run.m_bNoProgress = onPool ? 1 : m_like.m_bNoProgress;
        run.m_nThreadCount = onPool ? 2 : 1;
        run.m_pSliceStop = onPool ? &m_stop : nullptr;
        run.m_pSliceLine = line;
        out.m_nStart = a;
        CThreadAdjustSepPosUniqueData slot;
        if (slot.Initialize(&m_doc, run) != 0) {
            out.m_nResult = SepResult::OutOfMemory;
            return;
        }
        slot.m_nMaxCount = m_nFirstMax;
        slot.m_pWidths = m_pWidths ? &out.m_widths : nullptr;
        slot.m_pMessages = m_pMessages ? &out.m_messages : nullptr;
        slot.m_nMessageLimit = m_doc.m_nValidatorMsgLimit;
        out.m_nResult = m_doc.AdjustSepPosLinesOf(onPool ? nullptr : m_pProgress, run, slot, &out.m_joins, m_nLinesCell);
        out.m_nMaxCount = slot.m_nMaxCount;
        out.m_nStatus = slot.m_nStatus;
        out.m_nEnd = std::max(run.m_nEndLine, run.m_nStartLine);
        out.m_bRan = true;
    }

    /// Takes what run r found; true when it stopped (the stitch ends there).
    bool Take(CStitch& st, CSepSliceRun& r)
    {
        st.result |= r.m_nResult;
        st.maxCount = std::max(st.maxCount, r.m_nMaxCount);
        if (r.m_nStatus != 0)
            m_doc.m_nLayoutStatus = r.m_nStatus;
        st.joins.insert(st.joins.end(), std::make_move_iterator(r.m_joins.begin()),
                        std::make_move_iterator(r.m_joins.end()));
        if (m_pMessages)
            for (const CDocValidatorMsg& m : r.m_messages)
                if (m_pMessages->size() < m_doc.m_nValidatorMsgLimit)
                    m_pMessages->push_back(m);
        if (m_pWidths)
            MergeWidths(*m_pWidths, r.m_widths);
        st.expected = r.m_nEnd;
        return (r.m_nResult & (SepResult::Stopped | SepResult::OutOfMemory)) != 0;
    }

    /// Checks the lines from the expected line to `to` on this thread and takes them; true
    /// when the stitch ends there (stopped, or no memory for the run: an unchecked piece,
    /// as the single-threaded pass gives).
    bool Again(CStitch& st, int64_t to)
    {
        g_nSepSliceRechecked.fetch_add(to - st.expected, std::memory_order_relaxed);
        if (m_pProgress)
            m_pProgress->m_nItems = m_nItems + (st.expected - m_nFrom);
        CSepSliceRun r;
        RunOne(st.expected, to, r, nullptr, false);
        if (!r.m_bRan) {
            st.result |= SepResult::PieceUnchecked;
            return true;
        }
        return Take(st, r);
    }

    CDocCore& m_doc;
    const CThreadAdjustSepPosData& m_like;
    const int64_t m_nFrom, m_nEnd, m_nSlices, m_nSize, m_nHead;
    CDocProgress* m_pProgress;
    const int64_t m_nItems;
    const int32_t m_nLinesCell;
    std::vector<int>* m_pWidths;
    std::vector<CDocValidatorMsg>* m_pMessages;
    const int32_t m_nFirstMax;
    std::atomic<uint8_t> m_stop{0};
    std::vector<std::atomic<int64_t>> m_lines;
    std::vector<CSepSliceRun> m_runs;
};

}  // namespace

int64_t SepSlicePassesForTest()
{
    return g_nSepSlicePasses.load(std::memory_order_relaxed);
}

int64_t SepSliceFallbacksForTest()
{
    return g_nSepSliceFallbacks.load(std::memory_order_relaxed);
}

int64_t SepSliceRecheckedLinesForTest()
{
    return g_nSepSliceRechecked.load(std::memory_order_relaxed);
}

void SetSepSliceNoMemoryLineForTest(int64_t line)
{
    g_nSliceNoMemoryLine.store(line, std::memory_order_relaxed);
}

void SetSepSliceStopLineForTest(int64_t line)
{
    g_nSliceStopLine.store(line, std::memory_order_relaxed);
}

int64_t SepSliceNoMemoryLineForTest()
{
    return g_nSliceNoMemoryLine.load(std::memory_order_relaxed);
}

int64_t SepSliceStopLineForTest()
{
    return g_nSliceStopLine.load(std::memory_order_relaxed);
}

uint32_t CDocCore::AdjustSepPosLinesOf(CDocProgress* progress, CThreadAdjustSepPosData& run,
                                       CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins,
                                       int32_t linesCell)
{
    if (!ReadsLinesInPlace() && !UsesTempFile())
        return AdjustSepPosLinesMem(progress, run, slot, joins, linesCell);
    if (m_nFileCodePage == 65537 || m_nFileCodePage == 65538 || m_nFileCodePage == 65540)
        return AdjustSepPosLinesW(progress, run, slot, joins, linesCell);
    return AdjustSepPosLinesA(progress, run, slot, joins, linesCell);
}

uint32_t CDocCore::AdjustSepPosSlices(const CThreadAdjustSepPosData& like, int64_t from, int64_t end,
                                      CDocProgress* progress, std::vector<CSepJoin>* joins, int32_t linesCell,
                                      int32_t& maxCount, std::vector<int>* widths,
                                      std::vector<CDocValidatorMsg>* messages, int64_t& reached, bool& ran)
{
    ran = false;
    reached = from;
    const int64_t unit = std::max<int64_t>(m_nSepThreadLines, 1);
    const int64_t slices = std::min<int64_t>(g_nMaxThread, (end - from) / unit);
    if (slices < 2 || !joins || m_pMarkdown)
        return 0;
    CSepSlicePass pass(*this, like, from, end, slices, progress, linesCell, widths, messages, maxCount);
    const bool made = pass.Make();
    const uint32_t word = pass.RunAndWait(made);
    if (word & SepResult::OutOfMemory) {
        OnMemoryLow();
        g_nSepSliceFallbacks.fetch_add(1, std::memory_order_relaxed);
        return 0;  // nothing written: the caller runs the single-threaded pass
    }
    if (word & SepResult::Stopped)
        return SepResult::Stopped;
    ran = true;
    g_nSepSlicePasses.fetch_add(1, std::memory_order_relaxed);
    return pass.Stitch(*joins, maxCount, reached);
}

uint32_t CDocCore::AdjustSepPosThreads(CThreadAdjustSepPosData& run, CDocProgress* progress,
                                       std::vector<int>* widths, int32_t& maxCount, int64_t& restart,
                                       int64_t& rejected)
{
    const int64_t n = run.m_nThreadEnd - run.m_nFirstLine;
    const int64_t unit = std::max<int64_t>(m_nSepThreadLines, 1);
    const int64_t threads = std::min<int64_t>(n / unit + 1, g_nMaxThread);
    const int64_t q = n / threads;
    const int64_t block = q <= unit ? std::max<int64_t>(q, 1) : std::max(n / (3 * threads), unit);
    run.m_nChunkLines = std::min(block, unit);
    run.m_nThreadCount = int32_t(threads);  // the records' read contexts are made for threads

    std::vector<std::unique_ptr<CThreadAdjustSepPosUniqueData>> slots;
    int64_t next = run.m_nFirstLine;
    auto makeSlots = [&] {
        while (int64_t(slots.size()) < threads && next < run.m_nThreadEnd) {
            auto slot = std::make_unique<CThreadAdjustSepPosUniqueData>();
            if (slot->Initialize(this, run) != 0)
                break;
            slot->m_nChunkFirst = next;
            slot->m_nChunkEnd = std::min(next + block, run.m_nThreadEnd);
            slot->m_nMaxCount = maxCount;
            next = slot->m_nChunkEnd;
            slots.push_back(std::move(slot));
        }
    };
    ov::CallCatchNoMemory(makeSlots);
    run.m_nThreadCount = int32_t(slots.size());
    m_nSepMostThreads = std::max(m_nSepMostThreads, run.m_nThreadCount);
    if (slots.empty())
        return SepResult::PieceUnchecked;
    run.m_nNextLine.store(next);

    auto start = [this, &run](CThreadAdjustSepPosUniqueData* slot) {
        return ov::RunAsync([this, &run, slot] { return ThreadAdjustSepPos_LoopSub(&run, slot); });
    };
    std::vector<decltype(start(nullptr))> tasks;
    uint32_t result = 0;
    auto startAll = [&] {
        tasks.reserve(slots.size());
        for (const auto& slot : slots)
            tasks.push_back(start(slot.get()));
    };
    if (!ov::CallCatchNoMemory(startAll)) {
        // Lines of records that never started are in no thread's hands: the piece runs
        // again on one thread.
        run.m_bStop.store(1, std::memory_order_relaxed);
        result |= SepResult::OutOfMemory;
    }
    bool cancelled = false;
    restart = rejected = -1;
    for (size_t i = 0; i < tasks.size(); ++i) {
        while (!ov::WaitAsyncTaskFor(tasks[i], 500'000'000)) {
            if (!progress || cancelled)
                continue;
            progress->m_nItems = std::min(run.m_nNextLine.load(std::memory_order_relaxed), run.m_nThreadEnd) -
                                 run.m_nFirstLine;
            progress->m_nTotal = run.m_nLineBound;
            if (!progress->SetPos(0, 0)) {
                run.m_bStop.store(1, std::memory_order_relaxed);
                cancelled = true;
            }
        }
        const uint32_t word = tasks[i]->m_result;
        ov::ReleaseAsyncTask(tasks[i]);
        result |= word;
        if (word & SepResult::PieceUnchecked)
            restart = restart < 0 ? slots[i]->m_nStopLine : std::min(restart, slots[i]->m_nStopLine);
        if ((word & SepResult::PieceUnchecked) && slots[i]->m_bRejected)
            rejected = rejected < 0 ? slots[i]->m_nStopLine : std::min(rejected, slots[i]->m_nStopLine);
    }
    if (cancelled)
        result |= SepResult::Stopped;
    if (result & SepResult::OutOfMemory) {
        OnMemoryLow();
        restart = run.m_nFirstLine;
    }
    if (run.m_nOp != SepOpCheck)
        MergeChunkWidths(slots, widths, restart);
    for (const auto& slot : slots)
        maxCount = std::max(maxCount, slot->m_nMaxCount);
    return result;
}

uint32_t CDocCore::RecheckBeforeRejected(CThreadAdjustSepPosData& run, int64_t from, CDocProgress* progress,
                                         std::vector<int>* widths, int32_t& maxCount, int64_t& restart,
                                         int64_t& rejected)
{
    // Workers that saw another's stop left the lines from their stop line on unchecked:
    // a long stretch of them before the rejected line goes to the threads again, so that
    // the single-threaded pass starts at (or near) the rejected line. A stretch with a line
    // that does not fit gives an earlier rejected line; the loop then checks the stretch
    // before that one.
    const int64_t threadEnd = run.m_nThreadEnd;
    const int32_t firstCount = run.m_nFirstCount;
    uint32_t result = 0;
    while (rejected >= 0 && rejected - restart >= m_nSepThreadLines) {
        run.m_nFirstLine = restart;
        run.m_nThreadEnd = rejected;
        // The Markdown count a first line without a pipe keeps: the line before restart
        // was accepted, unless restart is where the pass began.
        run.m_nFirstCount = restart > from ? run.m_nExpectedCount : firstCount;
        run.m_bStop.store(0, std::memory_order_relaxed);
        int64_t again = -1, earlier = -1;
        const uint32_t word = AdjustSepPosThreads(run, progress, widths, maxCount, again, earlier);
        run.m_nFirstLine = from;
        run.m_nThreadEnd = threadEnd;
        run.m_nFirstCount = firstCount;
        if (word & (SepResult::Stopped | SepResult::OutOfMemory)) {
            // Cancelled, or no memory for the threads: the single-threaded pass takes the
            // stretch as it stands.
            result |= word & SepResult::Stopped;
            break;
        }
        if (again < 0) {
            restart = rejected;  // every line before the rejected one fits
            break;
        }
        restart = again;
        rejected = earlier;
    }
    run.m_bStop.store(0, std::memory_order_relaxed);
    return result;
}

uint32_t CDocCore::AdjustSepPosMapViews(int64_t first, int64_t end, CDocProgress* progress, const char16_t* delimiter,
                                        uint32_t delimiterLength, int32_t linesCell, std::vector<CSepJoin>* joins,
                                        int32_t expectedCount, int32_t& maxCount, int64_t lineBound,
                                        std::vector<int>* widths, std::vector<CDocValidatorMsg>* messages,
                                        char16_t quote, int32_t column, bool multiLine, uint8_t op, int64_t* reached)
{
    int64_t checked = first;
    if (reached)
        *reached = checked;
    if (first >= end)
        return 0;
    CEnumMapView views(this, first, end);
    int64_t pieceFirst = first, pieceEnd = end;
    bool inView = false;
    const ov::HRESULT init = views.Init(pieceFirst, pieceEnd, &inView);
    if (ov::Failed(init)) {
        m_nLayoutStatus = init;
        return SepResult::Stopped;
    }
    uint32_t result = 0;
    for (;;) {
        pieceFirst = std::max(pieceFirst, checked);
        if (pieceFirst < pieceEnd) {
            int64_t reachedEnd = pieceEnd;
            result |= AdjustSepPosChunk(pieceFirst, reachedEnd, progress, delimiter, delimiterLength, linesCell, joins,
                                        expectedCount, maxCount, lineBound, widths, messages, quote, column, inView,
                                        multiLine, op);
            checked = std::max({checked, pieceEnd, reachedEnd});
            if (result & (SepResult::Stopped | SepResult::OutOfMemory)) {
                checked = std::max(checked, pieceFirst);
                break;
            }
        }
        if (init == 1)
            break;
        const ov::HRESULT next = views.GetNext(pieceFirst, pieceEnd);
        if (next != 0) {
            // A view that cannot be mapped leaves the rest unchecked: the run says so.
            if (ov::Failed(next)) {
                m_nLayoutStatus = next;
                result |= SepResult::Stopped;
            }
            break;
        }
    }
    if (reached)
        *reached = checked;
    return result;
}

uint32_t CDocCore::AdjustSepPosChunk(int64_t pieceFirst, int64_t& pieceEnd, CDocProgress* progress,
                                     const char16_t* delimiter, uint32_t delimiterLength, int32_t linesCell,
                                     std::vector<CSepJoin>* joins, int32_t expectedCount, int32_t& maxCount,
                                     int64_t lineBound, std::vector<int>* widths,
                                     std::vector<CDocValidatorMsg>* messages, char16_t quote, int32_t column,
                                     bool mappedView, bool multiLine, uint8_t op)
{
    const int64_t n = pieceEnd - pieceFirst;
    if (n < 1)
        return 0;
    CThreadAdjustSepPosData run;
    run.m_nFirstLine = run.m_nStartLine = pieceFirst;
    run.m_nEndLine = pieceEnd;
    run.m_nThreadEnd = pieceFirst + n;
    run.m_pDelimiter = delimiter;
    run.m_nDelimiterLength = delimiterLength;
    run.m_nLineBound = lineBound;
    run.m_nExpectedCount = expectedCount;
    run.m_nColumn = column;
    run.m_chQuote = quote;
    run.m_bMappedView = mappedView ? 1 : 0;
    run.m_bNoProgress = progress ? 0 : 1;
    run.m_bMultiLine = multiLine ? 1 : 0;
    run.m_nOp = op;

    uint8_t delimiterBytes[40] = {};
    run.m_pDelimiterBytes = delimiterBytes;
    const bool inPlace = ReadsLinesInPlace() || UsesTempFile();
    const bool wide = m_nFileCodePage == 65537 || m_nFileCodePage == 65538 || m_nFileCodePage == 65540;
    if (inPlace && !wide && m_bSepBytePath)
        PrepareByteScan(*this, run, delimiterBytes, sizeof delimiterBytes);

    // Large stretches run the layout workers on every thread; the single-threaded pass
    // writes the messages from the first line a thread did not accept to the line a thread
    // rejected, and the threads take the rest again (unless records were joined by then or
    // memory ran out).
    const bool threadsAllowed = g_nMaxThread >= 2 && CanReadFileInParallel();
    uint32_t result = 0;
    int64_t from = pieceFirst;
    for (;;) {
        int64_t passEnd = pieceEnd;
        run.m_nFirstLine = run.m_nStartLine = from;
        if (threadsAllowed && pieceEnd - from >= m_nSepThreadLines && (!joins || joins->empty())) {
            run.m_bStop.store(0, std::memory_order_relaxed);
            int64_t restart = -1, rejected = -1;
            const uint32_t word = AdjustSepPosThreads(run, progress, widths, maxCount, restart, rejected);
            if (word & SepResult::Stopped)
                return result | word;
            if (!(word & SepResult::OutOfMemory) && restart < 0)
                return result;
            if (!(word & SepResult::OutOfMemory)) {
                const uint32_t again = RecheckBeforeRejected(run, from, progress, widths, maxCount, restart, rejected);
                if (again & SepResult::Stopped)
                    return result | again;
            }
            run.m_nStartLine = restart;
            if (!(word & SepResult::OutOfMemory) && rejected >= restart)
                passEnd = rejected + 1;
            run.m_bStop.store(0, std::memory_order_relaxed);
        }
        if (multiLine && threadsAllowed && joins && !joins->empty() && passEnd - from >= m_nSepThreadLines) {
            // Records ran over lines already: the rest of the stretch in slices on the pool.
            int64_t reached = from;
            bool ran = false;
            const uint32_t word = AdjustSepPosSlices(run, from, passEnd, progress, joins, linesCell, maxCount, widths,
                                                     messages, reached, ran);
            if (ran || (word & SepResult::Stopped)) {
                result |= word;
                pieceEnd = std::max(pieceEnd, reached);
                break;
            }
        }
        run.m_nEndLine = passEnd;
        run.m_nThreadCount = 1;
        CThreadAdjustSepPosUniqueData slot;
        if (slot.Initialize(this, run) != 0)
            return result | SepResult::PieceUnchecked;
        slot.m_nMaxCount = maxCount;
        slot.m_pWidths = widths;
        slot.m_pMessages = messages;
        slot.m_nMessageLimit = m_nValidatorMsgLimit;
        result |= AdjustSepPosLinesOf(progress, run, slot, joins, linesCell);
        maxCount = slot.m_nMaxCount;
        if (slot.m_nStatus != 0)
            m_nLayoutStatus = slot.m_nStatus;
        // A record that ran over lines ends the pass later than asked.
        const int64_t reached = std::max(run.m_nEndLine, run.m_nStartLine);
        if ((result & SepResult::Stopped) || reached >= pieceEnd) {
            pieceEnd = std::max(pieceEnd, run.m_nEndLine);
            break;
        }
        run.m_nFirstCount = run.m_nLastCount;
        from = reached;
    }
    return result;
}
