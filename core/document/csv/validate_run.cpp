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
struct CSepPartRun {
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

/// The lines of a part checked first on their own (as if a record began at the part's
/// first line) before the rest: a record of the part before that crosses into it usually
/// ends there, and the stitch checks only those lines again.
constexpr int64_t PartHeadLines = 4096;

std::atomic<int64_t> g_nSepPartPasses{0};

}  // namespace

int64_t SepPartPassesForTest()
{
    return g_nSepPartPasses.load(std::memory_order_relaxed);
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

uint32_t CDocCore::AdjustSepPosParts(const CThreadAdjustSepPosData& like, int64_t from, int64_t end,
                                     CDocProgress* progress, std::vector<CSepJoin>* joins, int32_t linesCell,
                                     int32_t& maxCount, std::vector<int>* widths,
                                     std::vector<CDocValidatorMsg>* messages, int64_t& reached, bool& ran)
{
    ran = false;
    reached = from;
    const int64_t n = end - from;
    const int64_t unit = std::max<int64_t>(m_nSepThreadLines, 1);
    const int64_t parts = std::min<int64_t>(g_nMaxThread, n / unit);
    if (parts < 2 || !joins || m_pMarkdown)
        return 0;
    const int64_t size = n / parts;
    const int64_t head = std::clamp<int64_t>(size / 8, 1, PartHeadLines);
    std::atomic<uint8_t> stop{0};
    std::vector<std::atomic<int64_t>> lines;
    // Runs in stitch order: part 0 whole; every other part its head, then its body from the
    // first line its head did not check.
    std::vector<CSepPartRun> runs;
    auto makeRuns = [&] {
        runs.resize(size_t(2 * parts - 1));
        lines = std::vector<std::atomic<int64_t>>(static_cast<size_t>(parts));
    };
    bool noMemory = !ov::CallCatchNoMemory(makeRuns);
    const int32_t firstMax = maxCount;
    // One run over [a, b): on a part's thread (shared stop, no progress) or on this one.
    const auto runOne = [&](int64_t a, int64_t b, CSepPartRun& out, std::atomic<int64_t>* line, bool onPart) {
        CThreadAdjustSepPosData run;
        run.m_nFirstLine = run.m_nStartLine = a;
        run.m_nEndLine = run.m_nThreadEnd = b;
        run.m_pDelimiter = like.m_pDelimiter;
        run.m_pDelimiterBytes = like.m_pDelimiterBytes;
        run.m_nLineBound = like.m_nLineBound;
        run.m_nDelimiterLength = like.m_nDelimiterLength;
        run.m_nExpectedCount = like.m_nExpectedCount;
        run.m_nColumn = like.m_nColumn;
        run.m_chQuote = like.m_chQuote;
        run.m_byQuote = like.m_byQuote;
        run.m_bMappedView = like.m_bMappedView;
        run.m_bMultiLine = like.m_bMultiLine;
        run.m_nOp = like.m_nOp;
        run.m_nFirstCount = like.m_nFirstCount;
        run.m_bNoProgress = onPart ? 1 : like.m_bNoProgress;
        run.m_nThreadCount = onPart ? 2 : 1;
        run.m_pPartStop = onPart ? &stop : nullptr;
        run.m_pPartLine = line;
        out.m_nStart = a;
        CThreadAdjustSepPosUniqueData slot;
        if (slot.Initialize(this, run) != 0) {
            out.m_nResult = SepResult::OutOfMemory;
            return;
        }
        slot.m_nMaxCount = firstMax;
        slot.m_pWidths = widths ? &out.m_widths : nullptr;
        slot.m_pMessages = messages ? &out.m_messages : nullptr;
        slot.m_nMessageLimit = m_nValidatorMsgLimit;
        out.m_nResult = AdjustSepPosLinesOf(onPart ? nullptr : progress, run, slot, &out.m_joins, linesCell);
        out.m_nMaxCount = slot.m_nMaxCount;
        out.m_nStatus = slot.m_nStatus;
        out.m_nEnd = std::max(run.m_nEndLine, run.m_nStartLine);
        out.m_bRan = true;
    };
    const auto partFirst = [&](int64_t k) { return from + k * size; };
    const auto partEnd = [&](int64_t k) { return k + 1 == parts ? end : from + (k + 1) * size; };
    const auto partBody = [&, this](int64_t k) {
        OnThreadStart(nullptr, nullptr);
        uint32_t word = 0;
        auto body = [&] {
            const int64_t a = partFirst(k), b = partEnd(k);
            std::atomic<int64_t>* line = &lines[size_t(k)];
            if (k == 0) {
                runOne(a, b, runs[0], line, true);
                return;
            }
            CSepPartRun& first = runs[size_t(2 * k - 1)];
            runOne(a, std::min(a + head, b), first, line, true);
            if (first.m_bRan && !(first.m_nResult & (SepResult::Stopped | SepResult::OutOfMemory)) &&
                first.m_nEnd < b)
                runOne(first.m_nEnd, b, runs[size_t(2 * k)], line, true);
        };
        if (!ov::CallCatchNoMemory(body)) {
            stop.store(1, std::memory_order_relaxed);
            word = SepResult::OutOfMemory;
        }
        return word;
    };
    const auto start = [&partBody](int64_t k) { return ov::RunAsync([&partBody, k] { return partBody(k); }); };
    std::vector<decltype(start(0))> tasks;
    auto startAll = [&] {
        tasks.reserve(size_t(parts));
        for (int64_t k = 0; k < parts; ++k)
            tasks.push_back(start(k));
    };
    if (!noMemory)
        noMemory = !ov::CallCatchNoMemory(startAll);
    if (noMemory)
        stop.store(1, std::memory_order_relaxed);
    bool cancelled = false;
    const int64_t items = progress ? progress->m_nItems : 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        while (!ov::WaitAsyncTaskFor(tasks[i], 500'000'000)) {
            if (!progress || cancelled)
                continue;
            int64_t done = 0;
            for (int64_t k = 0; k < parts; ++k)
                done += std::max<int64_t>(lines[size_t(k)].load(std::memory_order_relaxed) - partFirst(k), 0);
            progress->m_nItems = items + done;
            progress->m_nTotal = like.m_nLineBound;
            if (!progress->SetPos(0, 0)) {
                stop.store(1, std::memory_order_relaxed);
                cancelled = true;
            }
        }
        if (tasks[i]->m_result & SepResult::OutOfMemory)
            noMemory = true;
        ov::ReleaseAsyncTask(tasks[i]);
    }
    if (cancelled)
        return SepResult::Stopped;
    for (const CSepPartRun& r : runs)
        noMemory = noMemory || (r.m_nResult & SepResult::OutOfMemory);
    if (noMemory) {
        OnMemoryLow();
        return 0;  // nothing written: the caller runs the single-threaded pass
    }
    ran = true;
    g_nSepPartPasses.fetch_add(1, std::memory_order_relaxed);
    if (progress)
        progress->m_nItems = items + n;

    // The stitch: expected is the line where the record before really ended; a run is
    // taken only when it started there, and the lines up to the next run's start are
    // checked here when no run did.
    int64_t expected = from;
    uint32_t result = 0;
    const auto take = [&](CSepPartRun& r) {
        result |= r.m_nResult;
        maxCount = std::max(maxCount, r.m_nMaxCount);
        if (r.m_nStatus != 0)
            m_nLayoutStatus = r.m_nStatus;
        joins->insert(joins->end(), std::make_move_iterator(r.m_joins.begin()), std::make_move_iterator(r.m_joins.end()));
        if (messages)
            for (const CDocValidatorMsg& m : r.m_messages)
                if (messages->size() < m_nValidatorMsgLimit)
                    messages->push_back(m);
        if (widths)
            MergeWidths(*widths, r.m_widths);
        expected = r.m_nEnd;
        return (r.m_nResult & (SepResult::Stopped | SepResult::OutOfMemory)) != 0;
    };
    const auto again = [&](int64_t to) {
        CSepPartRun r;
        runOne(expected, to, r, nullptr, false);
        if (!r.m_bRan) {
            result |= r.m_nResult | SepResult::Stopped;
            return true;
        }
        return take(r);
    };
    for (CSepPartRun& r : runs) {
        if (!r.m_bRan)
            continue;
        if (expected < r.m_nStart && again(r.m_nStart)) {
            reached = expected;
            return result;
        }
        if (expected == r.m_nStart && take(r)) {
            reached = expected;
            return result;
        }
    }
    if (expected < end)
        again(end);
    reached = expected;
    return result;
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
            // Records ran over lines already: the rest of the piece in parts on the pool.
            int64_t reached = from;
            bool ran = false;
            const uint32_t word = AdjustSepPosParts(run, from, passEnd, progress, joins, linesCell, maxCount, widths,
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
