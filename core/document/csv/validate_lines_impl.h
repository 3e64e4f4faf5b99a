#pragma once
// The single-threaded validation worker: one algorithm over the line storage, the cell
// kind, the separator form, the operation and the multi-line flag. Included by
// validate_lines.cpp, which holds the selectors, and by the layout workers of the threaded
// pass (sep_layout_workers.cpp), which share its line scans.
//
// The worker checks the lines [startLine, endLine) of its run in order: it reads a line,
// counts (and with operations 1 and 5 measures) its cells, records a 449 message for a
// quoting problem and a 404 message for a count that differs from the expected one, and
// reports progress. The multi-line instances follow a quoted cell over the next lines and
// collect the joins of such a record; they hand back the first line they did not check.

#include "core/csv/sep_multiline.h"
#include "core/document/csv/sep_line_source.h"
#include "core/document/csv/validate_run.h"
#include "core/document/doc_core.h"
#include "core/document/str_line.h"
#include "core/runtime/host/csv_modes.h"
#include "core/runtime/host/progress_hooks.h"
#include "core/runtime/kernels/kernel_table.h"
#include "core/runtime/platform/no_memory.h"

#include <algorithm>

namespace ov::sepcheck {

enum class EStore : uint8_t { Mem, Wide, Byte };
enum class EKind : uint8_t { Escape, Plain, Quoted };

/// What a line scan reads besides the line.
struct CScanArgs {
    const char16_t* sep;
    int sepLen;
    char16_t quote;
    int column;
    CSepWidths* widths;
    bool markdown;
};

inline bool HasWideUnit(const char16_t* first, const char16_t* last)
{
    return first < last && NextOutsideRange(first, last, 0, 160) != nullptr;
}

/// The count (TMeasure clear) or the count and widths of one line by the kind.
template <EKind TKind, bool TStr, bool TMulti, bool TMeasure>
uint32_t ScanLine(const CScanArgs& a, CSepRecord* record, const char16_t* first, const char16_t* last, int* count,
                  int* problem)
{
    const char16_t sep = a.sep[0];
    if constexpr (TKind == EKind::Escape) {
        if constexpr (TStr) {
            *count = TMeasure ? AdjustSepPosEscStr(a.sep, a.sepLen, first, last, a.column, *a.widths)
                              : CountSepEscStr(a.sep, a.sepLen, first, last);
            return 0;
        } else if constexpr (TMeasure) {
            return HasWideUnit(first, last)
                       ? AdjustSepPosEscDispMd(a.markdown, sep, first, last, a.column, *a.widths, count)
                       : AdjustSepPosEscMd(a.markdown, sep, first, last, a.column, *a.widths, count);
        } else {
            return CountSepEscMd(a.markdown, sep, first, last, count);
        }
    } else if constexpr (TKind == EKind::Plain) {
        if constexpr (TStr) {
            if constexpr (TMeasure)
                return AdjustSepPosPlainStr(a.sep, a.sepLen, first, last, a.column, *a.widths, count);
            *count = CountSepStr(a.sep, a.sepLen, first, last);
            return 0;
        } else if constexpr (TMeasure) {
            return HasWideUnit(first, last)
                       ? AdjustSepPosPlainDispMd(a.markdown, sep, first, last, a.column, *a.widths, count)
                       : AdjustSepPosPlainMd(a.markdown, sep, first, last, a.column, *a.widths, count);
        } else {
            *count = first < last ? int(CountCharW(first, last, sep)) : 0;
            return 0;
        }
    } else if constexpr (TStr) {
        if constexpr (TMulti && TMeasure)
            return HasWideUnit(first, last)
                       ? AdjustSepPosQuotedMultiLineStrDisp(*record, first, last, a.column, count, a.sep, a.sepLen,
                                                            *a.widths, problem, a.quote)
                       : AdjustSepPosQuotedMultiLineStr(*record, first, last, a.column, count, a.sep, a.sepLen,
                                                        *a.widths, problem, a.quote);
        if constexpr (TMulti) {
            // A record complete on its line counts as the lenient scan counts it, on its
            // fast path; only a line the lenient rules fault is followed over lines.
            int scratch = -1;
            if (CountSepQuotedLenientStr(first, last, count, a.sep, a.sepLen, &scratch, a.quote) == 0)
                return 0;
            return CountSepQuotedMultiLineStr(*record, first, last, count, a.sep, a.sepLen, problem, a.quote);
        }
        if constexpr (TMeasure)
            return HasWideUnit(first, last)
                       ? AdjustSepPosQuotedLenientStrDisp(first, last, a.column, count, a.sep, a.sepLen, *a.widths,
                                                          problem, a.quote)
                       : AdjustSepPosQuotedLenientStr(first, last, a.column, count, a.sep, a.sepLen, *a.widths,
                                                      problem, a.quote);
        return CountSepQuotedLenientStr(first, last, count, a.sep, a.sepLen, problem, a.quote);
    } else {
        if constexpr (TMulti && TMeasure)
            return HasWideUnit(first, last)
                       ? AdjustSepPosQuotedMultiLineDisp(*record, first, last, a.column, count, sep, *a.widths,
                                                         problem, a.quote, a.markdown)
                       : AdjustSepPosQuotedMultiLine(*record, first, last, a.column, count, sep, *a.widths, problem,
                                                     a.quote, a.markdown);
        if constexpr (TMulti) {
            int scratch = -1;
            if (CountSepQuotedLenient(first, last, count, sep, &scratch, a.quote) == 0)
                return 0;
            return CountSepQuotedMultiLine(*record, first, last, count, sep, problem, a.quote);
        }
        if constexpr (TMeasure)
            return HasWideUnit(first, last)
                       ? AdjustSepPosQuotedLenientDisp(first, last, a.column, count, sep, *a.widths, problem, a.quote,
                                                       a.markdown)
                       : AdjustSepPosQuotedLenient(first, last, a.column, count, sep, *a.widths, problem, a.quote,
                                                   a.markdown);
        return CountSepQuotedLenient(first, last, count, sep, problem, a.quote);
    }
}

inline bool TakeReadText(CDocCore& doc, const CStrLine* rec, const CStrPtrT<char16_t>& out, const char16_t*& text,
                         int32_t& len);

/// The document's lines for the followers, no further than the run's bound. Lines held in
/// memory are given where they lie; with a read context (a run of the parallel pass) lines
/// read in place are read through it, as several threads may.
template <EStore TStore>
class CBoundLineSource : public CDocLineSource {
public:
    CBoundLineSource(CDocCore* doc, int64_t bound, CThreadBuf* ctx = nullptr)
        : CDocLineSource(doc), m_pDoc(doc), m_nBound(bound), m_pCtx(ctx)
    {
    }
    int64_t LineCount() const override { return std::min(m_nBound, CDocLineSource::LineCount()); }
    int32_t ReadLine(int64_t line, const char16_t*& text, int32_t& len) override
    {
        if constexpr (TStore == EStore::Mem) {
            const CStrLine* rec = line >= 0 && line < LineCount() ? m_pDoc->RecordAt(line) : nullptr;
            if (!rec)
                return int32_t(0x80004005u);
            text = rec->m_pText ? rec->m_pText->Text() : u"";
            len = rec->GetLength();
            return 0;
        } else {
            if (!m_pCtx)
                return CDocLineSource::ReadLine(line, text, len);
            const CStrLine* rec = line >= 0 && line < LineCount() ? m_pDoc->RecordAt(line) : nullptr;
            if (!rec)
                return int32_t(0x80004005u);
            CStrPtrT<char16_t> out;
            if (rec->m_pText) {
                out.m_p = rec->m_pText->Text();
                out.m_nLen = rec->m_pText->m_nLen;
            } else if constexpr (TStore == EStore::Wide) {
                rec->GetTextPtrCtx(m_pDoc, out, m_ctxBuf, m_pCtx);
            } else {
                rec->GetStrPtrBufCtx(m_pDoc, out, m_ctxBuf, m_pCtx);
            }
            return TakeReadText(*m_pDoc, rec, out, text, len) ? 0 : int32_t(0x80004005u);
        }
    }

private:
    CDocCore* m_pDoc;
    int64_t m_nBound;
    CThreadBuf* m_pCtx;
    CLineBuf m_ctxBuf;
};

/// The byte path's name of a cell kind.
template <EKind TKind>
constexpr EKindBytes KindBytes()
{
    return TKind == EKind::Escape ? EKindBytes::Escape : TKind == EKind::Quoted ? EKindBytes::Quoted : EKindBytes::Plain;
}

/// The text of a line: false when it has stored text that cannot be read.
/// The text a reader gave; false when it gave none for a line with stored text.
inline bool TakeReadText(CDocCore& /*doc*/, const CStrLine* rec, const CStrPtrT<char16_t>& out, const char16_t*& text,
                         int32_t& len)
{
    if (!out.m_p) {
        text = u"";
        len = 0;
        // Only a line the record holds as empty (not a length worked out from stored
        // bytes that failed to read).
        return rec->HasNoText();
    }
    text = out.m_p;
    len = out.m_nLen;
    return true;
}

template <EStore TStore>
bool ReadLineText(CDocCore& doc, const CStrLine* rec, CLineBuf& buf, const char16_t*& text, int32_t& len)
{
    if constexpr (TStore == EStore::Mem) {
        text = rec->m_pText ? rec->m_pText->Text() : u"";
        len = rec->GetLength();
        return true;
    } else {
        CStrPtrT<char16_t> out;
        rec->GetStrPtrBuf(&doc, out, buf);
        return TakeReadText(doc, rec, out, text, len);
    }
}

/// The UTF-16 text of a line through a read context (several threads, or a pass without
/// progress); without one, lines of a byte-encoding document under a mapped view are
/// decoded from the view and every other line is read as the document gives it. False
/// when the line has stored text that cannot be read.
template <EStore TStore>
bool ReadWorkerLine(CDocCore& doc, const CStrLine* rec, const CThreadAdjustSepPosData& run, CThreadBuf* ctx,
                    CLineBuf& buf, const char16_t*& text, int32_t& len)
{
    if constexpr (TStore == EStore::Mem) {
        return ReadLineText<TStore>(doc, rec, buf, text, len);
    } else {
        CStrPtrT<char16_t> out;
        if (rec->m_pText) {
            out.m_p = rec->m_pText->Text();
            out.m_nLen = rec->m_pText->m_nLen;
        } else if (!ctx) {
            if (TStore != EStore::Byte || !run.m_bMappedView)
                return ReadLineText<TStore>(doc, rec, buf, text, len);
            rec->GetStrPtrBufView(&doc, out, buf);
        } else if constexpr (TStore == EStore::Wide) {
            run.m_bMappedView ? rec->GetTextPtrCtx2(&doc, out, buf, ctx) : rec->GetTextPtrCtx(&doc, out, buf, ctx);
        } else {
            run.m_bMappedView ? rec->GetStrPtrBufCtx2(&doc, out, buf, ctx)
                              : rec->GetStrPtrBufCtx(&doc, out, buf, ctx);
        }
        return TakeReadText(doc, rec, out, text, len);
    }
}

/// Appends a message while the list has room.
inline void AddMessage(CThreadAdjustSepPosUniqueData& slot, uint32_t id, int64_t line, int32_t column)
{
    if (slot.m_pMessages && slot.m_pMessages->size() < slot.m_nMessageLimit)
        slot.m_pMessages->push_back(CDocValidatorMsg{{}, line, column, id});
}

/// Counts one line for the progress; false when the user cancelled.
inline bool StepProgress(CDocProgress* progress)
{
    const int64_t items = ++progress->m_nItems;
    const int32_t interval = progress->m_nInterval;
    if (interval == 0 || (interval > 0 && items % interval != 0))
        return true;
    const int64_t now = SteadyMilliseconds();
    if (now - progress->m_nLastTime < 500)
        return true;
    return progress->SetPos(0, 0);
}

template <EStore TStore, EKind TKind, bool TStr, uint8_t TOp, bool TMulti>
uint32_t ValidateLines(CDocCore& doc, CDocProgress* progress, CThreadAdjustSepPosData& run,
                       CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell)
{
    const CScanArgs args{run.m_pDelimiter,
                         int(run.m_nDelimiterLength),
                         run.m_chQuote,
                         run.m_nColumn,
                         slot.m_pWidths,
                         doc.m_pMarkdown != nullptr};
    CBoundLineSource<TStore> source(&doc, run.m_nLineBound, run.m_pSliceStop ? slot.m_pReadBuf : nullptr);
    CSepRecord record{&source, 0, linesCell, joins};
    const int64_t noMemoryLine = run.m_pSliceStop ? SepSliceNoMemoryLineForTest() : -1;
    const int64_t stopLine = run.m_pSliceStop ? SepSliceStopLineForTest() : -1;
    CLineBuf buf;
    CLineBuf hidden;
    const bool markdownFilter = doc.m_pMarkdown && TOp != SepOpMeasureShown;
    const int64_t end = run.m_nEndLine;
    // Records are taken where they lie: the lines are read through the readers, never
    // loaded into memory by the pass.
    const int64_t valid = doc.GetLogicalLines();
    uint32_t result = 0;
    // A pass that starts below the run's first line follows lines the threads accepted: a
    // Markdown line without a pipe keeps the count those had.
    int count = run.m_nStartLine > run.m_nFirstLine ? run.m_nExpectedCount : run.m_nFirstCount;
    int problem = -1;
    int64_t y = run.m_nStartLine;
    const auto stop = [&](uint32_t bits) {
        run.m_bStop.store(1, std::memory_order_relaxed);
        result |= bits;
    };
    // The count check of a line still untouched in a byte-encoding file takes its stored
    // bytes when they decide it; every other line is read as UTF-16.
    const bool bytePath = TStore == EStore::Byte && TOp == SepOpCheck && run.m_byQuote != 0;
    // The count comparison and the progress step of line y; false when the run stops.
    const auto checkCount = [&](int64_t& y) {
        if (count != run.m_nExpectedCount) {
            AddMessage(slot, ValidatorInconsistentColumns, y, 0);
            slot.m_nMaxCount = std::max(slot.m_nMaxCount, count);
            result |= SepResult::BadCount;
        }
        if (progress && !StepProgress(progress)) {
            ++y;
            stop(SepResult::Stopped);
            return false;
        }
        return true;
    };
    for (; y < end; ++y) {
        if (run.m_bNoProgress && (doc.m_bLayoutStop.load(std::memory_order_relaxed) & 1)) {
            stop(SepResult::Stopped);
            break;
        }
        if (run.m_pSliceStop) {
            // A run of the parallel pass: the pass's stop, the line reached, the test seams.
            if (stopLine >= 0 && y >= stopLine)
                run.m_pSliceStop->store(1, std::memory_order_relaxed);
            if (run.m_pSliceStop->load(std::memory_order_relaxed)) {
                stop(SepResult::Stopped);
                break;
            }
            if ((y & 1023) == 0 && run.m_pSliceLine)
                run.m_pSliceLine->store(y, std::memory_order_relaxed);
            if (y == noMemoryLine)
                ov::RaiseNoMemory();
        }
        const CStrLine* rec = y < valid ? doc.RecordAt(y) : nullptr;
        if (bytePath && rec) {
            // A record that may run over several lines is left to the UTF-16 scan as soon
            // as its quoting is not clean: only that scan follows it.
            CSepByteCount bytes;
            const ESepBytes how = CountLineBytes(doc, rec, run, slot.m_pReadBuf, KindBytes<TKind>(), !TMulti, bytes);
            if (how == ESepBytes::OutsideView) {
                stop(SepResult::Stopped);
                break;
            }
            if (how == ESepBytes::Counted) {
                if (!bytes.m_bKeepCount)
                    count = bytes.m_nCount;
                if (bytes.m_nFlags) {
                    AddMessage(slot, ValidatorInvalidQuotes, y, bytes.m_nProblem);
                    result |= SepResult::BadQuotes;
                }
                if (!checkCount(y))
                    break;
                continue;
            }
        }
        const char16_t* text = u"";
        int32_t len = 0;
        if (!rec || !ReadWorkerLine<TStore>(doc, rec, run, run.m_bNoProgress ? slot.m_pReadBuf : nullptr, buf, text,
                                            len)) {
            // A line that cannot be read is no empty line: the run stops and says why.
            slot.m_nStatus = int32_t(0x80004005u);
            stop(SepResult::Stopped);
            break;
        }
        const char16_t* first = text;
        bool scan = true;
        if (markdownFilter) {
            if (len == 0 || !wmemchr_fast(text, u'|', static_cast<unsigned long>(len))) {
                scan = false;  // not a table row: it keeps the count of the row before it
            } else if (doc.m_pfnHideMarkdown) {
                const int32_t n = doc.m_pfnHideMarkdown(&doc, text, len, hidden, -1);
                if (n >= 0) {
                    first = hidden.m_p;
                    len = n;
                }
            }
        }
        uint32_t flags = 0;
        record.m_nLine = y;
        if (scan) {
            const bool measure = TOp == SepOpMeasure ||
                                 (TOp == SepOpMeasureShown && !(rec->m_byFlags & LINE_HIDDEN));
            if (measure && args.widths)
                flags = ScanLine<TKind, TStr, TMulti, true>(args, &record, first, first + len, &count, &problem);
            else
                flags = ScanLine<TKind, TStr, TMulti, false>(args, &record, first, first + len, &count, &problem);
        }
        if constexpr (TMulti) {
            if (flags & SepLineReadFailed) {
                slot.m_nStatus = int32_t(0x80004005u);
                stop(SepResult::Stopped);
                break;
            }
        }
        if (flags) {
            AddMessage(slot, ValidatorInvalidQuotes, y, problem);
            result |= SepResult::BadQuotes;
            problem = -1;
        }
        if constexpr (TMulti)
            y = std::max(y, record.m_nLine);
        if (!checkCount(y))
            break;
    }
    run.m_nLastCount = count;
    if constexpr (TMulti) {
        // The first line not checked: a record that ran past the end took the lines up to
        // its last one.
        run.m_nEndLine = std::min(run.m_nLineBound, std::max(end, y));
    }
    return result;
}

/// Picks the instance by the run's operation and multi-line flag.
template <EStore TStore, EKind TKind, bool TStr>
uint32_t ValidateLinesByOp(CDocCore& doc, CDocProgress* progress, CThreadAdjustSepPosData& run,
                           CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell)
{
    constexpr bool Quoted = TKind == EKind::Quoted;
    const bool multi = Quoted && run.m_bMultiLine == 1;
    switch (run.m_nOp) {
    case SepOpCheck:
        return multi ? ValidateLines<TStore, TKind, TStr, SepOpCheck, Quoted>(doc, progress, run, slot, joins, linesCell)
                     : ValidateLines<TStore, TKind, TStr, SepOpCheck, false>(doc, progress, run, slot, joins, linesCell);
    case SepOpMeasure:
        return multi ? ValidateLines<TStore, TKind, TStr, SepOpMeasure, Quoted>(doc, progress, run, slot, joins,
                                                                               linesCell)
                     : ValidateLines<TStore, TKind, TStr, SepOpMeasure, false>(doc, progress, run, slot, joins,
                                                                              linesCell);
    case SepOpMeasureShown:
        return multi ? ValidateLines<TStore, TKind, TStr, SepOpMeasureShown, Quoted>(doc, progress, run, slot, joins,
                                                                                    linesCell)
                     : ValidateLines<TStore, TKind, TStr, SepOpMeasureShown, false>(doc, progress, run, slot, joins,
                                                                                   linesCell);
    default: return SepResult::Stopped;
    }
}

/// Picks the instance by the mode's cell kind and separator form.
template <EStore TStore>
uint32_t ValidateLinesByMode(CDocCore& doc, const CSV& mode, CDocProgress* progress, CThreadAdjustSepPosData& run,
                             CThreadAdjustSepPosUniqueData& slot, std::vector<CSepJoin>* joins, int32_t linesCell)
{
    if (run.m_nOp != SepOpCheck && run.m_nOp != SepOpMeasure && run.m_nOp != SepOpMeasureShown)
        return SepResult::Stopped;
    const bool str = run.m_nDelimiterLength != 1;
    if (mode.m_bEscape)
        return str ? ValidateLinesByOp<TStore, EKind::Escape, true>(doc, progress, run, slot, joins, linesCell)
                   : ValidateLinesByOp<TStore, EKind::Escape, false>(doc, progress, run, slot, joins, linesCell);
    if (!mode.m_bAllowDelimiter && !mode.m_bAllowNL)
        return str ? ValidateLinesByOp<TStore, EKind::Plain, true>(doc, progress, run, slot, joins, linesCell)
                   : ValidateLinesByOp<TStore, EKind::Plain, false>(doc, progress, run, slot, joins, linesCell);
    return str ? ValidateLinesByOp<TStore, EKind::Quoted, true>(doc, progress, run, slot, joins, linesCell)
               : ValidateLinesByOp<TStore, EKind::Quoted, false>(doc, progress, run, slot, joins, linesCell);
}

}  // namespace ov::sepcheck
