// Extracting filter matches: for every line the filter shows, one new line of the
// extraction job's destination with the line's matches joined by a delimiter, or its
// first match. One template over where the source keeps its text (memory, a wide-encoding
// file, a byte-encoding file) and the two variants, six instances in one table. The
// compiled items are readied once per extraction (one matcher a thread); lines in memory
// are matched on the worker pool in blocks whose lines are written in line order.

#include "core/document/doc_core.h"
#include "core/document/filter/filter_line_test.h"
#include "core/document/filter/filter_matches.h"
#include "core/document/find/extract_info.h"
#include "core/document/str_line.h"
#include "core/runtime/host/core_globals.h"
#include "core/runtime/kernels/kernel_types.h"
#include "core/runtime/platform/no_memory.h"
#include "core/runtime/psort/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int StorageWide = 0, StorageByte = 1, StorageMem = 2;

/// Lines of a block matched by one worker.
constexpr int64_t BlockLines = 8192;
std::atomic<const ov::filter::CFilterExtractSeams*> g_pSeams{nullptr};

/// What the matches of one line give: nothing, a line to write (text, n), or a failure (an
/// item no longer applies).
enum class ELine { None, Write, Failed };

/// The line text of one source line's matches: all of them sorted, the longest of each start
/// kept, joined by the delimiter (in joined), or the first.
template <bool TAll>
ELine LineOfMatches(const ov::filter::CLineMatcher& matcher, const char16_t* text, int32_t length, CLineBuf& scratch,
                    CFilterMatchList& matches, std::u16string& joined, const std::u16string& delimiter,
                    const char16_t*& out, int32_t& n)
{
    matches.clear();
    if (!matcher.List(text, length, scratch, &matches, TAll))
        return ELine::Failed;
    if (matches.empty())
        return ELine::None;
    out = matches.front().first;
    n = int32_t(matches.front().second);
    if (TAll && matches.size() > 1) {
        std::sort(matches.begin(), matches.end(), FilterMatchLess);
        joined.clear();
        bool any = false;
        for (size_t k = 0; k < matches.size(); ++k) {
            // Of the matches that start at one place the last (the longest) is kept.
            if (k + 1 < matches.size() && matches[k + 1].first == matches[k].first)
                continue;
            if (any)
                joined += delimiter;
            joined.append(matches[k].first, matches[k].second);
            any = true;
            // Past the longest line a line may be the writer refuses the line as too long:
            // no more is built (nor a length that would not fit its count).
            if (joined.size() > size_t(MaxLineUnits))
                break;
        }
        out = joined.data();
        n = int32_t(std::min(joined.size(), size_t(MaxLineUnits) + 1));
    }
    return ELine::Write;
}

/// The lines one block of source lines gives, in order: their texts one after another and
/// each line's length and line end; the status the block ended with (a failure after the
/// lines before it); done once a worker finished it.
struct CBlockLines {
    std::u16string text;
    std::vector<std::pair<int32_t, uint8_t>> lines;
    ov::HRESULT status = ov::S_OK;
    std::atomic<uint8_t> done{0};
};

/// What one worker keeps from block to block: its matcher and buffers, written at every
/// line; it starts a cache line of its own, so that members never write lines their
/// neighbours hold.
struct alignas(64) CWorkerState {
    explicit CWorkerState(CDocCore& doc) : matcher(doc) { scratch.GetBuf(256); }
    ov::filter::CLineMatcher matcher;
    CLineBuf scratch;
    CFilterMatchList matches;
    std::u16string joined;
};

/// The lines of [first, last) in memory: blocks matched on the worker pool; whichever
/// member finds the next block in line order finished writes it (one writer at a time);
/// what the finished blocks not yet written hold stays bounded: a member waits before a
/// block after the next one to write while they hold more than 1 Mi units a member. Nothing after a failure is written:
/// the failure of a block comes after its lines before it, as on one thread.
template <bool TAll>
ov::HRESULT ExtractInMemory(CDocCore& doc, CExtractInfo* job, int64_t first, int64_t last,
                            const std::u16string& delimiter)
{
    if (last <= first)
        return ov::S_OK;
    const int members = std::max(1, std::min(g_nMaxThread, ParallelSortDetail::TeamThreads()));
    const ov::filter::CFilterExtractSeams* seams = g_pSeams.load(std::memory_order_acquire);
    const int64_t block = seams && seams->nBlockLines > 0 ? seams->nBlockLines : BlockLines;
    const int64_t blocks = (last - first + block - 1) / block;
    const int64_t window = (seams && seams->nWaitingUnitsPerMember > 0 ? seams->nWaitingUnitsPerMember
                                                                       : ov::filter::FilterExtractWaitingUnitsPerMember) *
                           members;
    std::unique_ptr<std::optional<CWorkerState>[]> states;
    std::unique_ptr<CBlockLines[]> out;
    auto allocate = [&] {
        states.reset(new std::optional<CWorkerState>[size_t(members)]);
        out.reset(new CBlockLines[size_t(blocks)]);
    };
    if (!ov::CallCatchNoMemory(allocate))
        return job->FailWith(ov::E_OUTOFMEMORY);
    // The first block that failed (matched or written): no block after it is matched.
    std::atomic<int64_t> failedAt{INT64_MAX};
    // The next block to write; the writer alone advances it.
    std::atomic<int64_t> written{0};
    std::atomic<bool> writing{false};
    // The units the finished blocks not yet written hold.
    std::atomic<int64_t> waiting{0};
    auto unitsOf = [](const CBlockLines& lines) { return int64_t(lines.text.size() + 8 * lines.lines.size()); };
    auto note = [](std::atomic<int64_t>* most, int64_t value) {
        int64_t known = most->load();
        while (value > known && !most->compare_exchange_weak(known, value)) {
        }
    };
    std::mutex waitLock;
    std::condition_variable advanced;
    auto wake = [&] {
        { const std::lock_guard<std::mutex> hold(waitLock); }
        advanced.notify_all();
    };
    auto fail = [&](int64_t k) {
        int64_t known = failedAt.load();
        while (k < known && !failedAt.compare_exchange_weak(known, k)) {
        }
    };
    // Touched only by the member holding `writing` (or the caller once all are done).
    ov::HRESULT status = ov::S_OK;
    // Writes the finished blocks from `written` on, in order, until one is not finished or
    // writing failed; memory running out while writing fails the job.
    auto writeReady = [&] {
        int64_t next = written.load();
        auto write = [&] {
            while (next < blocks && status == ov::S_OK) {
                CBlockLines& lines = out[size_t(next)];
                if (!lines.done.load())
                    return;
                if (seams && next == seams->nNoMemoryAtWrite)
                    ov::RaiseNoMemory();
                const char16_t* text = lines.text.data();
                for (const auto& [n, kind] : lines.lines) {
                    status = job->AppendMatchedLine(text, n, kind);
                    if (status < 0)
                        return;
                    text += n;
                }
                if (lines.status < 0) {
                    status = job->FailWith(lines.status);
                    return;
                }
                waiting.fetch_sub(unitsOf(lines));
                std::u16string().swap(lines.text);
                std::vector<std::pair<int32_t, uint8_t>>().swap(lines.lines);
                written.store(++next);
                wake();
            }
        };
        if (!ov::CallCatchNoMemory(write))
            status = job->FailWith(ov::E_OUTOFMEMORY);
        if (status < 0) {
            fail(next);
            wake();
        }
    };
    // One writer at a time; a member that finds the flag taken leaves the writing to its
    // holder, which looks again after letting go (the flag and `done` are sequentially
    // consistent, so a block finished meanwhile is seen by one of the two).
    auto flush = [&] {
        for (;;) {
            if (writing.exchange(true))
                return;
            writeReady();
            writing.store(false);
            const int64_t next = written.load();
            if (next >= blocks || failedAt.load() <= next || !out[size_t(next)].done.load())
                return;
        }
    };
    auto body = [&](int64_t k, int member) {
        CBlockLines& lines = out[size_t(k)];
        // The next block to write never waits, so the waiting ones always end.
        auto mayStart = [&] { return k <= written.load() || waiting.load() <= window || k > failedAt.load(); };
        if (!mayStart()) {
            std::unique_lock<std::mutex> hold(waitLock);
            advanced.wait(hold, mayStart);
        }
        if (k > failedAt.load()) {
            lines.done.store(1);
            flush();
            return;
        }
        auto walk = [&] {
            if (seams && k == seams->nNoMemoryAtBlock)
                ov::RaiseNoMemory();
            std::optional<CWorkerState>& state = states[size_t(member)];
            if (!state)
                state.emplace(doc);
            const int64_t begin = first + k * block;
            const int64_t end = std::min(last, begin + block);
            for (int64_t i = begin; i < end; ++i) {
                const CStrLine* rec = doc.RecordAt(i);
                if (rec->m_byFlags & LINE_HIDDEN)
                    continue;
                const char16_t* text = rec->GetText();
                int32_t length = rec->GetLength();
                if (!text) {
                    text = u"";
                    length = 0;
                }
                const char16_t* line = nullptr;
                int32_t n = 0;
                const ELine got = LineOfMatches<TAll>(state->matcher, text, length, state->scratch, state->matches,
                                                      state->joined, delimiter, line, n);
                if (got == ELine::Failed) {
                    lines.status = ov::E_FAIL;
                    return;
                }
                if (got == ELine::None)
                    continue;
                // A line the writer would refuse as too long ends the block: its lines
                // before it are written, then the refusal (nothing more is copied).
                if (n > MaxLineUnits) {
                    lines.status = ov::E_EXTRACT_LINE_TOO_LONG;
                    return;
                }
                const uint8_t kind = rec == job->m_pLastLine ? job->m_nLastLineEnd : rec->GetLineEnd();
                lines.text.append(line, size_t(n));
                lines.lines.emplace_back(n, kind);
            }
        };
        if (!ov::CallCatchNoMemory(walk))
            lines.status = ov::E_OUTOFMEMORY;
        if (lines.status < 0)
            fail(k);
        const int64_t units = unitsOf(lines);
        const int64_t held = waiting.fetch_add(units) + units;
        if (seams && seams->pMostWaiting) {
            note(seams->pMostWaiting, held);
            note(seams->pLargestBlock, units);
        }
        lines.done.store(1);
        flush();
    };
    ParallelSortDetail::ParallelForThread<int64_t>(blocks, 1, body, members);
    flush();
    return status;
}

}  // namespace

const ov::filter::CFilterExtractSeams* ov::filter::SetFilterExtractSeamsForTest(const CFilterExtractSeams* seams)
{
    return g_pSeams.exchange(seams, std::memory_order_acq_rel);
}

template <int TStorage, bool TAll>
ov::HRESULT CDocCore::FilterExtractLines(CExtractInfo* job, int64_t first, int64_t last,
                                         const std::u16string& delimiter, CLineBuf& scratch)
{
    last = std::min(last, GetLineCount());
    if constexpr (TStorage == StorageMem) {
        (void)scratch;
        return ExtractInMemory<TAll>(*this, job, first, last, delimiter);
    } else {
        const ov::filter::CLineMatcher matcher(*this);
        CFilterMatchList matches;
        std::u16string joined;
        CLineBuf read;
        read.GetBuf(ov::filter::LineBufferUnits(this));
        for (int64_t i = first; i < last; ++i) {
            const CStrLine* rec = RecordAt(i);
            if (rec->m_byFlags & LINE_HIDDEN)
                continue;
            const char16_t* text = rec->GetText();
            int32_t length = rec->GetLength();
            if (!rec->InMemory()) {
                CStrPtrT<char16_t> out;
                bool ok = true;
                if constexpr (TStorage == StorageWide)
                    ok = rec->GetTextPtrCtx3(this, out, read, nullptr);
                else
                    rec->GetStrPtrBuf(this, out, read);
                // A line whose stored text cannot be read is a failure, never an empty line.
                if (!ok || (!out.m_p && rec->m_cbStored != 0))
                    return job->FailWith(E_FILTER_READ_FAULT);
                text = out.m_p;
                length = out.m_p ? out.m_nLen : 0;
            }
            if (!text) {
                text = u"";
                length = 0;
            }
            const char16_t* out = nullptr;
            int32_t n = 0;
            const ELine got = LineOfMatches<TAll>(matcher, text, length, scratch, matches, joined, delimiter, out, n);
            if (got == ELine::Failed)
                return job->FailWith(ov::E_FAIL);
            if (got == ELine::None)
                continue;
            const uint8_t kind = rec == job->m_pLastLine ? job->m_nLastLineEnd : rec->GetLineEnd();
            const ov::HRESULT status = job->AppendMatchedLine(out, n, kind);
            if (status < 0)
                return status;
        }
        return ov::S_OK;
    }
}

ov::HRESULT CDocCore::FilterExtractMatches(CExtractInfo* job, int64_t first, int64_t last,
                                           const std::u16string& delimiter, CLineBuf& scratch, bool all)
{
    if (!job || !job->m_pDestDoc || job->m_pDestDoc == this)
        return ov::E_INVALIDARG;
    first = std::max<int64_t>(first, 0);
    if (first >= last)
        return ov::S_OK;
    int storage = StorageMem;
    if (UsesTempFile() || ReadsLinesInPlace()) {
        const uint32_t page = m_nFileCodePage;
        storage = page == 65537 || page == 65538 || page == 65540 ? StorageWide : StorageByte;
    }
    using PFN_LINES = ov::HRESULT (CDocCore::*)(CExtractInfo*, int64_t, int64_t, const std::u16string&, CLineBuf&);
    static constexpr PFN_LINES Instances[3][2] = {
        {&CDocCore::FilterExtractLines<StorageWide, false>, &CDocCore::FilterExtractLines<StorageWide, true>},
        {&CDocCore::FilterExtractLines<StorageByte, false>, &CDocCore::FilterExtractLines<StorageByte, true>},
        {&CDocCore::FilterExtractLines<StorageMem, false>, &CDocCore::FilterExtractLines<StorageMem, true>},
    };
    // A run or a clear under way is waited for; none starts while the lines are listed.
    const auto hold = m_Filter.m_bFilterBusy.ShareWait();
    ov::HRESULT status = ov::S_OK;
    const ov::HRESULT scope = ov::RunNoMemoryScope(
        [&] { status = (this->*Instances[storage][all ? 1 : 0])(job, first, last, delimiter, scratch); });
    if (scope < 0)
        status = job->FailWith(ov::E_OUTOFMEMORY);
    return status;
}
