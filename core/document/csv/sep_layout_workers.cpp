// The layout workers of the threaded pass: one algorithm over the line storage, the cell
// kind, the separator form, the multi-line flag and the operation, with a dispatcher per
// storage. A worker claims chunks of lines from the run's shared cursor, checks each line's
// separator count (and measures its cells with operations 1 and 5), and stops at the first
// line that does not fit; it writes no messages: the single-threaded pass from the
// earliest stop line does.

#include "core/document/csv/validate_lines_impl.h"
#include "core/document/read/thread_buf.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>
#include <atomic>

namespace {

using namespace ov::sepcheck;

std::atomic<int64_t> g_nNoMemoryLine{-1};

/// The count (TMeasure clear) or count and widths of one line. The multi-line run uses the
/// strict scanners: a cell left open at the line's end is a problem here, which hands the
/// record to the single-threaded pass that follows it.
template <EKind TKind, bool TStr, bool TMulti, bool TMeasure>
uint32_t ScanLayoutLine(const CScanArgs& a, const char16_t* first, const char16_t* last, int* count)
{
    int problem = -1;
    if constexpr (TKind == EKind::Quoted && TMulti) {
        if constexpr (TStr) {
            if constexpr (TMeasure)
                return HasWideUnit(first, last)
                           ? AdjustSepPosQuotedStrDisp(first, last, a.column, count, a.sep, a.sepLen, *a.widths,
                                                       &problem, a.quote)
                           : AdjustSepPosQuotedStr(first, last, a.column, count, a.sep, a.sepLen, *a.widths,
                                                   &problem, a.quote);
            return CountSepQuotedStr(first, last, count, a.sep, a.sepLen, &problem, a.quote);
        } else {
            if constexpr (TMeasure)
                return HasWideUnit(first, last)
                           ? AdjustSepPosQuotedDisp(first, last, a.column, count, a.sep[0], *a.widths, &problem,
                                                    a.quote, a.markdown)
                           : AdjustSepPosQuoted(first, last, a.column, count, a.sep[0], *a.widths, &problem, a.quote,
                                                a.markdown);
            return CountSepQuoted(first, last, count, a.sep[0], &problem, a.quote);
        }
    } else {
        return ScanLine<TKind, TStr, false, TMeasure>(a, nullptr, first, last, count, &problem);
    }
}


/// One chunk's width entry of the worker (operations 1 and 5).
CSepWidths* OpenChunkWidths(CThreadAdjustSepPosUniqueData& slot, int64_t first, size_t reserve)
{
    CSepChunkWidths& entry = slot.m_aChunkWidths.emplace_back();
    entry.m_nFirst = entry.m_nEnd = first;
    entry.m_widths.reserve(reserve);
    return &entry.m_widths;
}

/// The worker: its assigned chunk, then chunks claimed from the shared cursor.
template <EStore TStore, EKind TKind, bool TStr, bool TMulti, uint8_t TOp>
uint32_t LayoutWorker(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot)
{
    constexpr bool Measures = TOp != SepOpCheck;
    const bool markdown = doc.m_pMarkdown != nullptr;
    CScanArgs args{run.m_pDelimiter, int(run.m_nDelimiterLength), run.m_chQuote, run.m_nColumn, nullptr, markdown};
    const bool markdownRule = markdown && TOp != SepOpMeasureShown;
    // The byte path: the run prepared it (never with a Markdown markup hook, whose
    // hiding only the UTF-16 scan can apply).
    const bool bytePath = TStore == EStore::Byte && TOp == SepOpCheck && run.m_byQuote != 0;
    const int64_t valid = doc.GetLogicalLines();
    const size_t reserve = size_t(std::max(slot.m_nMaxCount, 0)) + 10;
    CThreadBuf* ctx = slot.m_pReadBuf;
    CLineBuf buf;
    CLineBuf hidden;
    const int64_t noMemoryLine = g_nNoMemoryLine.load(std::memory_order_relaxed);
    int64_t first = slot.m_nChunkFirst, end = slot.m_nChunkEnd;
    for (;;) {
        // The Markdown count a line without a pipe keeps: the count before the run's first
        // line where it starts (below any other line some worker accepted the line before,
        // or stopped earlier).
        int count = first == run.m_nFirstLine ? run.m_nFirstCount : run.m_nExpectedCount;
        CSepChunkWidths* chunk = nullptr;
        if (Measures && first < end) {
            args.widths = OpenChunkWidths(slot, first, reserve);
            chunk = &slot.m_aChunkWidths.back();
        }
        for (int64_t y = first; y < end; ++y) {
            if (run.m_bNoProgress && (doc.m_bLayoutStop.load(std::memory_order_relaxed) & 1)) {
                run.m_bStop.store(1, std::memory_order_relaxed);
                return SepResult::Stopped;
            }
            if (y == noMemoryLine)
                ov::RaiseNoMemory();
            const CStrLine* rec = y < valid ? doc.RecordAt(y) : nullptr;
            const auto reject = [&](bool tainted) {
                slot.m_nStopLine = y;
                slot.m_bRejected = true;
                if (chunk)
                    chunk->m_bTainted = tainted;
                run.m_bStop.store(1, std::memory_order_relaxed);
                return SepResult::PieceUnchecked;
            };
            if (!rec)
                return reject(false);
            uint32_t flags = 0;
            bool counted = false;
            if (bytePath) {
                CSepByteCount bytes;
                const ESepBytes how = CountLineBytes(doc, rec, run, ctx, KindBytes<TKind>(), false, bytes);
                if (how == ESepBytes::OutsideView) {
                    run.m_bStop.store(1, std::memory_order_relaxed);
                    return SepResult::Stopped;
                }
                counted = how == ESepBytes::Counted;
                if (counted && !bytes.m_bKeepCount)
                    count = bytes.m_nCount;
            }
            if (!counted) {
                const char16_t* text = u"";
                int32_t len = 0;
                // A line that cannot be read is left to the single-threaded pass, which
                // stops there and says why.
                if (!ReadWorkerLine<TStore>(doc, rec, run, ctx, buf, text, len))
                    return reject(false);
                bool scan = true;
                if (markdownRule) {
                    if (len == 0 || !wmemchr_fast(text, u'|', static_cast<unsigned long>(len))) {
                        scan = false;
                    } else if (doc.m_pfnHideMarkdown) {
                        const int32_t n = doc.m_pfnHideMarkdown(&doc, text, len, hidden, -1);
                        if (n >= 0) {
                            text = hidden.m_p;
                            len = n;
                        }
                    }
                }
                if (scan) {
                    const bool measure =
                        TOp == SepOpMeasure || (TOp == SepOpMeasureShown && !(rec->m_byFlags & LINE_HIDDEN));
                    if (Measures && measure && args.widths)
                        flags = ScanLayoutLine<TKind, TStr, TMulti, true>(args, text, text + len, &count);
                    else
                        flags = ScanLayoutLine<TKind, TStr, TMulti, false>(args, text, text + len, &count);
                }
            }
            if (flags || count != run.m_nExpectedCount)
                return reject(true);
            if (chunk)
                chunk->m_nEnd = y + 1;
            if (run.m_bStop.load(std::memory_order_relaxed)) {
                slot.m_nStopLine = y + 1;
                return SepResult::PieceUnchecked;
            }
        }
        // Claim the next chunk: large while much is left, smaller towards the end.
        const int64_t remaining = run.m_nThreadEnd - run.m_nNextLine.load(std::memory_order_relaxed);
        if (remaining < 1)
            return 0;
        int64_t size = run.m_nChunkLines;
        if (size < remaining)
            size = std::min(std::max(size, remaining / (3 * int64_t(run.m_nThreadCount)) + 1), remaining);
        const int64_t start = run.m_nNextLine.fetch_add(size);
        if (start >= run.m_nThreadEnd)
            return 0;
        if (run.m_bStop.load(std::memory_order_relaxed)) {
            slot.m_nStopLine = start;
            return SepResult::PieceUnchecked;
        }
        first = start;
        end = std::min(start + size, run.m_nThreadEnd);
    }
}

template <EStore TStore, EKind TKind, bool TStr, bool TMulti>
uint32_t LayoutByOp(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot)
{
    switch (run.m_nOp) {
    case SepOpCheck: return LayoutWorker<TStore, TKind, TStr, TMulti, SepOpCheck>(doc, run, slot);
    case SepOpMeasure: return LayoutWorker<TStore, TKind, TStr, TMulti, SepOpMeasure>(doc, run, slot);
    case SepOpMeasureShown: return LayoutWorker<TStore, TKind, TStr, TMulti, SepOpMeasureShown>(doc, run, slot);
    default: return SepResult::Stopped;
    }
}

template <EStore TStore, EKind TKind, bool TStr>
uint32_t LayoutByMulti(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot)
{
    if constexpr (TKind == EKind::Quoted) {
        if (run.m_bMultiLine == 1)
            return LayoutByOp<TStore, TKind, TStr, true>(doc, run, slot);
    }
    return LayoutByOp<TStore, TKind, TStr, false>(doc, run, slot);
}

/// The dispatcher of one storage: cell kind, separator form, multi-line flag, operation.
template <EStore TStore>
uint32_t LayoutDispatch(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot)
{
    const CSV* mode = doc.m_nCsvMode == 0 ? (doc.m_pMarkdown ? &CSVMarkdown : nullptr)
                                          : GetSVFromMode(doc.m_nCsvMode);
    if (!mode || run.m_nDelimiterLength < 1)
        return SepResult::Stopped;
    if (run.m_nOp != SepOpCheck && run.m_nOp != SepOpMeasure && run.m_nOp != SepOpMeasureShown)
        return SepResult::Stopped;
    const bool str = run.m_nDelimiterLength != 1;
    if (mode->m_bEscape)
        return str ? LayoutByMulti<TStore, EKind::Escape, true>(doc, run, slot)
                   : LayoutByMulti<TStore, EKind::Escape, false>(doc, run, slot);
    if (!mode->m_bAllowDelimiter && !mode->m_bAllowNL)
        return str ? LayoutByMulti<TStore, EKind::Plain, true>(doc, run, slot)
                   : LayoutByMulti<TStore, EKind::Plain, false>(doc, run, slot);
    return str ? LayoutByMulti<TStore, EKind::Quoted, true>(doc, run, slot)
               : LayoutByMulti<TStore, EKind::Quoted, false>(doc, run, slot);
}

}  // namespace

uint32_t AdjustSepPosLayoutMem(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot)
{
    return LayoutDispatch<EStore::Mem>(doc, run, slot);
}

uint32_t AdjustSepPosLayoutW(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot)
{
    return LayoutDispatch<EStore::Wide>(doc, run, slot);
}

uint32_t AdjustSepPosLayoutA(CDocCore& doc, CThreadAdjustSepPosData& run, CThreadAdjustSepPosUniqueData& slot)
{
    return LayoutDispatch<EStore::Byte>(doc, run, slot);
}

void SetSepLayoutNoMemoryLineForTest(int64_t line)
{
    g_nNoMemoryLine.store(line, std::memory_order_relaxed);
}

uint32_t CDocCore::ThreadAdjustSepPos_LoopSub(CThreadAdjustSepPosData* run, CThreadAdjustSepPosUniqueData* slot)
{
    OnThreadStart(nullptr, nullptr);
    uint32_t result = 0;
    auto body = [&] {
        if (!ReadsLinesInPlace() && !UsesTempFile())
            result = AdjustSepPosLayoutMem(*this, *run, *slot);
        else if (m_nFileCodePage == 65537 || m_nFileCodePage == 65538 || m_nFileCodePage == 65540)
            result = AdjustSepPosLayoutW(*this, *run, *slot);
        else
            result = AdjustSepPosLayoutA(*this, *run, *slot);
    };
    // The escape only unwinds: the record keeps its vectors for the driver to free.
    if (!ov::CallCatchNoMemory(body)) {
        run->m_bStop.store(1, std::memory_order_relaxed);
        return SepResult::OutOfMemory;
    }
    return result;
}
